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
    // The database's position where the router's name won over it (the DATABASE_* lines):
    // the second candidate that the map may draw instead.
    std::string DatabaseCity{};        // DATABASE_CITYNAME
    std::string DatabaseState{};       // DATABASE_STATENAME
    std::string DatabaseCountry{};     // DATABASE_COUNTRYCODE
    std::string DatabaseGranularity{}; // DATABASE_GRANULARITY: "City" or "Country"
    std::string DatabaseLatitude{};    // DATABASE_LATITUDE
    std::string DatabaseLongitude{};   // DATABASE_LONGITUDE
    // What the map does with the hop, checked against its round-trip time: "true" drawn,
    // "false" not drawn (no position it may have); empty: not checked, drawn where the table
    // says (a route saved before the check).
    std::string Drawn{};
    std::string DrawnFrom{}; // the candidate drawn: "hostname" (the table's) or "database"
    std::string Verdict{};   // why, in German ("Laut Datenbank Monroe, US – 7 940 km vom …")
    std::string Origin{};    // where the start came from, in German
};

// The place of the database's candidate, as PlaceText writes it.
inline std::string DatabasePlaceText(const HopDetails& details) {
    std::string text;
    for (const std::string* part :
         {&details.DatabaseCity, &details.DatabaseState, &details.DatabaseCountry}) {
        if (part->empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += *part;
    }
    return text;
}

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
