// Fuzz target for the route file reader: whatever it accepts is within the caps, and
// writing it and reading it again gives the same route.

#include "FuzzCheck.h"

#include "route/RouteJson.h"

#include <cstdint>
#include <string>

namespace {

// Compares every field that a write followed by a read must keep; details are compared through
// PlaceText and NetworkText plus granularity, lookup type and status.
bool Same(const SavedRoute& a, const SavedRoute& b) {
    if (a.Host != b.Host || a.DestinationAddress != b.DestinationAddress ||
        a.DestinationName != b.DestinationName || a.Time != b.Time ||
        a.Hops.size() != b.Hops.size())
        return false;
    for (std::size_t i = 0; i < a.Hops.size(); ++i) {
        const SavedHop& x = a.Hops[i];
        const SavedHop& y = b.Hops[i];
        if (x.Number != y.Number || x.Address != y.Address || x.Name != y.Name ||
            x.RoundTrip != y.RoundTrip || x.Latitude != y.Latitude || x.Longitude != y.Longitude ||
            PlaceText(x.Details) != PlaceText(y.Details) ||
            NetworkText(x.Details) != NetworkText(y.Details) ||
            x.Details.Granularity != y.Details.Granularity ||
            x.Details.LookupType != y.Details.LookupType || x.Details.Status != y.Details.Status)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's bytes are taken as they are, including NUL bytes and invalid UTF-8.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    SavedRoute route;
    std::string problem;
    if (!RouteFromJson(bytes, route, problem)) {
        // A refusal must always come with a reason.
        FUZZ_CHECK(!problem.empty());
        return 0;
    }
    // Anything accepted lies within the caps: at least one hop, at most MaxSavedHops, and names
    // and addresses no longer than MaxSavedTextBytes.
    FUZZ_CHECK(!route.Hops.empty() && route.Hops.size() <= MaxSavedHops);
    for (const SavedHop& hop : route.Hops)
        FUZZ_CHECK(hop.Name.size() <= MaxSavedTextBytes && hop.Address.size() <= MaxSavedTextBytes);
    SavedRoute again;
    // Writing the accepted route and reading it back must succeed and give the same route.
    FUZZ_CHECK(RouteFromJson(RouteToJson(route), again, problem));
    FUZZ_CHECK(Same(route, again));
    return 0;
}
