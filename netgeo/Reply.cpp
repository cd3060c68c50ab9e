/*
 * Turns one request target into a Reply: readRequest checks the path and the method and takes the
 * target from the query, answerRequest hands it to the locator, and formatAnswer writes the answer
 * as "KEY: value" lines through appendLine. A refused request gets a body of just its STATUS line.
 */
#include "netgeo/Reply.h"

#include "netgeo/Text.h"

#include <optional>

namespace netgeo {

namespace {

// Values come sanitized (no colon, no control character); a value from outside data is
// also cut to this length, so that no reply line grows without bound.
constexpr std::size_t maxValueLength = 200;

// Only the value is cut, by bytes: a 300-byte name gives its first 200.
void appendLine(std::string& body, std::string_view key, std::string_view value) {
    body += key;
    body += ": ";
    body += value.substr(0, maxValueLength);
    body += "\r\n";
}

// Public gives an empty word, which formatAnswer takes as no ADDRESS_TYPE line.
std::string_view addressTypeWord(AddressUse use) {
    switch (use) {
    case AddressUse::Private:
        return "private";
    case AddressUse::Special:
        return "reserved";
    case AddressUse::Public:
        break;
    }
    return {};
}

// Without a network nothing is written; an empty name still leaves ASNUM.
void appendNetwork(std::string& body, const std::optional<Network>& network) {
    if (!network)
        return;
    appendLine(body, "ASNUM", std::to_string(network->number));
    if (!network->name.empty())
        appendLine(body, "ASNAME", network->name);
}

// The database's position beside the name's, after LAT and LONG: keys that no reader of
// LAT, LONG, CITY, STATE, COUNTRY or STATUS mistakes for its own, even one that looks for
// "KEY:" anywhere in the text.
void appendDatabaseCandidate(std::string& body, const Location& location) {
    if (!location.city.empty())
        appendLine(body, "DATABASE_CITYNAME", location.city);
    if (!location.state.empty())
        appendLine(body, "DATABASE_STATENAME", location.state);
    if (!location.country.empty())
        appendLine(body, "DATABASE_COUNTRYCODE", location.country);
    // City whenever the database gave a city, otherwise Country, even when the country is empty as
    // well.
    appendLine(body, "DATABASE_GRANULARITY", location.city.empty() ? "Country" : "City");
    appendLine(body, "DATABASE_LATITUDE", formatCoordinate(location.latitude));
    appendLine(body, "DATABASE_LONGITUDE", formatCoordinate(location.longitude));
}

// -1 marks a character that is not hex; callers check both digits before using either.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form decoding of a query value: '+' is a blank, "%XX" a byte; a broken escape stays as is.
std::string decodeQueryValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decoded value of the first parameter called name, if any.
std::optional<std::string> queryParameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        // The name is decoded too, so "tar%67et=x" matches target; a pair without '=' gives an
        // empty value, and the first match wins.
        if (decodeQueryValue(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string{}
                                                : decodeQueryValue(pair.substr(eq + 1));
    }
    return std::nullopt;
}

} // namespace

std::string formatAnswer(const Answer& answer) {
    std::string body;
    body.reserve(256);
    appendLine(body, "TARGET", answer.target);
    // Without a location LAT and LONG are still written, empty, so a reader always finds both
    // keys.
    if (!answer.location) {
        appendNetwork(body, answer.network);
        if (const std::string_view word = addressTypeWord(answer.use); !word.empty())
            appendLine(body, "ADDRESS_TYPE", word);
        appendLine(body, "LAT", "");
        appendLine(body, "LONG", "");
        appendLine(body, "STATUS", "NO MATCH");
        return body;
    }
    const Location& location = *answer.location;
    if (!location.city.empty())
        appendLine(body, "CITY", location.city);
    if (!location.state.empty())
        appendLine(body, "STATE", location.state);
    if (!location.country.empty())
        appendLine(body, "COUNTRY", location.country);
    const bool hostname = answer.source == LocationSource::Hostname;
    // A hostname place counts as City even without a city name; a database place with neither city
    // nor country gets no LAT_LONG_GRAN line.
    if (hostname || !location.city.empty())
        appendLine(body, "LAT_LONG_GRAN", "City");
    else if (!location.country.empty())
        appendLine(body, "LAT_LONG_GRAN", "Country");
    appendLine(body, "LOOKUP_TYPE", hostname ? "hostname" : "database");
    appendNetwork(body, answer.network);
    appendLine(body, "LAT", formatCoordinate(location.latitude));
    appendLine(body, "LONG", formatCoordinate(location.longitude));
    // Only for a hostname place, and only when the answer also carries the database's place.
    if (hostname && answer.databaseLocation)
        appendDatabaseCandidate(body, *answer.databaseLocation);
    appendLine(body, "STATUS", "OK");
    return body;
}

Reply errorReply(unsigned status, std::string_view statusWord) {
    Reply reply{status, {}};
    appendLine(reply.body, "STATUS", statusWord);
    return reply;
}

Request readRequest(std::string_view requestTarget) {
    const std::size_t question = requestTarget.find('?');
    // Only the part before '?' must equal servicePath; a trailing slash or longer path gets 404.
    if (requestTarget.substr(0, question) != servicePath)
        return {errorReply(404, "NOT FOUND"), {}};
    const std::string_view query = question == std::string_view::npos
                                       ? std::string_view{}
                                       : requestTarget.substr(question + 1);
    const std::optional<std::string> method = queryParameter(query, "method");
    // A missing method is nullopt, equal to neither word, so it gets 400 as well.
    if (method != "getLatLong" && method != "getRecord")
        return {errorReply(400, "BAD QUERY"), {}};
    // A missing target is located as the empty string rather than refused.
    return {std::nullopt, queryParameter(query, "target").value_or("")};
}

Reply answerRequest(std::string_view requestTarget, const Locator& locator) {
    Request request = readRequest(requestTarget);
    if (request.refusal)
        return std::move(*request.refusal);
    return {200, formatAnswer(locator.locate(request.target))};
}

} // namespace netgeo
