#include "netgeo/names/OperatorRules.h"

#include "netgeo/names/Blocklist.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace netgeo::names {
namespace {

bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool allLetters(std::string_view word) {
    if (word.empty())
        return false;
    for (const char c : word)
        if (!isLetter(c))
            return false;
    return true;
}

// The letters of a token "LETTERS DIGITS [one letter]" ("fra03", "lon01b") when their count
// is within the bounds; empty otherwise.
std::string_view codeLetters(std::string_view token, std::size_t minLetters,
                             std::size_t maxLetters) {
    std::size_t letters = 0;
    while (letters < token.size() && isLetter(token[letters]))
        ++letters;
    std::size_t end = letters;
    while (end < token.size() && isDigit(token[end]))
        ++end;
    if (end < token.size() && isLetter(token[end]))
        ++end;
    if (end != token.size() || end == letters || letters < minLetters || letters > maxLetters)
        return {};
    return token.substr(0, letters);
}

// Calls visit(part, labelIndex) for the '-' parts of the labels, from the right, until it
// returns true.
template <typename Visit>
void eachPartFromRight(std::span<const std::string_view> labels, Visit visit) {
    for (std::size_t i = labels.size(); i-- > 0;) {
        std::string_view label = labels[i];
        while (!label.empty()) {
            const std::size_t dash = label.rfind('-');
            const std::string_view part =
                dash == std::string_view::npos ? label : label.substr(dash + 1);
            if (visit(part, i))
                return;
            label = dash == std::string_view::npos ? std::string_view() : label.substr(0, dash);
        }
    }
}

std::string_view lastPart(std::string_view label) {
    const std::size_t dash = label.rfind('-');
    return dash == std::string_view::npos ? label : label.substr(dash + 1);
}

const Place* placeOfKey(std::string_view key) {
    return key.empty() ? nullptr : placeByKey(key);
}

const Place* resolveCode(std::string_view code, const OperatorRule& rule) {
    if (const std::string_view own = keyOf(rule.codes, code); !own.empty())
        return placeByKey(own);
    if (rule.ownCodesOnly || isBlocked(code))
        return nullptr;
    return placeOfKey(keyOf(metroCodes(), code));
}

const Place* resolveCity(std::string_view word, const OperatorRule& rule) {
    if (const std::string_view own = keyOf(rule.codes, word); !own.empty())
        return placeByKey(own);
    if (rule.ownCodesOnly || isBlocked(word))
        return nullptr;
    if (const std::string_view alias = keyOf(cityAliases(), word); !alias.empty())
        return placeByKey(alias);
    return placeByKey(word);
}

// Whether a two-letter country label agrees with a place ("uk" is Great Britain's).
bool countryAgrees(std::string_view label, const Place& place) {
    if (label == "uk")
        label = "gb";
    if (label.size() != 2 || place.country.size() != 2)
        return false;
    for (std::size_t i = 0; i < 2; ++i)
        if (static_cast<char>(place.country[i] - 'A' + 'a') != label[i])
            return false;
    return true;
}

const Place* scanWithDigits(std::span<const std::string_view> labels, const OperatorRule& rule,
                            bool city) {
    const Place* found = nullptr;
    eachPartFromRight(labels, [&](std::string_view part, std::size_t label) {
        const std::string_view letters = codeLetters(part, rule.minLetters, rule.maxLetters);
        if (letters.empty() || isBlocked(letters))
            return false;
        found = city ? resolveCity(letters, rule) : resolveCode(letters, rule);
        // The country label that follows the code must agree with the place.
        if (found && rule.countryAfterCode &&
            (label + 1 >= labels.size() || !countryAgrees(labels[label + 1], *found)))
            found = nullptr;
        return true;
    });
    return found;
}

const Place* codeDashCity(std::string_view label, const OperatorRule& rule) {
    // The site before the first '-', then the city's name, its words joined by '-'
    // ("n75-new-york", "pdi-palo-alto") or a metro code ("pvu-par").
    const std::size_t dash = label.find('-');
    if (dash == std::string_view::npos)
        return nullptr;
    std::array<char, 64> joined{};
    std::size_t size = 0;
    for (const char c : label.substr(dash + 1)) {
        if (c == '-')
            continue;
        if (!isLetter(c) || size == joined.size())
            return nullptr;
        joined[size++] = c;
    }
    const std::string_view city(joined.data(), size);
    if (city.empty())
        return nullptr;
    if (const Place* place = resolveCity(city, rule))
        return place;
    return city.size() == 3 ? resolveCode(city, rule) : nullptr;
}

const Place* codeBeforeRouter(std::string_view label, const OperatorRule& rule) {
    // The last part "bN" or "bbN" with a code part before it.
    std::string_view rest = label;
    while (!rest.empty()) {
        const std::size_t dash = rest.rfind('-');
        if (dash == std::string_view::npos)
            return nullptr;
        const std::string_view part = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        std::size_t letters = 0;
        while (letters < part.size() && part[letters] == 'b')
            ++letters;
        if (letters == 0 || letters > 2 || letters == part.size())
            continue;
        bool digits = true;
        for (std::size_t i = letters; i < part.size(); ++i)
            digits = digits && isDigit(part[i]);
        if (!digits)
            continue;
        const std::string_view code = lastPart(rest);
        return allLetters(code) ? resolveCode(code, rule) : nullptr;
    }
    return nullptr;
}

const Place* grCode(std::string_view label, const OperatorRule& rule) {
    // "grt", "grc", "gra" ... then the metro code, the site's letters and a number:
    // "grtfraix1", "GRCMADJV1", "grabueba2" (in "lo0-grabueba2-ip6").
    const Place* found = nullptr;
    eachPartFromRight(std::span(&label, 1), [&](std::string_view part, std::size_t) {
        if (part.size() < 8 || !part.starts_with("gr") || !isDigit(part.back()) ||
            !allLetters(part.substr(0, 6)))
            return false;
        found = resolveCode(part.substr(3, 3), rule);
        return true;
    });
    return found;
}

const Place* locationCountry(std::span<const std::string_view> labels, const OperatorRule& rule) {
    if (labels.size() < 3)
        return nullptr;
    const std::string_view country = labels[labels.size() - 1];
    const std::string_view location = labels[labels.size() - 2];
    if (country.size() != 2 || !allLetters(location))
        return nullptr;
    // The operator's own codes first; in Germany only those (Deutsche Telekom's are its home
    // country's), elsewhere metro codes too. The place must be in the country that follows.
    const Place* place = placeOfKey(keyOf(rule.codes, location));
    if (!place && country != "de" && !isBlocked(location))
        place = placeOfKey(keyOf(metroCodes(), location));
    return place && countryAgrees(country, *place) ? place : nullptr;
}

const Place* countryDashCode(std::string_view label, const OperatorRule& rule) {
    const std::size_t dash = label.find('-');
    if (dash != 2)
        return nullptr;
    const std::string_view country = label.substr(0, 2);
    std::string_view rest = label.substr(3);
    rest = rest.substr(0, rest.find('-'));
    const std::string_view code = codeLetters(rest, rule.minLetters, rule.maxLetters);
    if (code.empty() || !allLetters(country))
        return nullptr;
    const Place* place = resolveCode(code, rule);
    return place && countryAgrees(country, *place) ? place : nullptr;
}

const Place* cityAnyLabel(std::span<const std::string_view> labels, const OperatorRule& rule) {
    for (std::size_t i = labels.size(); i-- > 0;) {
        const std::string_view label = labels[i];
        if (const std::string_view own = keyOf(rule.codes, label); !own.empty())
            return placeByKey(own);
        std::size_t letters = 0;
        while (letters < label.size() && isLetter(label[letters]))
            ++letters;
        std::size_t end = letters;
        while (end < label.size() && isDigit(label[end]))
            ++end;
        if (letters < 4 || end != label.size())
            continue;
        if (const Place* place = resolveCity(label.substr(0, letters), rule))
            return place;
    }
    return nullptr;
}

// The code that begins a word, the longest that a table knows within the rule's bounds.
const Place* codeAtStart(std::string_view word, const OperatorRule& rule) {
    for (std::size_t n = std::min(rule.maxLetters, word.size()); n >= rule.minLetters && n > 0;
         --n) {
        const std::string_view code = word.substr(0, n);
        // The operator's own codes may hold a digit ("n54ny", "st0wa"); shared codes do not.
        if (const std::string_view own = keyOf(rule.codes, code); !own.empty())
            return placeByKey(own);
        if (!allLetters(code) || isBlocked(code))
            continue;
        if (const Place* place = resolveCode(code, rule))
            return place;
    }
    return nullptr;
}

const Place* codePrefix(std::span<const std::string_view> labels, const OperatorRule& rule) {
    const Place* found = nullptr;
    eachPartFromRight(labels, [&](std::string_view part, std::size_t) {
        found = codeAtStart(part, rule);
        if (found)
            return true;
        // After a router's letters and number ("r1", "mcr11").
        std::size_t i = 0;
        while (i < part.size() && isLetter(part[i]))
            ++i;
        const std::size_t digits = i;
        while (i < part.size() && isDigit(part[i]))
            ++i;
        if (i > digits && i < part.size())
            found = codeAtStart(part.substr(i), rule);
        return found != nullptr;
    });
    return found;
}

const Place* applyStyle(Style style, std::span<const std::string_view> labels,
                        const OperatorRule& rule) {
    switch (style) {
    case Style::codeWithDigits:
        return scanWithDigits(labels, rule, false);
    case Style::cityWithDigits:
        return scanWithDigits(labels, rule, true);
    case Style::codeLabel:
        return allLetters(labels.back()) ? resolveCode(labels.back(), rule) : nullptr;
    case Style::cityLabel:
        return allLetters(labels.back()) ? resolveCity(labels.back(), rule) : nullptr;
    case Style::codeDashCity:
        return codeDashCity(labels.back(), rule);
    case Style::codeBeforeRouter:
        return codeBeforeRouter(labels.front(), rule);
    case Style::grCode:
        return grCode(labels.front(), rule);
    case Style::locationCountry:
        return locationCountry(labels, rule);
    case Style::countryDashCode:
        return countryDashCode(labels.front(), rule);
    case Style::cityAnyLabel:
        return cityAnyLabel(labels, rule);
    case Style::codePrefix:
        return codePrefix(labels, rule);
    case Style::none:
        return nullptr;
    }
    return nullptr;
}

const Place* applyRule(std::span<const std::string_view> labels, const OperatorRule& rule) {
    return applyStyle(rule.style, labels, rule);
}

// Second-level labels under which a country's domain names its registrants ("net.au",
// "ad.jp", "co.uk").
bool isSecondLevel(std::string_view label) {
    for (const std::string_view word :
         {"ac", "ad", "co", "com", "edu", "gov", "ne", "net", "or", "org"})
        if (label == word)
            return true;
    return false;
}

// The shared tables only (no operator's own codes).
constexpr OperatorRule unknownOperator{
    .name = "", .domains = {}, .style = Style::none, .codes = {}};

} // namespace

