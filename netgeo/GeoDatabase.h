#pragma once

#include "netgeo/Ipv6.h"
#include "netgeo/Location.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct MMDB_s;
struct sockaddr_storage;

namespace netgeo {

// The DB-IP city database (MaxMind DB format), read through libmaxminddb, memory-mapped.
// A file that cannot be opened leaves the object usable: every look-up finds nothing and
// problem() says why. Look-ups are safe from several threads at once.
// The file may be cut short or rewritten in place while it is mapped: a look-up that meets
// the missing part finds nothing, and the first such look-up calls onFault (from the
// looking-up thread), so that the owner can load the file again.
class GeoDatabase {
public:
    explicit GeoDatabase(const std::string& path, std::function<void()> onFault = {});
    ~GeoDatabase();
    GeoDatabase(const GeoDatabase&) = delete;
    GeoDatabase& operator=(const GeoDatabase&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Empty when open; otherwise a one-line message naming the path.
    const std::string& problem() const { return problem_; }

    std::optional<Location> find(std::uint32_t address) const;
    std::optional<Location> find(const Ipv6Address& address) const;
    // True once a look-up has met a part of the file that is gone.
    bool damaged() const { return damaged_.load(); }

private:
    std::optional<Location> lookUp(const sockaddr_storage& address) const;

    std::unique_ptr<MMDB_s> db_;
    std::string problem_;
    std::function<void()> onFault_;
    mutable std::atomic<bool> damaged_{false};
};

} // namespace netgeo
