#include "netgeo/Locator.h"

#include "netgeo/Ipv4.h"
#include "netgeo/Ipv6.h"
#include "netgeo/Text.h"

namespace netgeo {

namespace {

// An echoed target that is not an address is cut to this length.
constexpr std::size_t maxEchoLength = 64;

} // namespace

Locator::Locator(std::shared_ptr<const GeoDatabase> database, Overrides overrides,
                 std::shared_ptr<const AsDatabase> networks,
                 std::shared_ptr<const GeoDatabase> database6)
    : database_(std::move(database)), database6_(std::move(database6)),
      overrides_(std::make_shared<const Overrides>(std::move(overrides))),
      networks_(std::move(networks)) {}

Locator::Locator(const std::string& databasePath, Overrides overrides,
                 const std::string& networksPath, const std::string& database6Path)
    : Locator(std::make_shared<const GeoDatabase>(databasePath), std::move(overrides),
              networksPath.empty() ? nullptr : std::make_shared<const AsDatabase>(networksPath),
              database6Path.empty() ? nullptr
                                    : std::make_shared<const GeoDatabase>(database6Path)) {}

Answer Locator::locate(std::string_view target) const {
    const auto address = parseIpv4(target);
    if (!address) {
        if (const auto address6 = parseIpv6(target))
            return locate6(*address6);
    }
    if (!address)
        return {sanitize(target.substr(0, maxEchoLength)), std::nullopt, std::nullopt,
                AddressUse::Public};

    std::unique_lock lock(mutex_);
    const std::shared_ptr<const Overrides> overrides = overrides_;
    const std::shared_ptr<const GeoDatabase> database = database_;
    const std::shared_ptr<const AsDatabase> networks = networks_;
    lock.unlock();

    Answer answer{std::string(target), std::nullopt, std::nullopt, AddressUse::Public};
    const bool special = isSpecialUse(*address);
    if (special)
        answer.use = isPrivateUse(*address) ? AddressUse::Private : AddressUse::Special;
    if (const Location* overridden = overrides->find(*address))
        answer.location = *overridden;
    else if (!special)
        answer.location = database->find(*address);
    if (!special && networks)
        answer.network = networks->find(*address);
    return answer;
}

Answer Locator::locate6(const Ipv6Address& address) const {
    std::unique_lock lock(mutex_);
    const std::shared_ptr<const Overrides> overrides = overrides_;
    const std::shared_ptr<const GeoDatabase> database = database6_;
    const std::shared_ptr<const AsDatabase> networks = networks_;
    lock.unlock();

    // Echoed as the service writes addresses, whatever form was asked for.
    Answer answer{formatIpv6(address), std::nullopt, std::nullopt, AddressUse::Public};
    const bool special = isSpecialUse(address);
    if (special)
        answer.use = isPrivateUse(address) ? AddressUse::Private : AddressUse::Special;
    if (const Location* overridden = overrides->find(address))
        answer.location = *overridden;
    else if (!special && database)
        answer.location = database->find(address);
    if (!special && networks)
        answer.network = networks->find(address);
    return answer;
}

std::shared_ptr<const GeoDatabase> Locator::database6() const {
    const std::lock_guard lock(mutex_);
    return database6_;
}

void Locator::replaceDatabase6(std::shared_ptr<const GeoDatabase> database) {
    std::unique_lock lock(mutex_);
    database6_.swap(database);
    lock.unlock();
}

std::shared_ptr<const GeoDatabase> Locator::database() const {
    const std::lock_guard lock(mutex_);
    return database_;
}

void Locator::replaceDatabase(std::shared_ptr<const GeoDatabase> database) {
    std::unique_lock lock(mutex_);
    database_.swap(database);
    lock.unlock();
    // The old database is closed here, or by the last look-up still using it.
}

std::shared_ptr<const AsDatabase> Locator::networks() const {
    const std::lock_guard lock(mutex_);
    return networks_;
}

void Locator::replaceNetworks(std::shared_ptr<const AsDatabase> networks) {
    std::unique_lock lock(mutex_);
    networks_.swap(networks);
    lock.unlock();
}

void Locator::replaceOverrides(Overrides overrides) {
    auto fresh = std::make_shared<const Overrides>(std::move(overrides));
    std::unique_lock lock(mutex_);
    overrides_.swap(fresh);
    lock.unlock();
}

} // namespace netgeo
