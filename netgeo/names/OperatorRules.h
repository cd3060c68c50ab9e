#pragma once

#include "netgeo/names/Codes.h"
#include "netgeo/names/Hostname.h"
#include "netgeo/names/Places.h"

#include <array>
#include <span>
#include <string_view>

namespace netgeo::names {

// How an operator's router names carry the router's place.
enum class Style {
    // A code of letters and digits ("fra03", "lhr15", "dllstx14"): the first such token,
    // looking from the right over the labels and their '-' parts, that is not a blocked word.
    codeWithDigits,
    // A city's name with digits ("Frankfurt1", "NewYork6"), found the same way.
    cityWithDigits,
    // The last label before the domain is a code of letters ("fra" of "xcr1.fra.cw.net").
    codeLabel,
    // The last label before the domain is a city's name ("frankfurt.opentransit.net").
    cityLabel,
    // The last label before the domain is "site-city" ("fnm-frankfurt.as6453.net",
    // "n75-new-york", "pvu-par"): the city's name in words joined by '-', or a metro code.
    codeDashCity,
    // The first label's '-' part before the router number "bN"/"bbN" ("ffm-bb1-link",
    // "google-ic-366353-ffm-b12"): customer words before it are passed over.
    codeBeforeRouter,
    // A '-' part of the first label is "gr" and a letter, a metro code, the site's letters and
    // a number ("grtfraix1", "GRCMADJV1").
    grCode,
    // The name ends "LOCATION.COUNTRY" before the domain ("f-ed4-i.F.DE.NET.DTAG.DE").
    locationCountry,
    // The first label begins "COUNTRY-CODEnn" ("de-fra01a-rc1-ae-14-0").
    countryDashCode,
    // A label is a city's name, perhaps with a number ("newyork" of
    // "be-10206-cr01.newyork.ny.ibone.comcast.net", "sydney", "elkgrovech3"), or one of the
    // operator's own words for a site ("350ecermak"), looking from the right.
    cityAnyLabel,
    // A '-' part of a label begins with a code ("cgcil" of "cgcil403igs", "chcgil" of
    // "chcgildt87w-bcr00", "lga" of "lga34s18-in-f14"), or does so after a router's letters and
    // number ("gva" of "r1gva1", "rochny" of "mcr11rochnyei"); looking from the right, the
    // first such code that a table knows.
    codePrefix,
    // No style: a rule of no operator (the shared tables only).
    none,
};

// One operator's rule: the domains that end its router names, the style, the bounds on the
// letters of its codes, whether a country label follows the code ("fra6.de.eth.zayo.com"),
// and its own codes, which are looked up before the shared tables.
struct OperatorRule {
    std::string_view name;
    std::array<std::string_view, 6> domains;
    Style style;
    CodeTable codes;
    std::size_t minLetters = 3;
    std::size_t maxLetters = 3;
    bool countryAfterCode = false;
    // Only the operator's own codes count, never the shared tables (its codes are not IATA).
    bool ownCodesOnly = false;
};

// All operators' rules.
std::span<const OperatorRule> operatorRules();

// The place that a router name gives by its operator's rule; for a name of no operator's
// domain, by the careful reading of placeOfUnknownRouter. nullptr when the rule takes no token
// or no table knows the token.
const Place* placeOfRouter(const Hostname& name);

// The place of a router name whose domain has no rule: a label or '-' part that is a whole
// city's name of our place table ("tokyo" of "tokyo-dc-rm-ae4-vlan10.s4.sinet.ad.jp"), or else
// an airport-style code with a number ("sin01", "lon10"). The domain itself is never read, and
// under a country's domain the place must be in that country.
const Place* placeOfUnknownRouter(const Hostname& name);

} // namespace netgeo::names
