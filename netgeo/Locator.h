#pragma once

#include "netgeo/GeoDatabase.h"
#include "netgeo/Location.h"
#include "netgeo/Overrides.h"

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
class Locator {
public:
    Locator(const std::string& databasePath, Overrides overrides);

    Answer locate(std::string_view target) const;
    const GeoDatabase& database() const { return database_; }

private:
    GeoDatabase database_;
    Overrides overrides_;
};

} // namespace netgeo
