#pragma once

#include "netgeo/Locator.h"

#include <optional>
#include <string>
#include <string_view>

namespace netgeo {

// What the service answers to one request target (path and query), before HTTP framing.
struct Reply {
    unsigned status = 200;
    std::string body; // "KEY: value" lines, each ending in CR LF, STATUS last
};

inline constexpr std::string_view servicePath = "/perl/netgeo.cgi";

// GET /perl/netgeo.cgi?method=getLatLong&target=ADDRESS (or method=getRecord, answered
// alike): 200 with TARGET; where known CITY, STATE, COUNTRY, LAT_LONG_GRAN ("City" or
// "Country"); with a position LOOKUP_TYPE, where it came from: "hostname" (the place that
// the address's reverse name gives, always of LAT_LONG_GRAN City) or "database" (the
// database or the override file); where known ASNUM and ASNAME; where the name's place won over the database's, the
// database's as a second candidate (DATABASE_CITYNAME, DATABASE_STATENAME,
// DATABASE_COUNTRYCODE, DATABASE_GRANULARITY, DATABASE_LATITUDE, DATABASE_LONGITUDE, after
// LONG); for an address without a position of special use ADDRESS_TYPE ("private" or "reserved"); then LAT, LONG and last
// STATUS "OK" or "NO MATCH". No value holds a control character, and none a colon but an
// IPv6 TARGET, which holds only hex digits, dots and colons: no value can pass for a key.
// Every value is cut to 200 bytes. Another path: 404; another or no method: 400.
// This one answers from the locator alone, without reverse names.
Reply answerRequest(std::string_view requestTarget, const Locator& locator);

// A request target read: the target asked for, or the reply that refuses the request.
struct Request {
    std::optional<Reply> refusal;
    std::string target;
};
Request readRequest(std::string_view requestTarget);

// The body of an answer for one address.
std::string formatAnswer(const Answer& answer);

// A reply for a request that is refused before it is read; status is the HTTP status.
Reply errorReply(unsigned status, std::string_view statusWord);

} // namespace netgeo
