#include "AsnTable.h"

#include "netgeo/AsFormat.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <map>

namespace asntable {

static_assert(std::endian::native == std::endian::little, "the table is written little-endian");

namespace {

// Splits one CSV line into its fields; false when a quote is left open.
bool splitCsv(const std::string& line, std::vector<std::string>& fields) {
    fields.assign(1, {});
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

// An address as 16 bytes; IPv4 as ::ffff:a.b.c.d. False when it is neither.
bool parseAddress(const std::string& text, bool& ipv6, std::array<std::uint8_t, 16>& bytes) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        ipv6 = false;
        bytes.fill(0);
        bytes[10] = bytes[11] = 0xFF;
        std::memcpy(bytes.data() + 12, &v4, 4);
        return true;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        ipv6 = true;
        std::memcpy(bytes.data(), &v6, 16);
        return true;
    }
    return false;
}

std::uint32_t ipv4Of(const std::array<std::uint8_t, 16>& bytes) {
    return std::uint32_t{bytes[12]} << 24 | std::uint32_t{bytes[13]} << 16 |
           std::uint32_t{bytes[14]} << 8 | bytes[15];
}

// At most 255 bytes, not ending inside a UTF-8 sequence.
std::string cutName(const std::string& name) {
    if (name.size() <= 255)
        return name;
    std::size_t end = 255;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

template <typename T> void append(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

std::vector<AsnRange> readCsv(std::istream& in, const std::string& fileName) {
    std::vector<AsnRange> ranges;
    std::string line;
    std::vector<std::string> fields;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto fail = [&](const std::string& reason) {
            throw CsvError(fileName + ":" + std::to_string(number) + ": " + reason);
        };
        if (!splitCsv(line, fields))
            fail("a quote is not closed");
        if (fields.size() != 4)
            fail("expected 4 fields, found " + std::to_string(fields.size()));
        AsnRange range;
        bool lastIpv6 = false;
        if (!parseAddress(fields[0], range.ipv6, range.first) ||
            !parseAddress(fields[1], lastIpv6, range.last))
            fail("not an address range");
        if (lastIpv6 != range.ipv6)
            fail("the range mixes IPv4 and IPv6");
        const std::string& asn = fields[2];
        const auto [end, error] =
            std::from_chars(asn.data(), asn.data() + asn.size(), range.number);
        if (asn.empty() || error != std::errc{} || end != asn.data() + asn.size())
            fail("not an AS number");
        range.name = std::move(fields[3]);
        ranges.push_back(std::move(range));
    }
    return ranges;
}

Table buildTable(std::vector<AsnRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const AsnRange& a, const AsnRange& b) {
        return a.ipv6 != b.ipv6 ? b.ipv6 : a.first < b.first;
    });
    Table table;
    std::string names;
    std::map<std::string, std::uint32_t> nameOffsets;
    std::string ipv4Part;
    std::string ipv6Part;
    const AsnRange* previous = nullptr;
    for (const AsnRange& range : ranges) {
        const bool overlaps =
            previous != nullptr && previous->ipv6 == range.ipv6 && range.first <= previous->last;
        if (range.last < range.first || overlaps) {
            ++table.dropped;
            continue;
        }
        previous = &range;
        const std::string name = cutName(range.name);
        auto [entry, added] =
            nameOffsets.try_emplace(name, static_cast<std::uint32_t>(names.size()));
        if (added) {
            names += static_cast<char>(name.size());
            names += name;
        }
        if (range.ipv6) {
            netgeo::AsRange6 record{};
            std::memcpy(record.first, range.first.data(), 16);
            std::memcpy(record.last, range.last.data(), 16);
            record.number = range.number;
            record.name = entry->second;
            append(ipv6Part, record);
            ++table.ipv6Count;
        } else {
            append(ipv4Part, netgeo::AsRange4{ipv4Of(range.first), ipv4Of(range.last), range.number,
                                              entry->second});
            ++table.ipv4Count;
        }
    }
    names.resize((names.size() + 3) / 4 * 4, '\0');
    netgeo::AsFileHeader header{};
    std::memcpy(header.magic, netgeo::asFileMagic, sizeof header.magic);
    header.ipv4Count = static_cast<std::uint32_t>(table.ipv4Count);
    header.ipv6Count = static_cast<std::uint32_t>(table.ipv6Count);
    header.namesSize = static_cast<std::uint32_t>(names.size());
    append(table.bytes, header);
    table.bytes += ipv4Part;
    table.bytes += ipv6Part;
    table.bytes += names;
    return table;
}

} // namespace asntable
