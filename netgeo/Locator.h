#pragma once

#include "netgeo/GeoDatabase.h"
#include "netgeo/Location.h"
#include "netgeo/Overrides.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace netgeo {

struct Answer {
    std::string target; // safe to echo: the address, or the sanitized text asked for
    std::optional<Location> location;
};

// Where an address is: the longest matching override, else nothing for special-use
// addresses, else the database. Anything but a strict dotted IPv4 address has no position.
// The database and the overrides can be replaced while look-ups run: a look-up finishes on
// the data it started with, which lives until the last such look-up has ended.
class Locator {
public:
    Locator(std::shared_ptr<const GeoDatabase> database, Overrides overrides);
    Locator(const std::string& databasePath, Overrides overrides);

    Answer locate(std::string_view target) const;

    std::shared_ptr<const GeoDatabase> database() const;
    void replaceDatabase(std::shared_ptr<const GeoDatabase> database);
    void replaceOverrides(Overrides overrides);

private:
    // Held only to copy or swap the pointers, never during a look-up.
    mutable std::mutex mutex_;
    std::shared_ptr<const GeoDatabase> database_;
    std::shared_ptr<const Overrides> overrides_;
};

} // namespace netgeo
