#include "netgeo/CountryExtents.h"

#include <algorithm>

namespace netgeo {

const CountryExtent* countryExtent(std::string_view country) {
    const std::span<const CountryExtent> all = countryExtents();
    const auto it = std::ranges::lower_bound(all, country, {}, &CountryExtent::country);
    return it != all.end() && it->country == country ? &*it : nullptr;
}

} // namespace netgeo
