// Look-ups per second: netgeo's Locator (address text in, position and names out) against
// bare libmaxminddb look-ups of the same addresses (latitude and longitude only).
// Usage: netgeo_lookup_bench [DATABASE]

#include "netgeo/Defaults.h"
#include "netgeo/Ipv4.h"
#include "netgeo/Locator.h"

#include <maxminddb.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 3;
constexpr std::size_t lookupsPerRound = 400'000;

// Public addresses spread over the space, the same every run.
std::vector<std::uint32_t> sampleAddresses(std::size_t count) {
    std::vector<std::uint32_t> addresses;
    std::uint32_t state = 12345;
    while (addresses.size() < count) {
        state = state * 1664525u + 1013904223u;
        if (!netgeo::isSpecialUse(state))
            addresses.push_back(state);
    }
    return addresses;
}

// lookUp(index) looks up the address of that index in the sample; true when found.
template <typename LookUp>
double lookupsPerSecond(std::size_t sampleSize, LookUp lookUp, std::size_t& found) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < lookupsPerRound; ++i)
        found += lookUp(i % sampleSize);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return lookupsPerRound / elapsed.count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : netgeo::defaultDatabasePath();
    const netgeo::Locator locator(path, {});
    MMDB_s raw;
    if (!locator.database()->isOpen() || MMDB_open(path.c_str(), MMDB_MODE_MMAP, &raw) != 0) {
        std::fprintf(stderr, "%s\n", locator.database()->problem().c_str());
        return 1;
    }

    const std::vector<std::uint32_t> addresses = sampleAddresses(4096);
    std::vector<std::string> texts;
    for (const std::uint32_t address : addresses)
        texts.push_back(netgeo::formatIpv4(address));

    const auto locatorLookUp = [&](std::size_t index) {
        return locator.locate(texts[index]).location.has_value();
    };
    const auto rawLookUp = [&](std::size_t index) {
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        socketAddress.sin_addr.s_addr = htonl(addresses[index]);
        int error = 0;
        MMDB_lookup_result_s result =
            MMDB_lookup_sockaddr(&raw, reinterpret_cast<sockaddr*>(&socketAddress), &error);
        if (error != MMDB_SUCCESS || !result.found_entry)
            return false;
        MMDB_entry_data_s latitude;
        MMDB_entry_data_s longitude;
        return MMDB_get_value(&result.entry, &latitude, "latitude", nullptr) == MMDB_SUCCESS &&
               MMDB_get_value(&result.entry, &longitude, "longitude", nullptr) == MMDB_SUCCESS &&
               latitude.has_data && longitude.has_data;
    };

    std::vector<double> ours;
    std::vector<double> bare;
    std::size_t foundOurs = 0;
    std::size_t foundBare = 0;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(lookupsPerSecond(addresses.size(), locatorLookUp, foundOurs));
        bare.push_back(lookupsPerSecond(addresses.size(), rawLookUp, foundBare));
    }
    MMDB_close(&raw);

    std::printf("look-ups found: netgeo %zu, libmaxminddb %zu (of %zu each)\n", foundOurs,
                foundBare, rounds * lookupsPerRound);
    std::printf("netgeo Locator      %12.0f look-ups/s (median of %d)\n", median(ours), rounds);
    std::printf("bare libmaxminddb   %12.0f look-ups/s (median of %d)\n", median(bare), rounds);
    std::printf("ratio netgeo / bare %12.2f\n", median(ours) / median(bare));
    return 0;
}
