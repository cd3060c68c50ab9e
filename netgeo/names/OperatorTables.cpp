// The operators' rules and their own codes, written from how each operator names its routers
// in public (looking glasses, network maps, naming guides and the names that traceroutes
// show). An operator's own table comes first; the shared metro codes and city names answer
// only where the rule allows them.

#include "netgeo/names/OperatorRules.h"

#include <algorithm>

namespace netgeo::names {
namespace {

constexpr auto sorted = [](CodeTable table) {
    return std::ranges::is_sorted(table, {}, &CodeEntry::code);
};

// Lumen (Level 3): "ae-2-3602.ear4.Frankfurt1.Level3.net" - the city's name with a number.
constexpr CodeEntry lumen[] = {
    {"washington", "washington"},
};

// Arelion (Telia Carrier): "ffm-bb1-link.ip.twelve99.net" - its own codes.
constexpr CodeEntry arelion[] = {
    {"adm", "amsterdam"},  {"ash", "ashburn"},    {"atl", "atlanta"},    {"bpt", "budapest"},
    {"chi", "chicago"},    {"den", "denver"},     {"dls", "dallas"},     {"ffm", "frankfurt"},
    {"hbg", "hamburg"},    {"hls", "helsinki"},   {"hnk", "hongkong"},   {"hou", "houston"},
    {"kbn", "copenhagen"}, {"las", "losangeles"}, {"lax", "losangeles"}, {"ldn", "london"},
    {"mad", "madrid"},     {"mai", "miami"},      {"mno", "milan"},      {"motl", "montreal"},
    {"mun", "munich"},     {"nyk", "newyork"},    {"osl", "oslo"},       {"palo", "paloalto"},
    {"prag", "prague"},    {"prs", "paris"},      {"rest", "reston"},    {"s", "stockholm"},
    {"san", "sanantonio"}, {"sea", "seattle"},    {"sjo", "sanjose"},    {"snge", "singapore"},
    {"toro", "toronto"},   {"win", "vienna"},     {"zch", "zurich"},
};

// Cogent: "be3187.ccr41.fra03.atlas.cogentco.com" - airport codes with a site number.
constexpr CodeEntry cogent[] = {
    {"dca", "washington"},
    {"iad", "ashburn"},
};

// NTT: "ae-20.r22.dllstx14.us.bb.gin.ntt.net" - six letters: four of the city, two of the
// state or country.
constexpr CodeEntry ntt[] = {
    {"amstnl", "amsterdam"},  {"asbnva", "ashburn"},      {"atlnga", "atlanta"},
    {"bltmmd", "baltimore"},  {"brlnge", "berlin"},       {"bstnma", "boston"},
    {"chcgil", "chicago"},    {"chrlnc", "charlotte"},    {"dllstx", "dallas"},
    {"dnvrco", "denver"},     {"dsdfge", "dusseldorf"},   {"dtrtmi", "detroit"},
    {"frnkge", "frankfurt"},  {"hmbgge", "hamburg"},      {"hstntx", "houston"},
    {"kscymo", "kansascity"}, {"londen", "london"},       {"lsanca", "losangeles"},
    {"mdrdsp", "madrid"},     {"miamfl", "miami"},        {"mlanit", "milan"},
    {"mlpsca", "milpitas"},   {"mnchge", "munich"},       {"mplsmn", "minneapolis"},
    {"nwrknj", "newark"},     {"nycmny", "newyork"},      {"osakjp", "osaka"},
    {"parsfr", "paris"},      {"phlapa", "philadelphia"}, {"phnxaz", "phoenix"},
    {"plalca", "paloalto"},   {"sndgca", "sandiego"},     {"sngpsi", "singapore"},
    {"snjsca", "sanjose"},    {"stkhsw", "stockholm"},    {"sttlwa", "seattle"},
    {"sydnau", "sydney"},     {"tokyjp", "tokyo"},        {"trnton", "toronto"},
    {"vienat", "vienna"},     {"wrswpl", "warsaw"},       {"zurcsz", "zurich"},
};

// Hurricane Electric: "100ge9-1.core1.fra1.he.net" - mostly airport codes, some its own.
constexpr CodeEntry hurricane[] = {
    {"ash", "ashburn"},    {"dal", "dallas"},   {"fmt", "fremont"}, {"hou", "houston"},
    {"kcm", "kansascity"}, {"mtl", "montreal"}, {"tor", "toronto"},
};

// GTT: "ae1.cr1-fra2.ip4.gtt.net" - metro codes after the router's role.
constexpr CodeEntry gtt[] = {
    {"ash", "ashburn"},
    {"dal", "dallas"},
    {"hou", "houston"},
    {"tor", "toronto"},
};

// Zayo: "ae27.cs1.fra6.de.eth.zayo.com" - airport codes with a site number, then the country.
constexpr CodeEntry zayo[] = {
    {"iad", "ashburn"},
};

// PCCW Global: "TenGE0-0-0-1.br03.fra01.pccwbtn.net" - metro codes, a few its own.
constexpr CodeEntry pccw[] = {
    {"ash", "ashburn"},
    {"ldn", "london"},
    {"sjo", "sanjose"},
    {"tok", "tokyo"},
};

// Telxius (Telefonica): "et-9-0-0-0-grtfraix1.red.telefonica-wholesale.net" - "gr" and a
// letter, a metro code, the site.
constexpr CodeEntry telxius[] = {
    {"dal", "dallas"},
    {"rio", "riodejaneiro"},
};

// Deutsche Telekom: "f-ed4-i.F.DE.NET.DTAG.DE" - in Germany the letters of the city's
// vehicle registration, abroad metro codes with the country.
constexpr CodeEntry telekom[] = {
    {"a", "augsburg"},   {"ac", "aachen"},    {"b", "berlin"},     {"bi", "bielefeld"},
    {"c", "chemnitz"},   {"d", "dusseldorf"}, {"dd", "dresden"},   {"do", "dortmund"},
    {"du", "duisburg"},  {"e", "essen"},      {"ef", "erfurt"},    {"f", "frankfurt"},
    {"fr", "freiburg"},  {"h", "hannover"},   {"hb", "bremen"},    {"hh", "hamburg"},
    {"hro", "rostock"},  {"k", "cologne"},    {"ka", "karlsruhe"}, {"ki", "kiel"},
    {"ks", "kassel"},    {"l", "leipzig"},    {"m", "munich"},     {"ma", "mannheim"},
    {"md", "magdeburg"}, {"ms", "munster"},   {"n", "nuremberg"},  {"s", "stuttgart"},
};

// Vodafone (Cable & Wireless): "xe-11-1-0-xcr1.fra.cw.net" - its own site codes.
constexpr CodeEntry vodafone[] = {
    {"amd", "amsterdam"}, {"ash", "ashburn"},   {"fix", "frankfurt"}, {"ldn", "london"},
    {"lnd", "london"},    {"lsw", "london"},    {"ltw", "london"},    {"nyk", "newyork"},
    {"ptx", "paris"},     {"skt", "stockholm"},
};

// Sparkle: "et10-0-5.franco31.fra.seabone.net" - a metro code label, some its own.
constexpr CodeEntry sparkle[] = {
    {"ash", "ashburn"}, {"cat", "catania"},  {"dal", "dallas"},
    {"pal", "palermo"}, {"san", "santiago"},
};

constexpr CodeTable none{};

constexpr OperatorRule rules[] = {
    {.name = "Lumen",
     .domains = {"level3.net", "lumen.tech"},
     .style = Style::cityWithDigits,
     .codes = lumen,
     .maxLetters = 40},
    {.name = "Cogent",
     .domains = {"cogentco.com"},
     .style = Style::codeWithDigits,
     .codes = cogent},
    {.name = "NTT",
     .domains = {"gin.ntt.net"},
     .style = Style::codeWithDigits,
     .codes = ntt,
     .minLetters = 6,
     .maxLetters = 6,
     .countryAfterCode = true,
     .ownCodesOnly = true},
    {.name = "Arelion",
     .domains = {"twelve99.net", "twelve99-cust.net", "telia.net"},
     .style = Style::codeBeforeRouter,
     .codes = arelion},
    {.name = "Hurricane Electric",
     .domains = {"he.net"},
     .style = Style::codeWithDigits,
     .codes = hurricane},
    {.name = "GTT",
     .domains = {"gtt.net", "tinet.net"},
     .style = Style::codeWithDigits,
     .codes = gtt},
    {.name = "Zayo",
     .domains = {"zayo.com", "above.net"},
     .style = Style::codeWithDigits,
     .codes = zayo,
     .countryAfterCode = true},
    {.name = "Tata", .domains = {"as6453.net"}, .style = Style::codeDashCity, .codes = none},
    {.name = "Telxius",
     .domains = {"telefonica-wholesale.net", "telxius.com", "telxius.net",
                 "telefonicaglobalsolutions.com", "tiws.net"},
     .style = Style::grCode,
     .codes = telxius},
    {.name = "PCCW", .domains = {"pccwbtn.net"}, .style = Style::codeWithDigits, .codes = pccw},
    {.name = "Orange", .domains = {"opentransit.net"}, .style = Style::cityLabel, .codes = none},
    {.name = "Deutsche Telekom",
     .domains = {"net.dtag.de"},
     .style = Style::locationCountry,
     .codes = telekom},
    {.name = "Vodafone", .domains = {"cw.net"}, .style = Style::codeLabel, .codes = vodafone},
    {.name = "Sparkle", .domains = {"seabone.net"}, .style = Style::codeLabel, .codes = sparkle},
    {.name = "Liberty Global",
     .domains = {"aorta.net"},
     .style = Style::countryDashCode,
     .codes = none},
};

static_assert(sorted(lumen) && sorted(arelion) && sorted(cogent) && sorted(ntt) &&
              sorted(hurricane) && sorted(gtt) && sorted(zayo) && sorted(pccw) && sorted(telxius) &&
              sorted(telekom) && sorted(vodafone) && sorted(sparkle));

} // namespace

std::span<const OperatorRule> operatorRules() {
    return rules;
}

} // namespace netgeo::names
