/*
 * Reads a JPEG file into memory, decodes it with libjpeg into RGB pixels and frame parameters, and
 * separately walks the raw marker segments to find which SOFn marker the frame uses. readJpegFile
 * loads the bytes and rejects unreadable or very short files. It then runs decode, which works
 * under a setjmp handler so that any libjpeg error returns false with the error manager's message.
 * Only after a successful decode does findFrameMarker scan the same bytes.
 */
#include "JpegFile.h"

#include "jpeg/JpegErrors.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace tracemap::tests {
namespace {

// Walks the marker segments up to the first frame header and returns its marker byte.
int findFrameMarker(const std::vector<unsigned char>& bytes) {
    // The caller has already checked that there are at least four bytes and that libjpeg accepted
    // them, so skipping the two-byte SOI is in range.
    std::size_t at = 2; // after SOI
    // A segment needs its 0xFF, a marker byte and a two-byte length. A byte other than 0xFF, or
    // too few bytes left, ends the walk with 0.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const int marker = bytes[at + 1];
        // Takes the SOF0 to SOF15 range, leaving out 0xC4 (DHT), 0xC8 (JPG) and 0xCC (DAC), which
        // share the range but are not frame headers.
        const bool isFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            return marker;
        }
        // SOS is followed by entropy-coded data that this walk cannot step over, so reaching it
        // first means no frame header was found.
        if (marker == 0xDA) {
            return 0;
        }
        // The big-endian length counts its own two bytes but not the marker. For example, a
        // segment of length 0x0010 moves at on by 2 + 16 = 18 bytes.
        at += 2 + ((std::size_t{bytes[at + 2]} << 8) | bytes[at + 3]);
    }
    return 0;
}

// Only trivially destructible locals, so leaving by longjmp is safe.
bool decode(const std::vector<unsigned char>& bytes, JpegErrorManager& errors, DecodedJpeg& out) {
    jpeg_decompress_struct info{};
    info.err = UseJpegErrors(errors);
    // A nonzero return means a longjmp came back to errors.Jump during a libjpeg call. The struct
    // is then destroyed and failure is reported.
    if (setjmp(errors.Jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    out.width = static_cast<int>(info.image_width);
    out.height = static_cast<int>(info.image_height);
    out.components = info.num_components;
    out.precision = info.data_precision;
    out.progressive = info.progressive_mode != 0;
    out.arithmetic = info.arith_code != 0;
    for (int c = 0; c < info.num_components; ++c) {
        out.sampling.push_back({info.comp_info[c].h_samp_factor, info.comp_info[c].v_samp_factor});
    }
    // Asking for RGB output makes libjpeg convert the file's components, so rgb always holds three
    // bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // For example, 620 × 310 gives 576600 bytes.
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its own row of the buffer.
        JSAMPROW row = out.rgb.data() + std::size_t{info.output_scanline} * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::optional<DecodedJpeg> readJpegFile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    // Stopping at end of file is the normal end of reading; a stream that stopped any other way
    // means the file could not be read.
    if (!file.good() && !file.eof()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    if (bytes.size() < 4) {
        *error = "no JPEG data in " + path;
        return std::nullopt;
    }
    JpegErrorManager errors{};
    DecodedJpeg decoded;
    if (!decode(bytes, errors, decoded)) {
        *error = errors.Message;
        return std::nullopt;
    }
    // The marker scan runs only on bytes that libjpeg has already decoded without error.
    decoded.frameMarker = findFrameMarker(bytes);
    return decoded;
}

} // namespace tracemap::tests