const Place* placeOfRouter(const Hostname& name) {
    for (const OperatorRule& rule : operatorRules()) {
        for (const std::string_view domain : rule.domains) {
            if (domain.empty())
                break;
            const std::span<const std::string_view> labels = name.labelsBefore(domain);
            if (!labels.empty())
                return applyRule(labels, rule);
        }
    }
    return placeOfUnknownRouter(name);
}

const Place* placeOfUnknownRouter(const Hostname& name) {
    std::span<const std::string_view> labels = name.labels();
    if (labels.size() < 3)
        return nullptr;
    // A country's domain ("de", "uk"; not "eu", nor the generic ones) bounds the place.
    const std::string_view top = labels.back();
    const bool country = top.size() == 2 && allLetters(top) && top != "eu";
    // The domain's own labels are the operator's name, never the router's place.
    std::size_t domain = 2;
    if (country && labels.size() > 3 && isSecondLevel(labels[labels.size() - 2]))
        domain = 3;
    if (labels.size() <= domain)
        return nullptr;
    labels = labels.first(labels.size() - domain);
    const auto fits = [&](const Place* place) {
        return place && (!country || countryAgrees(top, *place));
    };
    const Place* found = nullptr;
    // A whole city's name, perhaps with a number ("sydney", "tokyo", "frankfurt1").
    eachPartFromRight(labels, [&](std::string_view part, std::size_t) {
        std::size_t letters = 0;
        while (letters < part.size() && isLetter(part[letters]))
            ++letters;
        for (std::size_t i = letters; i < part.size(); ++i)
            if (!isDigit(part[i]))
                return false;
        const std::string_view word = part.substr(0, letters);
        if (word.size() < 4 || isBlocked(word))
            return false;
        const std::string_view alias = keyOf(cityAliases(), word);
        const Place* place = placeByKey(alias.empty() ? word : alias);
        if (fits(place))
            found = place;
        return found != nullptr;
    });
    if (found)
        return found;
    // An airport-style code with a number ("sin01", "lon10").
    eachPartFromRight(labels, [&](std::string_view part, std::size_t) {
        const std::string_view code = codeLetters(part, 3, 3);
        if (code.empty() || code.size() == part.size() || isBlocked(code))
            return false;
        const Place* place = resolveCode(code, unknownOperator);
        if (fits(place))
            found = place;
        return found != nullptr;
    });
    return found;
}

} // namespace netgeo::names
