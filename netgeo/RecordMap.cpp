/*
 * Reads chosen keys from the top-level map of one MaxMind DB record by decoding the data section
 * directly. Section holds the section's bytes and bounds-checks every read. head decodes a control
 * byte, resolved follows at most one pointer, skip steps over an item and all it nests, and read
 * turns a float, double or string into a RecordValue. readRecordMap resolves the record to a map,
 * then for each entry resolves the key, reads the value if that key is wanted and skips the value
 * in every case, so the walk stays in step with the entries.
 */
#include "netgeo/RecordMap.h"

#include <maxminddb.h>

#include <bit>
#include <cstring>

namespace netgeo {

namespace {

// Data types of the MaxMind DB format.
enum Type : int {
    pointerType = 1,
    utf8Type = 2,
    doubleType = 3,
    mapType = 7,
    arrayType = 11,
    booleanType = 14,
    floatType = 15,
};

constexpr int maxDepth = 8;

// An item's head: its type, its size (entries of a map or array, bytes of anything else;
// the target of a pointer) and where its payload starts.
struct Head {
    int type;
    std::uint32_t size;
    std::uint32_t payload;
};

struct Section {
    const std::uint8_t* data;
    std::uint32_t size;

    // The big-endian number of `count` bytes at offset, if they lie inside.
    bool number(std::uint32_t offset, unsigned count, std::uint64_t& value) const {
        // Written as a subtraction so that offset + count cannot overflow; offset equal to size
        // with count 0 still passes.
        if (offset > size || count > size - offset)
            return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i)
            value = value << 8 | data[offset + i];
        return true;
    }

    bool head(std::uint32_t offset, Head& head) const {
        std::uint64_t control = 0;
        if (!number(offset++, 1, control))
            return false;
        head.type = static_cast<int>(control >> 5);
        if (head.type == pointerType) {
            // Bits 3 and 4 give how many bytes follow (1 to 4), and bits 0 to 2 become the
            // target's high part unless 4 follow: control 0x22 then byte 0x05 gives 1 byte, 5 + (2
            // << 8) = 517.
            const unsigned bytes = ((control >> 3) & 3) + 1;
            std::uint64_t value = 0;
            if (!number(offset, bytes, value))
                return false;
            // Each width's range starts where the narrower one's ends: one byte plus three bits
            // covers 2048 targets, two bytes plus three bits 524288 more.
            constexpr std::uint64_t bias[] = {0, 2048, 2048 + 524288, 0};
            if (bytes < 4)
                value += (control & 7) << (8 * bytes);
            head.size = static_cast<std::uint32_t>(value + bias[bytes - 1]);
            head.payload = offset + bytes;
            return true;
        }
        // Type bits 0 mark an extended type, the next byte plus 7: byte 4 gives arrayType 11, byte
        // 8 gives floatType 15.
        if (head.type == 0) {
            std::uint64_t extended = 0;
            if (!number(offset++, 1, extended))
                return false;
            head.type = static_cast<int>(extended) + 7;
        }
        // Sizes up to 28 are literal; 29, 30 and 31 read 1, 2 or 3 more bytes, each range starting
        // after the last: 29 + byte, 285 (29 + 256) + two bytes, 65821 (285 + 65536) + three. A
        // missing extra byte makes the head fail.
        std::uint64_t length = control & 31;
        std::uint64_t more = 0;
        if (length == 29 && number(offset, 1, more))
            length = 29 + more, offset += 1;
        else if (length == 30 && number(offset, 2, more))
            length = 285 + more, offset += 2;
        else if (length == 31 && number(offset, 3, more))
            length = 65821 + more, offset += 3;
        else if (length >= 29)
            return false;
        head.size = static_cast<std::uint32_t>(length);
        head.payload = offset;
        return true;
    }

    // The head of the item at offset, a pointer followed (once); next is the offset just
    // after the item when it is not a map or an array (those are walked by skip).
    bool resolved(std::uint32_t offset, Head& item, std::uint32_t& next) const {
        if (!head(offset, item))
            return false;
        if (item.type != pointerType) {
            // A boolean's size field is not a byte count, so nothing is stepped over.
            next = item.payload + (item.type == booleanType ? 0 : item.size);
            return true;
        }
        // next lies after the pointer's own bytes, not after its target, so the map walk carries
        // on in place; a pointer to a pointer is refused.
        next = item.payload;
        return head(item.size, item) && item.type != pointerType;
    }

    // The offset just after the item at offset (a pointer is not followed).
    bool skip(std::uint32_t& offset, int depth) const {
        Head item;
        if (depth > maxDepth || !head(offset, item))
            return false;
        offset = item.payload;
        if (item.type == pointerType || item.type == booleanType)
            return true;
        if (item.type == mapType || item.type == arrayType) {
            // A map of n entries holds 2n items, key then value.
            const std::uint64_t items = item.type == mapType ? 2ull * item.size : item.size;
            for (std::uint64_t i = 0; i < items; ++i) {
                if (!skip(offset, depth + 1))
                    return false;
            }
            return true;
        }
        if (item.size > size - offset)
            return false;
        offset += item.size;
        return true;
    }

    bool read(const Head& item, RecordValue& value) const {
        // Checked for every type: bytes past the section fail the read, while another type, or a
        // float or double of the wrong size, returns true and leaves None.
        if (item.size > size - item.payload)
            return false;
        std::uint64_t bits = 0;
        if (item.type == floatType && item.size == 4 && number(item.payload, 4, bits)) {
            value.kind = RecordValue::Kind::Number;
            value.number = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        } else if (item.type == doubleType && item.size == 8 && number(item.payload, 8, bits)) {
            value.kind = RecordValue::Kind::Number;
            value.number = std::bit_cast<double>(bits);
        } else if (item.type == utf8Type) {
            value.kind = RecordValue::Kind::Text;
            // Points into the data section without a terminator; size gives the length.
            value.text = reinterpret_cast<const char*>(data + item.payload);
            value.size = item.size;
        }
        return true;
    }
};

} // namespace

bool readRecordMap(const MMDB_entry_s& entry, const std::string_view* keys, RecordValue* values,
                   std::size_t count) {
    // The walk ends once left reaches 0. Keys at index 64 or above are never matched and stay
    // None.
    std::size_t left = count;
    std::uint64_t found = 0; // bit i: keys[i] seen (the first 64 keys)
    for (std::size_t i = 0; i < count; ++i)
        values[i] = {};
    const Section section{entry.mmdb->data_section, entry.mmdb->data_section_size};
    Head map;
    std::uint32_t next = 0;
    if (!section.resolved(entry.offset, map, next) || map.type != mapType)
        return false;
    std::uint32_t offset = map.payload;
    for (std::uint32_t entryIndex = 0; entryIndex < map.size && left > 0; ++entryIndex) {
        Head key;
        if (!section.resolved(offset, key, next) || key.type != utf8Type ||
            key.size > section.size - key.payload)
            return false;
        offset = next;
        const std::string_view name(reinterpret_cast<const char*>(section.data + key.payload),
                                    key.size);
        for (std::size_t i = 0; i < count && i < 64; ++i) {
            // A key already filled is passed over, so a repeated key keeps its first value.
            if ((found >> i & 1) != 0 || keys[i] != name)
                continue;
            Head value;
            if (!section.resolved(offset, value, next) || !section.read(value, values[i]))
                return false;
            found |= std::uint64_t{1} << i;
            --left;
            break;
        }
        // Runs for matched and unmatched values alike, starting at depth 1, one level below the
        // record's map.
        if (!section.skip(offset, 1))
            return false;
    }
    return true;
}

} // namespace netgeo
