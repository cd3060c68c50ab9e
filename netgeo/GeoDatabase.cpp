#include "netgeo/GeoDatabase.h"

#include "netgeo/Text.h"

#include <maxminddb.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cmath>

namespace netgeo {

namespace {

// The DB-IP record: a map with "latitude", "longitude" (float), "city", "state1",
// "country_code" (and a few more that the reply does not carry).
std::optional<double> readDegrees(MMDB_entry_s& entry, const char* key, double limit) {
    MMDB_entry_data_s data;
    if (MMDB_get_value(&entry, &data, key, nullptr) != MMDB_SUCCESS || !data.has_data)
        return std::nullopt;
    double value = 0;
    if (data.type == MMDB_DATA_TYPE_FLOAT)
        value = data.float_value;
    else if (data.type == MMDB_DATA_TYPE_DOUBLE)
        value = data.double_value;
    else
        return std::nullopt;
    if (!std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

std::string readText(MMDB_entry_s& entry, const char* key) {
    MMDB_entry_data_s data;
    if (MMDB_get_value(&entry, &data, key, nullptr) != MMDB_SUCCESS || !data.has_data ||
        data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    return sanitize(std::string_view(data.utf8_string, data.data_size));
}

} // namespace

GeoDatabase::GeoDatabase(const std::string& path) {
    auto db = std::make_unique<MMDB_s>();
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, db.get());
    if (status != MMDB_SUCCESS) {
        problem_ = "geolocation database " + path + " cannot be used: " + MMDB_strerror(status);
        return;
    }
    db_ = std::move(db);
}

GeoDatabase::~GeoDatabase() {
    if (db_)
        MMDB_close(db_.get());
}

std::optional<Location> GeoDatabase::find(std::uint32_t address) const {
    if (!db_)
        return std::nullopt;
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = htonl(address);
    int error = 0;
    MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(db_.get(), reinterpret_cast<const sockaddr*>(&socketAddress), &error);
    if (error != MMDB_SUCCESS || !result.found_entry)
        return std::nullopt;

    const auto latitude = readDegrees(result.entry, "latitude", 90);
    const auto longitude = readDegrees(result.entry, "longitude", 180);
    if (!latitude || !longitude)
        return std::nullopt;
    return Location{*latitude, *longitude, readText(result.entry, "city"),
                    readText(result.entry, "state1"), readText(result.entry, "country_code")};
}

} // namespace netgeo
