#include "netgeo/Locator.h"

#include "netgeo/Ipv4.h"
#include "netgeo/Text.h"

namespace netgeo {

namespace {

// An echoed target that is not an address is cut to this length.
constexpr std::size_t maxEchoLength = 64;

} // namespace

Locator::Locator(const std::string& databasePath, Overrides overrides)
    : database_(databasePath), overrides_(std::move(overrides)) {}

Answer Locator::locate(std::string_view target) const {
    const auto address = parseIpv4(target);
    if (!address)
        return {sanitize(target.substr(0, maxEchoLength)), std::nullopt};

    Answer answer{std::string(target), std::nullopt};
    if (const Location* overridden = overrides_.find(*address))
        answer.location = *overridden;
    else if (!isSpecialUse(*address))
        answer.location = database_.find(*address);
    return answer;
}

} // namespace netgeo
