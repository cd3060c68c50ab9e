#pragma once

#include "netgeo/Location.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct MMDB_s;

namespace netgeo {

// The DB-IP city database (MaxMind DB format), read through libmaxminddb, memory-mapped.
// A file that cannot be opened leaves the object usable: every look-up finds nothing and
// problem() says why. Look-ups are safe from several threads at once.
class GeoDatabase {
public:
    explicit GeoDatabase(const std::string& path);
    ~GeoDatabase();
    GeoDatabase(const GeoDatabase&) = delete;
    GeoDatabase& operator=(const GeoDatabase&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Empty when open; otherwise a one-line message naming the path.
    const std::string& problem() const { return problem_; }

    std::optional<Location> find(std::uint32_t address) const;

private:
    std::unique_ptr<MMDB_s> db_;
    std::string problem_;
};

} // namespace netgeo
