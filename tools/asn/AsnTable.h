// Conversion of the CSV ranges of @ip-location-db/asn into the network table netgeod maps
// (layout in netgeo/AsFormat.h).
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace asntable {

// A CSV line that cannot be read; what() reads "file:line: reason".
class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One inclusive range of addresses and the AS that announces it. IPv4 addresses are held
// as IPv4-mapped IPv6 addresses (::ffff:a.b.c.d) only while they are read.
struct AsnRange {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> first{};
    std::array<std::uint8_t, 16> last{};
    std::uint32_t number = 0;
    std::string name;
};

// Reads "first,last,number,name" lines (addresses in text form, the name quoted as CSV
// quotes, "" for a quote); blank lines are skipped. fileName only labels errors.
std::vector<AsnRange> readCsv(std::istream& in, const std::string& fileName);

struct Table {
    std::string bytes;
    std::size_t ipv4Count = 0;
    std::size_t ipv6Count = 0;
    std::size_t dropped = 0; // ranges that overlapped an earlier one, or ran backwards
};

// The table file's bytes: ranges sorted, each name stored once and cut to 255 bytes at a
// character boundary.
Table buildTable(std::vector<AsnRange> ranges);

} // namespace asntable
