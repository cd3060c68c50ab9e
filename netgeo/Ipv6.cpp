#include "netgeo/Ipv6.h"

#include <arpa/inet.h>

#include <cstring>

namespace netgeo {

std::optional<Ipv6Address> parseIpv6(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    // The longest form: eight groups of four with seven colons, or six and a dotted quad.
    if (text.empty() || text.size() > 45 || text.find('%') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    if (terminated.find('\0') != std::string::npos)
        return std::nullopt;
    Ipv6Address address{};
    if (inet_pton(AF_INET6, terminated.c_str(), address.data()) != 1)
        return std::nullopt;
    return address;
}

std::string formatIpv6(const Ipv6Address& address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, address.data(), text, sizeof text);
    return text;
}

bool inPrefix(const Ipv6Address& address, const Ipv6Address& network, unsigned prefixLength) {
    const unsigned whole = prefixLength / 8;
    if (std::memcmp(address.data(), network.data(), whole) != 0)
        return false;
    const unsigned rest = prefixLength % 8;
    if (rest == 0)
        return true;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (address[whole] & mask) == (network[whole] & mask);
}

namespace {

struct Range6 {
    Ipv6Address network;
    unsigned prefixLength;
};

constexpr Ipv6Address v6(std::uint16_t a, std::uint16_t b = 0, std::uint16_t c = 0,
                         std::uint16_t d = 0, std::uint16_t e = 0, std::uint16_t f = 0,
                         std::uint16_t g = 0, std::uint16_t h = 0) {
    Ipv6Address bytes{};
    const std::uint16_t groups[] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(groups[i] >> 8);
        bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(groups[i] & 0xFF);
    }
    return bytes;
}

// IANA IPv6 special-purpose registry, with multicast and the former site-local block.
const Range6 specialRanges[] = {
    {v6(0), 128},                      // unspecified
    {v6(0, 0, 0, 0, 0, 0, 0, 1), 128}, // loopback
    {v6(0, 0, 0, 0, 0, 0xFFFF), 96},   // IPv4-mapped
    {v6(0, 0, 0, 0, 0xFFFF), 96},      // IPv4-translated
    {v6(0x64, 0xFF9B), 96},            // IPv4/IPv6 translation
    {v6(0x64, 0xFF9B, 1), 48},         // local-use IPv4/IPv6 translation
    {v6(0x100), 64},                   // discard-only
    {v6(0x2001), 23},                  // IETF protocol assignments, Teredo
    {v6(0x2001, 0xDB8), 32},           // documentation
    {v6(0x2002), 16},                  // 6to4
    {v6(0x3FFF), 20},                  // documentation
    {v6(0x5F00), 16},                  // segment routing
    {v6(0xFC00), 7},                   // unique-local
    {v6(0xFE80), 10},                  // link-local
    {v6(0xFEC0), 10},                  // former site-local
    {v6(0xFF00), 8},                   // multicast
};

const Range6 privateRanges[] = {
    {v6(0, 0, 0, 0, 0, 0, 0, 1), 128},
    {v6(0xFC00), 7},
    {v6(0xFE80), 10},
    {v6(0xFEC0), 10},
};

template <std::size_t N> bool inRanges(const Ipv6Address& address, const Range6 (&ranges)[N]) {
    for (const Range6& range : ranges) {
        if (inPrefix(address, range.network, range.prefixLength))
            return true;
    }
    return false;
}

} // namespace

bool isSpecialUse(const Ipv6Address& address) {
    return inRanges(address, specialRanges);
}

bool isPrivateUse(const Ipv6Address& address) {
    return inRanges(address, privateRanges);
}

} // namespace netgeo
