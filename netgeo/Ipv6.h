#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netgeo {

using Ipv6Address = std::array<std::uint8_t, 16>; // network order

// Reads an IPv6 address in any text form the standard allows (compressed, with an embedded
// dotted IPv4 part, in either letter case), also in brackets as in a URL; no zone
// ("%eth0"), no prefix, nothing before or after.
std::optional<Ipv6Address> parseIpv6(std::string_view text);

// The canonical text form (RFC 5952): lower case, the longest run of zeros compressed.
std::string formatIpv6(const Ipv6Address& address);

// Unspecified, loopback, IPv4-mapped and -translated, discard, IETF protocol assignments
// (Teredo among them), documentation, 6to4, unique-local, link-local, site-local and
// multicast addresses: none has a place on a map.
bool isSpecialUse(const Ipv6Address& address);

// The special-use addresses of a private or local network: loopback, unique-local,
// link-local and site-local.
bool isPrivateUse(const Ipv6Address& address);

// True when the first prefixLength bits of address and network agree.
bool inPrefix(const Ipv6Address& address, const Ipv6Address& network, unsigned prefixLength);

} // namespace netgeo
