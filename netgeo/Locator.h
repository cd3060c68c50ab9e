#pragma once

#include "netgeo/AsDatabase.h"
#include "netgeo/GeoDatabase.h"
#include "netgeo/Location.h"
#include "netgeo/Network.h"
#include "netgeo/Overrides.h"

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

struct Answer {
    std::string target; // safe to echo: the address, or the sanitized text asked for
    std::optional<Location> location;
    std::optional<Network> network;
    AddressUse use = AddressUse::Public;
};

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
    // Held only to copy or swap the pointers, never during a look-up.
    mutable std::mutex mutex_;
    std::shared_ptr<const GeoDatabase> database_;
    std::shared_ptr<const GeoDatabase> database6_; // null: IPv6 addresses have no position
    std::shared_ptr<const Overrides> overrides_;
    std::shared_ptr<const AsDatabase> networks_; // null: no network table
};

} // namespace netgeo
