// Test helper: reads a JPEG file with libjpeg and reports its frame parameters and pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tracemap::tests {

struct ComponentSampling {
    int horizontal = 0;
    int vertical = 0;
};

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 0;
    bool progressive = false;
    bool arithmetic = false;
    int frameMarker = 0; // the SOFn marker byte found in the file, 0xC0 for baseline
    std::vector<ComponentSampling> sampling;
    std::vector<std::uint8_t> rgb; // width × height × 3, rows top to bottom
};

// Returns std::nullopt and sets *error when the file cannot be read or decoded.
std::optional<DecodedJpeg> readJpegFile(const std::string& path, std::string* error);

} // namespace tracemap::tests
