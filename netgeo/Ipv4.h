#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netgeo {

// Reads a dotted IPv4 address in strict form: exactly four decimal parts 0-255, digits only,
// no leading zeros (so "010" is never read as octal), nothing before or after.
std::optional<std::uint32_t> parseIpv4(std::string_view text);

std::string formatIpv4(std::uint32_t address);

// Private, loopback, link-local, multicast, reserved, shared (CGNAT), benchmarking,
// documentation, "this network" and broadcast addresses: none has a place on a map.
bool isSpecialUse(std::uint32_t address);

// The special-use addresses of a private or local network: private, shared (CGNAT),
// loopback and link-local.
bool isPrivateUse(std::uint32_t address);

// Mask with the top prefixLength bits set (prefixLength 0..32).
constexpr std::uint32_t prefixMask(unsigned prefixLength) {
    return prefixLength == 0 ? 0u : ~std::uint32_t{0} << (32 - prefixLength);
}

} // namespace netgeo
