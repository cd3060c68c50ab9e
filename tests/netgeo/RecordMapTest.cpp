// The one-pass reading of a city record's map, on hand-made MaxMind DB data sections.

#include "netgeo/RecordMap.h"

#include <gtest/gtest.h>
#include <maxminddb.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void text(Bytes& data, const std::string& value) {
    if (value.size() < 29) {
        data.push_back(static_cast<std::uint8_t>(2 << 5 | value.size()));
    } else {
        data.push_back(2 << 5 | 29);
        data.push_back(static_cast<std::uint8_t>(value.size() - 29));
    }
    data.insert(data.end(), value.begin(), value.end());
}

void bigEndian(Bytes& data, std::uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void floatValue(Bytes& data, float value) {
    data.insert(data.end(), {0 << 5 | 4, 15 - 7}); // extended type 15, 4 bytes
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bigEndian(data, bits, 4);
}

void doubleValue(Bytes& data, double value) {
    data.push_back(3 << 5 | 8);
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    bigEndian(data, bits, 8);
}

struct Section {
    Bytes data;
    std::uint32_t record = 0; // offset of the record's map
};

// A record as a database writer may lay it out: a key shared through a pointer, a nested
// map and array before the wanted keys, a long text, a float and a double, a key twice.
Section sampleRecord() {
    Section section;
    Bytes& data = section.data;
    text(data, "city"); // offset 0, pointed at below
    section.record = static_cast<std::uint32_t>(data.size());
    data.push_back(7 << 5 | 5); // map of 5 entries
    text(data, "extra");
    data.push_back(7 << 5 | 1);
    text(data, "a");
    data.insert(data.end(), {0 << 5 | 1, 11 - 7, 6 << 5 | 4}); // array of one uint32
    bigEndian(data, 7, 4);
    data.insert(data.end(), {1 << 5, 0}); // pointer to "city"
    text(data, std::string(40, 'x'));
    text(data, "latitude");
    floatValue(data, 52.5f);
    text(data, "longitude");
    doubleValue(data, -9.25);
    text(data, "latitude");
    floatValue(data, 1.0f);
    return section;
}

constexpr std::string_view keys[] = {"latitude", "longitude", "city", "state1"};
constexpr std::size_t keyCount = std::size(keys);

bool read(const Bytes& data, std::uint32_t record, netgeo::RecordValue* values) {
    MMDB_s db{};
    db.data_section = data.data();
    db.data_section_size = static_cast<std::uint32_t>(data.size());
    const MMDB_entry_s entry{&db, record};
    return netgeo::readRecordMap(entry, keys, values, keyCount);
}

TEST(RecordMap, FindsTheFirstValueOfEachKeyPastPointersNestingAndLongTexts) {
    const Section section = sampleRecord();
    netgeo::RecordValue values[keyCount];
    ASSERT_TRUE(read(section.data, section.record, values));
    using Kind = netgeo::RecordValue::Kind;
    EXPECT_EQ(values[0].kind, Kind::Number);
    EXPECT_EQ(values[0].number, 52.5);
    EXPECT_EQ(values[1].kind, Kind::Number);
    EXPECT_EQ(values[1].number, -9.25);
    ASSERT_EQ(values[2].kind, Kind::Text);
    EXPECT_EQ(std::string(values[2].text, values[2].size), std::string(40, 'x'));
    EXPECT_EQ(values[3].kind, Kind::None);
}

TEST(RecordMap, DataCutAnywhereIsBrokenAndNeverReadPastItsEnd) {
    const Section section = sampleRecord();
    for (std::size_t size = 0; size < section.data.size(); ++size) {
        // A copy of exactly that size: a read past it is caught by the sanitizers.
        const Bytes cut(section.data.begin(), section.data.begin() + size);
        netgeo::RecordValue values[keyCount];
        EXPECT_FALSE(read(cut, section.record, values)) << "cut at " << size;
    }
}

TEST(RecordMap, BrokenShapesAreRefused) {
    Bytes deep;
    deep.push_back(7 << 5 | 1);
    text(deep, "a");
    for (int level = 0; level < 12; ++level)
        deep.insert(deep.end(), {0 << 5 | 1, 11 - 7}); // arrays of one, twelve deep
    deep.push_back(2 << 5);                            // an empty text at the bottom
    Bytes pointerToPointer = {1 << 5, 2, 1 << 5, 0};   // the record points at a pointer
    Bytes notAMap;
    text(notAMap, "latitude");
    netgeo::RecordValue values[keyCount];
    EXPECT_FALSE(read(deep, 0, values));
    EXPECT_FALSE(read(pointerToPointer, 0, values));
    EXPECT_FALSE(read(notAMap, 0, values));
}

} // namespace
