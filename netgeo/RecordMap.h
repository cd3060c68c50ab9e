#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct MMDB_entry_s;

namespace netgeo {

// A value of a record's top-level map: a number (float, double), a text (UTF-8 string,
// pointing into the mapped database) or nothing usable (missing, or of another type).
struct RecordValue {
    enum class Kind { None, Number, Text } kind = Kind::None;
    double number = 0;
    const char* text = nullptr;
    std::size_t size = 0;
};

// Reads the top-level map of a MaxMind DB record in one pass and sets values[i] to the value
// of keys[i] (its first occurrence). What MMDB_aget_value finds key by key, walking the map
// once per key; this walks it once for all. Every read stays inside the data section;
// nesting deeper than a few levels counts as broken. False when the record is broken: the
// values found before the break are kept. Allocates nothing (see MappedRead.h).
bool readRecordMap(const MMDB_entry_s& entry, const std::string_view* keys, RecordValue* values,
                   std::size_t count);

} // namespace netgeo
