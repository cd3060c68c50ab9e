#include "JpegWriter.h"

#include "jpeg/JpegErrors.h"

#include <csetjmp>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <jpeglib.h>

namespace tracemap::tools {
namespace {

// Holds only trivially destructible state, so leaving it by longjmp is safe.
bool compress(const QImage& rgb, int quality, JpegErrorManager& errors, unsigned char** buffer,
              unsigned long* size) {
    jpeg_compress_struct info{};
    info.err = UseJpegErrors(errors);
    if (setjmp(errors.Jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);

    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, quality, TRUE);
    for (int component = 0; component < info.num_components; ++component) {
        info.comp_info[component].h_samp_factor = 1;
        info.comp_info[component].v_samp_factor = 1;
    }
    info.optimize_coding = TRUE;

    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but does not write to them.
        auto* row = const_cast<JSAMPLE*>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

std::optional<QByteArray> encodeBaselineJpeg(const QImage& image, int quality, QString* error) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    JpegErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool done = compress(rgb, quality, errors, &buffer, &size);
    std::optional<QByteArray> result;
    if (done) {
        result = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    } else if (error != nullptr) {
        *error = QString::fromLocal8Bit(errors.Message);
    }
    std::free(buffer);
    return result;
}

} // namespace tracemap::tools
