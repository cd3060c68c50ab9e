#include "netgeo/HostnamePlace.h"

#include "netgeo/Text.h"
#include "netgeo/names/Hostname.h"
#include "netgeo/names/OperatorRules.h"

namespace netgeo {

std::optional<Location> placeByHostname(std::string_view hostname) {
    const names::Hostname name(hostname);
    if (name.empty())
        return std::nullopt;
    const names::Place* place = names::placeOfRouter(name);
    if (place == nullptr)
        return std::nullopt;
    return Location{place->latitude, place->longitude, sanitize(place->city),
                    sanitize(place->state), std::string(place->country)};
}

} // namespace netgeo
