// What a hop's geolocation reply says beyond its position: the place by name, the network
// it belongs to and where the position came from. An empty field is not known.
#pragma once

#include <string>

struct HopDetails {
    std::string City;        // CITY
    std::string State;       // STATE
    std::string Country;     // COUNTRY, a two-letter code
    std::string AsNumber;    // ASNUM, digits only
    std::string AsName;      // ASNAME
    std::string Granularity; // LAT_LONG_GRAN: "City" or "Country"
    std::string LookupType;  // LOOKUP_TYPE: "hostname" or "database"
    std::string Status;      // STATUS as the reply gave it: "OK", "NO MATCH", ...
    std::string AddressType; // ADDRESS_TYPE: "private" or "reserved"; empty for any other
};

// "Frankfurt am Main, Hessen, DE": the known parts of the place, in that order.
inline std::string PlaceText(const HopDetails& details) {
    std::string text;
    for (const std::string* part : {&details.City, &details.State, &details.Country}) {
        if (part->empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += *part;
    }
    return text;
}

// "AS3320 Deutsche Telekom AG"; empty when the network is not known.
inline std::string NetworkText(const HopDetails& details) {
    if (details.AsNumber.empty())
        return details.AsName;
    return details.AsName.empty() ? "AS" + details.AsNumber
                                  : "AS" + details.AsNumber + " " + details.AsName;
}
