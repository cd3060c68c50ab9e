#include "vcl/Graphics.h"

#include "vcl/JpegErrors.h"

#include <QPainter>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

QColor ToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// --- TJPEGImage ---

namespace {

// Pixels of a decoded picture, 3 bytes a pixel, rows without padding.
struct Decoded {
    unsigned char* pixels = nullptr;
    unsigned width = 0;
    unsigned height = 0;
};

// libjpeg reports errors by a long jump, so this routine holds no object with a
// destructor: what it allocates lives in *out, which the caller frees.
bool DecodeJpeg(const unsigned char* data, unsigned long size, Decoded* out,
                JpegErrorManager* error) {
    jpeg_decompress_struct info;
    info.err = UseJpegErrors(*error);
    if (setjmp(error->Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = info.output_width;
    out->height = info.output_height;
    out->pixels =
        static_cast<unsigned char*>(std::malloc(std::size_t{out->width} * out->height * 3));
    if (!out->pixels) {
        jpeg_destroy_decompress(&info);
        std::snprintf(error->Message, sizeof error->Message, "kein Speicher");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->pixels + std::size_t{info.output_scanline} * out->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

void TJPEGImage::LoadFromData(const std::string& data) {
    Decoded decoded;
    JpegErrorManager error{};
    const bool ok = DecodeJpeg(reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<unsigned long>(data.size()), &decoded, &error);
    if (!ok) {
        std::free(decoded.pixels);
        throw EInvalidGraphic(std::string("JPEG-Bild fehlerhaft: ") + error.Message);
    }
    const int width = static_cast<int>(decoded.width);
    const int height = static_cast<int>(decoded.height);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), decoded.pixels + std::size_t(y) * decoded.width * 3,
                    decoded.width * 3);
    std::free(decoded.pixels);
    image_ = image;
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EInvalidGraphic("Bilddatei " + fileName + " kann nicht geöffnet werden");
    LoadFromData(std::string(std::istreambuf_iterator<char>(in), {}));
}

// --- TCanvas ---

void TCanvas::SetBrushColor(TColor color) {
    brushColor_ = color;
    brushStyle_ = bsSolid;
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    {
        QPainter painter(layer_);
        QPen pen(ToQColor(penColor_), penWidth_);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPoint(penPos_.X, penPos_.Y), QPoint(x, y));
    }
    penPos_ = {x, y};
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    {
        QPainter painter(layer_);
        painter.setPen(QPen(ToQColor(penColor_), penWidth_));
        if (brushStyle_ == bsSolid)
            painter.setBrush(ToQColor(brushColor_));
        else
            painter.setBrush(Qt::NoBrush);
        // The box's right and bottom edges lie outside the figure.
        painter.drawEllipse(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
    }
    Changed();
}

void TCanvas::Changed() {
    if (OnChange)
        OnChange();
}
