#include "netgeo/Locator.h"

#include "netgeo/Ipv4.h"
#include "netgeo/Text.h"

namespace netgeo {

namespace {

// An echoed target that is not an address is cut to this length.
constexpr std::size_t maxEchoLength = 64;

} // namespace

Locator::Locator(std::shared_ptr<const GeoDatabase> database, Overrides overrides)
    : database_(std::move(database)),
      overrides_(std::make_shared<const Overrides>(std::move(overrides))) {}

Locator::Locator(const std::string& databasePath, Overrides overrides)
    : Locator(std::make_shared<const GeoDatabase>(databasePath), std::move(overrides)) {}

Answer Locator::locate(std::string_view target) const {
    const auto address = parseIpv4(target);
    if (!address)
        return {sanitize(target.substr(0, maxEchoLength)), std::nullopt};

    Answer answer{std::string(target), std::nullopt};
    const std::shared_ptr<const Overrides> overrides = overrides_.load();
    if (const Location* overridden = overrides->find(*address))
        answer.location = *overridden;
    else if (!isSpecialUse(*address))
        answer.location = database_.load()->find(*address);
    return answer;
}

void Locator::replaceDatabase(std::shared_ptr<const GeoDatabase> database) {
    database_.store(std::move(database));
}

void Locator::replaceOverrides(Overrides overrides) {
    overrides_.store(std::make_shared<const Overrides>(std::move(overrides)));
}

} // namespace netgeo
