#include "netgeo/names/Places.h"

#include <algorithm>

namespace netgeo::names {

const Place* placeByKey(std::string_view key) {
    const std::span<const Place> all = places();
    const auto it = std::ranges::lower_bound(all, key, {}, &Place::key);
    return it != all.end() && it->key == key ? &*it : nullptr;
}

} // namespace netgeo::names
