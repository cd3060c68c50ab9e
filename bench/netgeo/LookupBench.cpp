// Look-ups per second: netgeo's Locator as the service uses it (address text in; position,
// place names and network out, from the city database and the network table) against the
// same work done bare: libmaxminddb reading the same five values of the city record, and a
// plain binary search of the same network table's ranges.
// Then the two ways to survive a database file cut short under the service, by what they
// cost: the guarded read of the mapped file (what netgeo does: the guard's own time per
// look-up) against a private copy of the file in memory (resident memory, time to copy,
// look-ups per second on the copy).
// Usage: netgeo_lookup_bench [DATABASE [NETWORK_TABLE]]

#include "netgeo/AsFormat.h"
#include "netgeo/Defaults.h"
#include "netgeo/Ipv4.h"
#include "netgeo/Locator.h"
#include "netgeo/MappedRead.h"

#include <maxminddb.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 7;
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

// Resident memory of this process in MiB by kind: "RssAnon", "RssFile" or "RssShmem".
double residentMiB(const std::string& kind) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kib = 0;
        if (key == kind + ":" && status >> kib)
            return kib / 1024;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

bool readValue(MMDB_entry_s& entry, const char* const* path, MMDB_entry_data_s& data) {
    return MMDB_aget_value(&entry, &data, path) == MMDB_SUCCESS && data.has_data;
}

// The city record's values that a reply carries, read where they lie.
bool libmaxminddbLookUp(const MMDB_s& db, std::uint32_t address) {
    static const char* const latitude[] = {"latitude", nullptr};
    static const char* const longitude[] = {"longitude", nullptr};
    static const char* const city[] = {"city", nullptr};
    static const char* const state[] = {"state1", nullptr};
    static const char* const country[] = {"country_code", nullptr};
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = htonl(address);
    int error = 0;
    MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(&db, reinterpret_cast<sockaddr*>(&socketAddress), &error);
    if (error != MMDB_SUCCESS || !result.found_entry)
        return false;
    MMDB_entry_data_s values[5];
    const bool located = readValue(result.entry, latitude, values[0]) &&
                         readValue(result.entry, longitude, values[1]);
    if (located) {
        readValue(result.entry, city, values[2]);
        readValue(result.entry, state, values[3]);
        readValue(result.entry, country, values[4]);
    }
    return located;
}

// The network table mapped as it is, searched without any guard or copy.
struct BareTable {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    netgeo::AsFileHeader header{};

    bool open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0 ||
            static_cast<std::size_t>(status.st_size) < sizeof header)
            return false;
        size = static_cast<std::size_t>(status.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            return false;
        data = static_cast<const unsigned char*>(mapped);
        std::memcpy(&header, data, sizeof header);
        return true;
    }

    // The AS number and name of the range that holds the address; 0 when there is none.
    std::uint32_t find(std::uint32_t address, std::string_view& name) const {
        const auto* ranges = reinterpret_cast<const netgeo::AsRange4*>(data + sizeof header);
        const auto* end = ranges + header.ipv4Count;
        const auto* next = std::upper_bound(
            ranges, end, address,
            [](std::uint32_t a, const netgeo::AsRange4& range) { return a < range.first; });
        if (next == ranges || address > next[-1].last)
            return 0;
        const unsigned char* names = reinterpret_cast<const unsigned char*>(end) +
                                     header.ipv6Count * sizeof(netgeo::AsRange6);
        name = {reinterpret_cast<const char*>(names + next[-1].name + 1), names[next[-1].name]};
        return next[-1].number;
    }
};

void nothing(void*) {}

