// Fuzz target for the override file reader.

#include "FuzzCheck.h"

#include "netgeo/Overrides.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t lineCount = std::count(text.begin(), text.end(), '\n') + 1;
    try {
        const netgeo::Overrides overrides = netgeo::Overrides::parse(text, "fuzz.txt");
        FUZZ_CHECK(overrides.size() <= lineCount);
        // Probe addresses taken from the input: any range found holds a sane position.
        for (std::size_t at = 0; at + 4 <= size; at += 4) {
            std::uint32_t address;
            std::memcpy(&address, data + at, 4);
            if (const netgeo::Location* found = overrides.find(address)) {
                FUZZ_CHECK(std::fabs(found->latitude) <= 90);
                FUZZ_CHECK(std::fabs(found->longitude) <= 180);
                for (const char c : found->city)
                    FUZZ_CHECK(c >= 0x20 && c < 0x7F && c != ':');
            }
        }
        if (overrides.size() == 0)
            FUZZ_CHECK(overrides.find(0) == nullptr && overrides.find(0xFFFFFFFF) == nullptr);
    } catch (const netgeo::OverrideError& error) {
        // "fuzz.txt:LINE: reason" on one line, LINE within the text.
        const std::string message = error.what();
        FUZZ_CHECK(message.starts_with("fuzz.txt:"));
        const std::size_t colon = message.find(':', 9);
        FUZZ_CHECK(colon != std::string::npos && colon > 9);
        const std::string line = message.substr(9, colon - 9);
        FUZZ_CHECK(line.find_first_not_of("0123456789") == std::string::npos);
        const std::size_t number = std::stoul(line);
        FUZZ_CHECK(number >= 1 && number <= lineCount);
        FUZZ_CHECK(message.find_first_of("\r\n") == std::string::npos);
        // Whatever the input, a bad word is quoted only in part.
        FUZZ_CHECK(message.size() <= 160);
    }
    return 0;
}
