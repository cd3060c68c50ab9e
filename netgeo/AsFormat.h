// The layout of the network table: which autonomous system (AS) announces an address.
// Written by tools/asn from the CSV ranges of the npm package @ip-location-db/asn, mapped
// by AsDatabase. All numbers little-endian; every part starts on a 4-byte boundary.
//
//   AsFileHeader
//   AsRange4[ipv4Count]   sorted by first address, not overlapping
//   AsRange6[ipv6Count]   likewise, addresses as 16 bytes in network order
//   names                 namesSize bytes: per name one length byte, then that many bytes
//                         of UTF-8 (cut at 255); a range names its entry by offset
#pragma once

#include <cstdint>

namespace netgeo {

inline constexpr char asFileMagic[8] = {'T', 'M', 'A', 'S', 'N', '\0', '\0', '\1'};

struct AsFileHeader {
    char magic[8];
    std::uint32_t ipv4Count;
    std::uint32_t ipv6Count;
    std::uint32_t namesSize;
    std::uint32_t reserved[3];
};

struct AsRange4 {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t number;
    std::uint32_t name; // offset into names
};

struct AsRange6 {
    std::uint8_t first[16];
    std::uint8_t last[16];
    std::uint32_t number;
    std::uint32_t name;
};

static_assert(sizeof(AsFileHeader) == 32 && sizeof(AsRange4) == 16 && sizeof(AsRange6) == 40);

} // namespace netgeo
