#include "netgeo/GeoDatabase.h"

#include "netgeo/Files.h"
#include "netgeo/MappedRead.h"
#include "netgeo/RecordMap.h"
#include "netgeo/Text.h"

#include <maxminddb.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace netgeo {

namespace {

// What one look-up reads from the mapped file, copied out while the read is guarded. Plain
// values only: the read may be left by a long jump (see MappedRead.h). Names longer than a
// field are cut; no place name comes near it.
struct TextField {
    char bytes[256];
    std::size_t size;
};

struct RecordRead {
    const MMDB_s* db;
    sockaddr_storage address;
    bool hasPosition;
    double latitude;
    double longitude;
    TextField city;
    TextField state;
    TextField country;
};

// The DB-IP record: a map with "latitude", "longitude" (float), "city", "state1",
// "country_code" (and a few more that the reply does not carry), read in one pass.
enum Field { latitudeField, longitudeField, cityField, stateField, countryField, fieldCount };
constexpr std::string_view fieldKeys[fieldCount] = {"latitude", "longitude", "city", "state1",
                                                    "country_code"};

bool readDegrees(const RecordValue& value, double limit, double& degrees) {
    if (value.kind != RecordValue::Kind::Number)
        return false;
    degrees = value.number;
    return std::isfinite(degrees) && std::fabs(degrees) <= limit;
}

void readText(const RecordValue& value, TextField& field) {
    field.size = 0;
    if (value.kind != RecordValue::Kind::Text)
        return;
    field.size = std::min<std::size_t>(value.size, sizeof field.bytes);
    std::memcpy(field.bytes, value.text, field.size);
}

void readRecord(void* state) {
    RecordRead& read = *static_cast<RecordRead*>(state);
    read.hasPosition = false;
    int error = 0;
    MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(read.db, reinterpret_cast<const sockaddr*>(&read.address), &error);
    if (error != MMDB_SUCCESS || !result.found_entry)
        return;
    RecordValue values[fieldCount];
    readRecordMap(result.entry, fieldKeys, values, fieldCount);
    if (!readDegrees(values[latitudeField], 90, read.latitude) ||
        !readDegrees(values[longitudeField], 180, read.longitude))
        return;
    readText(values[cityField], read.city);
    readText(values[stateField], read.state);
    readText(values[countryField], read.country);
    read.hasPosition = true;
}

std::string_view text(const TextField& field) {
    return {field.bytes, field.size};
}

struct OpenCall {
    const char* path;
    MMDB_s* db;
    int status;
};

void openDatabase(void* state) {
    OpenCall& call = *static_cast<OpenCall*>(state);
    call.status = MMDB_open(call.path, MMDB_MODE_MMAP, call.db);
}

} // namespace

GeoDatabase::GeoDatabase(const std::string& path, std::function<void()> onFault)
    : onFault_(std::move(onFault)) {
    if (const std::string problem = dataFileProblem(path); !problem.empty()) {
        problem_ = "geolocation database " + path + " " + problem;
        return;
    }
    auto db = std::make_unique<MMDB_s>();
    OpenCall call{path.c_str(), db.get(), MMDB_SUCCESS};
    if (!readMapped(openDatabase, &call)) {
        // Cut short inside MMDB_open: what it had allocated is lost, a rare small leak.
        problem_ = "geolocation database " + path + " cannot be used: it shrank while opened";
        return;
    }
    if (call.status != MMDB_SUCCESS) {
        problem_ =
            "geolocation database " + path + " cannot be used: " + MMDB_strerror(call.status);
        return;
    }
    db_ = std::move(db);
}

GeoDatabase::~GeoDatabase() {
    if (db_)
        MMDB_close(db_.get());
}

std::optional<Location> GeoDatabase::find(std::uint32_t address) const {
    sockaddr_storage socketAddress{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(socketAddress);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(address);
    return lookUp(socketAddress);
}

std::optional<Location> GeoDatabase::find(const Ipv6Address& address) const {
    sockaddr_storage socketAddress{};
    auto& v6 = reinterpret_cast<sockaddr_in6&>(socketAddress);
    v6.sin6_family = AF_INET6;
    std::memcpy(&v6.sin6_addr, address.data(), address.size());
    return lookUp(socketAddress);
}

std::optional<Location> GeoDatabase::lookUp(const sockaddr_storage& address) const {
    if (!db_)
        return std::nullopt;
    RecordRead read;
    read.db = db_.get();
    read.address = address;
    if (!readMapped(readRecord, &read)) {
        if (!damaged_.exchange(true) && onFault_)
            onFault_();
        return std::nullopt;
    }
    if (!read.hasPosition)
        return std::nullopt;
    return Location{read.latitude, read.longitude, sanitize(text(read.city)),
                    sanitize(text(read.state)), sanitize(text(read.country))};
}

} // namespace netgeo
