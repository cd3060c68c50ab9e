#include "netgeo/Locator.h"

#include "netgeo/Ipv4.h"
#include "netgeo/Ipv6.h"
#include "netgeo/Text.h"

namespace netgeo {

namespace {

// An echoed target that is not an address is cut to this length.
constexpr std::size_t maxEchoLength = 64;

// The answer for an IPv4 or IPv6 address from the data in use; no database or network
// table (null) knows nothing.
template <typename Address>
Answer answerFor(std::string target, const Address& address, const Overrides& overrides,
                 const GeoDatabase* database, const AsDatabase* networks) {
    Answer answer{std::move(target),        std::nullopt, std::nullopt, AddressUse::Public,
                  LocationSource::Database, true,         std::nullopt};
    const bool special = isSpecialUse(address);
    if (special)
        answer.use = isPrivateUse(address) ? AddressUse::Private : AddressUse::Special;
    if (const Location* overridden = overrides.find(address)) {
        answer.location = *overridden;
        answer.source = LocationSource::Override;
    } else if (!special && database != nullptr)
        answer.location = database->find(address);
    if (!special && networks != nullptr)
        answer.network = networks->find(address);
    return answer;
}

} // namespace

Locator::Locator(std::shared_ptr<const GeoDatabase> database, Overrides overrides,
                 std::shared_ptr<const AsDatabase> networks,
                 std::shared_ptr<const GeoDatabase> database6)
    : data_(std::make_shared<const Data>(
          Data{std::move(database), std::move(database6),
               std::make_shared<const Overrides>(std::move(overrides)), std::move(networks)})) {}

Locator::Locator(const std::string& databasePath, Overrides overrides,
                 const std::string& networksPath, const std::string& database6Path)
    : Locator(std::make_shared<const GeoDatabase>(databasePath), std::move(overrides),
              networksPath.empty() ? nullptr : std::make_shared<const AsDatabase>(networksPath),
              database6Path.empty() ? nullptr
                                    : std::make_shared<const GeoDatabase>(database6Path)) {}

Answer Locator::locate(std::string_view target) const {
    const auto address = parseIpv4(target);
    const auto address6 = address ? std::nullopt : parseIpv6(target);
    if (!address && !address6)
        return {sanitize(target.substr(0, maxEchoLength)),
                std::nullopt,
                std::nullopt,
                AddressUse::Public,
                LocationSource::Database,
                false,
                std::nullopt};

    const std::shared_ptr<const Data> data = data_.load();
    // An IPv6 address is echoed as the service writes it, whatever form was asked for.
    return address ? answerFor(std::string(target), *address, *data->overrides,
                               data->database.get(), data->networks.get())
                   : answerFor(formatIpv6(*address6), *address6, *data->overrides,
                               data->database6.get(), data->networks.get());
}

void applyHostnamePlace(Answer& answer, const std::optional<Location>& place) {
    if (!place || !answer.address || answer.source == LocationSource::Override)
        return;
    answer.databaseLocation = std::move(answer.location);
    answer.location = place;
    answer.source = LocationSource::Hostname;
}

template <typename Change> void Locator::replace(Change change) {
    std::unique_lock lock(replaceMutex_);
    auto fresh = std::make_shared<Data>(*data_.load());
    change(*fresh);
    std::shared_ptr<const Data> old = data_.exchange(std::move(fresh));
    lock.unlock();
    // The old data is released here, or by the last look-up still using it.
}

std::shared_ptr<const GeoDatabase> Locator::database() const {
    return data_.load()->database;
}

void Locator::replaceDatabase(std::shared_ptr<const GeoDatabase> database) {
    replace([&](Data& data) { data.database = std::move(database); });
}

std::shared_ptr<const GeoDatabase> Locator::database6() const {
    return data_.load()->database6;
}

void Locator::replaceDatabase6(std::shared_ptr<const GeoDatabase> database) {
    replace([&](Data& data) { data.database6 = std::move(database); });
}

std::shared_ptr<const AsDatabase> Locator::networks() const {
    return data_.load()->networks;
}

void Locator::replaceNetworks(std::shared_ptr<const AsDatabase> networks) {
    replace([&](Data& data) { data.networks = std::move(networks); });
}

void Locator::replaceOverrides(Overrides overrides) {
    auto fresh = std::make_shared<const Overrides>(std::move(overrides));
    replace([&](Data& data) { data.overrides = std::move(fresh); });
}

} // namespace netgeo
