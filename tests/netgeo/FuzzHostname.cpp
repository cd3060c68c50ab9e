// Fuzz target for the place of a router by its name: any bytes give nothing or a place fit
// for a reply, and the answer does not depend on letter case or the root's trailing dot.

#include "FuzzCheck.h"

#include "netgeo/HostnamePlace.h"

#include <cstdint>
#include <string>

namespace {

bool fitForReply(const std::string& text) {
    for (const char c : text)
        if (c < 0x20 || c >= 0x7F || c == ':')
            return false;
    return true;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const auto place = netgeo::placeByHostname(name);
    if (size > 254)
        FUZZ_CHECK(!place);
    if (!place)
        return 0;
    FUZZ_CHECK(place->latitude >= -90 && place->latitude <= 90);
    FUZZ_CHECK(place->longitude >= -180 && place->longitude <= 180);
    FUZZ_CHECK(!place->city.empty() && fitForReply(place->city) && fitForReply(place->state));
    FUZZ_CHECK(place->country.size() == 2 && fitForReply(place->country));

    const auto same = netgeo::placeByHostname(upper(name));
    FUZZ_CHECK(same && same->city == place->city && same->latitude == place->latitude);
    if (!name.ends_with('.')) {
        const auto dotted = netgeo::placeByHostname(name + ".");
        FUZZ_CHECK(dotted && dotted->city == place->city);
    }
    return 0;
}
