#pragma once

#include "netgeo/Ipv6.h"
#include "netgeo/Location.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace netgeo {

// A bad override file; what() reads "file:line: reason".
class OverrideError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Positions for address ranges, consulted before the database (private networks, tests).
// One entry per line: "CIDR LAT LONG [name]", the range IPv4 or IPv6; "#" starts a comment
// line; blank lines are skipped. A bare address stands for a /32 (/128). The longest
// matching range wins.
class Overrides {
public:
    Overrides() = default;

    // fileName only labels errors. Throws OverrideError at the first bad line.
    static Overrides parse(std::string_view text, std::string_view fileName);
    static Overrides load(const std::string& path);

    const Location* find(std::uint32_t address) const;
    const Location* find(const Ipv6Address& address) const;
    std::size_t size() const { return count_; }

private:
    // By prefix length: network address -> position.
    std::array<std::unordered_map<std::uint32_t, Location>, 33> byLength_;
    std::vector<unsigned> lengthsLongestFirst_;
    struct Range6 {
        Ipv6Address network;
        unsigned prefixLength;
        Location location;
    };
    std::vector<Range6> ipv6LongestFirst_; // few: searched in turn
    std::size_t count_ = 0;
};

} // namespace netgeo
