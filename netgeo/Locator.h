#pragma once

#include "netgeo/AsDatabase.h"
#include "netgeo/GeoDatabase.h"
#include "netgeo/Location.h"
#include "netgeo/Network.h"
#include "netgeo/Overrides.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace netgeo {

// What kind of address was asked for, so that a reply without a position can say why.
enum class AddressUse {
    Public,  // an ordinary address, or no address at all
    Private, // private, shared (CGNAT), loopback or link-local: a host of a local network
    Special, // documentation, multicast, reserved and the other special-use ranges
};

// Where an answer's position came from.
enum class LocationSource {
    Database, // the database, or nothing at all
    Override, // the override file
    Hostname, // the address's reverse name
};

struct Answer {
    std::string target; // safe to echo: the address, or the sanitized text asked for
    std::optional<Location> location;
    std::optional<Network> network;
    AddressUse use = AddressUse::Public;
    LocationSource source = LocationSource::Database;
    bool address = false; // target is an IPv4 or IPv6 address
    // The database's position where the reverse name's place won over it: the second
    // candidate, which a client may draw where the name's place cannot be.
    std::optional<Location> databaseLocation = std::nullopt;
};

// The answer with the place that the address's reverse name gives, if any: it wins over
// the database, not over an override.
void applyHostnamePlace(Answer& answer, const std::optional<Location>& place);

// Where an address is: the longest matching override, else nothing for special-use
// addresses, else the database (IPv4 and IPv6 each have their own). Anything but a strict
// dotted IPv4 address or an IPv6 address has no position.
// The network (AS) of every address that is not of special use comes from the network
// table, overridden or not.
// The data can be replaced while look-ups run: a look-up finishes on the data it started
// with, which lives until the last such look-up has ended.
class Locator {
public:
    Locator(std::shared_ptr<const GeoDatabase> database, Overrides overrides,
            std::shared_ptr<const AsDatabase> networks = nullptr,
            std::shared_ptr<const GeoDatabase> database6 = nullptr);
    Locator(const std::string& databasePath, Overrides overrides,
            const std::string& networksPath = {}, const std::string& database6Path = {});

    Answer locate(std::string_view target) const;

    std::shared_ptr<const GeoDatabase> database() const;
    void replaceDatabase(std::shared_ptr<const GeoDatabase> database);
    // The IPv6 database; null when there is none.
    std::shared_ptr<const GeoDatabase> database6() const;
    void replaceDatabase6(std::shared_ptr<const GeoDatabase> database);
    void replaceOverrides(Overrides overrides);
    std::shared_ptr<const AsDatabase> networks() const;
    void replaceNetworks(std::shared_ptr<const AsDatabase> networks);

private:
    // The data in use, replaced as a whole: a look-up takes it with one atomic load.
    struct Data {
        std::shared_ptr<const GeoDatabase> database;
        std::shared_ptr<const GeoDatabase> database6; // null: IPv6 addresses have no position
        std::shared_ptr<const Overrides> overrides;
        std::shared_ptr<const AsDatabase> networks; // null: no network table
    };

    // Puts a copy of the data in use, changed by change, in its place.
    template <typename Change> void replace(Change change);

    std::mutex replaceMutex_; // one replacement at a time; look-ups never take it
    std::atomic<std::shared_ptr<const Data>> data_;
};

} // namespace netgeo