// A private copy in memory: the file copied into an anonymous memory file, which
// libmaxminddb then maps (it opens only paths). Cutting the original short cannot touch it.
bool openPrivateCopy(const std::string& path, MMDB_s& db, double& copySeconds) {
    const auto start = Clock::now();
    const int memory = ::memfd_create("geodb-copy", MFD_CLOEXEC);
    std::ifstream file(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    while (memory >= 0 && (file.read(piece.data(), piece.size()) || file.gcount() > 0)) {
        if (::write(memory, piece.data(), file.gcount()) != file.gcount())
            return false;
    }
    const std::string copy = "/proc/self/fd/" + std::to_string(memory);
    const bool opened = memory >= 0 && MMDB_open(copy.c_str(), MMDB_MODE_MMAP, &db) == 0;
    if (memory >= 0)
        ::close(memory); // the mapping keeps the memory
    copySeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return opened;
}

} // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : netgeo::defaultDatabasePath();
    const std::string networksPath = argc > 2 ? argv[2] : netgeo::defaultNetworksPath();
    const netgeo::Locator locator(path, {}, networksPath);
    MMDB_s raw;
    if (!locator.database()->isOpen() || MMDB_open(path.c_str(), MMDB_MODE_MMAP, &raw) != 0) {
        std::fprintf(stderr, "%s\n", locator.database()->problem().c_str());
        return 1;
    }
    BareTable table;
    if (!locator.networks()->isOpen() || !table.open(networksPath)) {
        std::fprintf(stderr, "%s\n", locator.networks()->problem().c_str());
        return 1;
    }

    const std::vector<std::uint32_t> addresses = sampleAddresses(4096);
    std::vector<std::string> texts;
    for (const std::uint32_t address : addresses)
        texts.push_back(netgeo::formatIpv4(address));

    std::size_t networksOurs = 0;
    std::size_t networksBare = 0;
    const auto locatorLookUp = [&](std::size_t index) {
        const netgeo::Answer answer = locator.locate(texts[index]);
        networksOurs += answer.network.has_value();
        return answer.location.has_value();
    };
    const auto bareLookUp = [&](std::size_t index) {
        std::string_view name;
        networksBare += table.find(addresses[index], name) != 0;
        return libmaxminddbLookUp(raw, addresses[index]);
    };
    const auto rawLookUp = [&](std::size_t index) {
        return libmaxminddbLookUp(raw, addresses[index]);
    };

    std::vector<double> ours;
    std::vector<double> bare;
    std::size_t foundOurs = 0;
    std::size_t foundBare = 0;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(lookupsPerSecond(addresses.size(), locatorLookUp, foundOurs));
        bare.push_back(lookupsPerSecond(addresses.size(), bareLookUp, foundBare));
    }

    std::printf("located: netgeo %zu, bare %zu; with a network: netgeo %zu, bare %zu "
                "(of %zu each)\n",
                foundOurs, foundBare, networksOurs, networksBare, rounds * lookupsPerRound);
    std::printf("netgeo Locator (city and AS)          %12.0f look-ups/s (median of %d)\n",
                median(ours), rounds);
    std::printf("bare libmaxminddb + AS binary search  %12.0f look-ups/s (median of %d)\n",
                median(bare), rounds);
    std::printf("ratio netgeo / bare %.2f (goal at least 0.8)\n", median(ours) / median(bare));

    // The guard around each read of the mapped file, on its own.
    constexpr int guardCalls = 10'000'000;
    const auto guardStart = Clock::now();
    int guarded = 0;
    for (int i = 0; i < guardCalls; ++i)
        guarded += netgeo::readMapped(nothing, nullptr);
    const std::chrono::duration<double, std::nano> guardTime = Clock::now() - guardStart;
    std::printf("\nguarded read of the mapping: %.1f ns per look-up (%d calls)\n",
                guardTime.count() / guarded, guarded);
    std::printf("  memory: the mapping is page cache shared with every reader; here %.1f MiB "
                "of it resident, %.1f MiB private\n",
                residentMiB("RssFile"), residentMiB("RssAnon") + residentMiB("RssShmem"));

    const double privateBefore = residentMiB("RssAnon") + residentMiB("RssShmem");
    MMDB_s copy;
    double copySeconds = 0;
    if (!openPrivateCopy(path, copy, copySeconds)) {
        std::fprintf(stderr, "no private copy could be made\n");
        return 1;
    }
    const auto copyLookUp = [&](std::size_t index) {
        return libmaxminddbLookUp(copy, addresses[index]);
    };
    std::vector<double> onCopy;
    std::vector<double> onMapping;
    std::size_t foundCopy = 0;
    for (int round = 0; round < rounds; ++round) {
        onCopy.push_back(lookupsPerSecond(addresses.size(), copyLookUp, foundCopy));
        onMapping.push_back(lookupsPerSecond(addresses.size(), rawLookUp, foundBare));
    }
    std::printf("private copy in memory: +%.1f MiB private resident memory, %.0f ms to copy\n",
                residentMiB("RssAnon") + residentMiB("RssShmem") - privateBefore,
                copySeconds * 1000);
    std::printf("  bare libmaxminddb on the copy %12.0f look-ups/s, on the mapped file "
                "%12.0f (ratio %.2f)\n",
                median(onCopy), median(onMapping), median(onCopy) / median(onMapping));
    MMDB_close(&copy);
    MMDB_close(&raw);
    return 0;
}
