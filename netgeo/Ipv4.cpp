#include "netgeo/Ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>

namespace netgeo {

std::optional<std::uint32_t> parseIpv4(std::string_view text) {
    // inet_pton takes just the strict form: four decimal numbers up to 255 without leading
    // zeros. It reads up to a NUL, which no address holds.
    if (text.size() > 15 || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    in_addr address{};
    if (inet_pton(AF_INET, terminated.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

std::string formatIpv4(std::uint32_t address) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24)
            text += '.';
        text += std::to_string(address >> shift & 0xFF);
    }
    return text;
}

namespace {

struct Range {
    std::uint32_t network;
    unsigned prefixLength;
};

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// IANA IPv4 special-purpose registry, plus multicast and the former class E block.
constexpr std::array specialRanges{
    Range{ip(0, 0, 0, 0), 8},       // "this network"
    Range{ip(10, 0, 0, 0), 8},      // private
    Range{ip(100, 64, 0, 0), 10},   // shared address space (CGNAT)
    Range{ip(127, 0, 0, 0), 8},     // loopback
    Range{ip(169, 254, 0, 0), 16},  // link-local
    Range{ip(172, 16, 0, 0), 12},   // private
    Range{ip(192, 0, 0, 0), 24},    // IETF protocol assignments
    Range{ip(192, 0, 2, 0), 24},    // documentation TEST-NET-1
    Range{ip(192, 88, 99, 0), 24},  // former 6to4 relay anycast
    Range{ip(192, 168, 0, 0), 16},  // private
    Range{ip(198, 18, 0, 0), 15},   // benchmarking
    Range{ip(198, 51, 100, 0), 24}, // documentation TEST-NET-2
    Range{ip(203, 0, 113, 0), 24},  // documentation TEST-NET-3
    Range{ip(224, 0, 0, 0), 4},     // multicast
    Range{ip(240, 0, 0, 0), 4},     // reserved, with 255.255.255.255 broadcast
};

// The special ranges whose addresses stand for hosts of a private or local network.
constexpr std::array privateRanges{
    Range{ip(10, 0, 0, 0), 8},     Range{ip(100, 64, 0, 0), 10}, Range{ip(127, 0, 0, 0), 8},
    Range{ip(169, 254, 0, 0), 16}, Range{ip(172, 16, 0, 0), 12}, Range{ip(192, 168, 0, 0), 16},
};

template <std::size_t N> bool inRanges(std::uint32_t address, const std::array<Range, N>& ranges) {
    for (const Range& range : ranges) {
        if ((address & prefixMask(range.prefixLength)) == range.network)
            return true;
    }
    return false;
}

} // namespace

bool isPrivateUse(std::uint32_t address) {
    return inRanges(address, privateRanges);
}

bool isSpecialUse(std::uint32_t address) {
    return inRanges(address, specialRanges);
}

} // namespace netgeo
