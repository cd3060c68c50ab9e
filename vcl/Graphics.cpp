#include "vcl/Graphics.h"

#include "jpeg/JpegErrors.h"

#include <QPainter>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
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
    unsigned char* Pixels = nullptr;
    unsigned Width = 0;
    unsigned Height = 0;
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
    out->Width = info.output_width;
    out->Height = info.output_height;
    out->Pixels =
        static_cast<unsigned char*>(std::malloc(std::size_t{out->Width} * out->Height * 3));
    if (!out->Pixels) {
        jpeg_destroy_decompress(&info);
        std::snprintf(error->Message, sizeof error->Message, "kein Speicher");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->Pixels + std::size_t{info.output_scanline} * out->Width * 3;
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
        std::free(decoded.Pixels);
        throw EInvalidGraphic(std::string("JPEG-Bild fehlerhaft: ") + error.Message);
    }
    const int width = static_cast<int>(decoded.Width);
    const int height = static_cast<int>(decoded.Height);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), decoded.Pixels + std::size_t(y) * decoded.Width * 3,
                    decoded.Width * 3);
    std::free(decoded.Pixels);
    image_ = image;
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EInvalidGraphic("Bilddatei " + fileName + " kann nicht geöffnet werden");
    LoadFromData(std::string(std::istreambuf_iterator<char>(in), {}));
}

// --- TCanvas ---

namespace {

__extension__ typedef __int128 Wide;

// num / den (den > 0) rounded to the nearest whole number, a half going down.
long long RoundHalfDown(Wide num, long long den) {
    const Wide a = 2 * num - den;
    const Wide b = 2 * Wide{den};
    return static_cast<long long>(a >= 0 ? (a + b - 1) / b : -((-a) / b));
}

// The box from (x1, y1) to (x2, y2), both included, held within a range where every
// visible pixel lies and no width overflows.
QRect Box(long long x1, long long y1, long long x2, long long y2) {
    const auto hold = [](long long v) {
        constexpr long long limit = 1 << 29;
        return static_cast<int>(std::max(-limit, std::min(v, limit)));
    };
    return QRect(QPoint(hold(std::min(x1, x2)), hold(std::min(y1, y2))),
                 QPoint(hold(std::max(x1, x2)), hold(std::max(y1, y2))));
}

// Cuts the segment from *a to *b down to its part inside the rectangle; false when no part
// of it lies inside.
bool ClipSegment(QPointF* a, QPointF* b, const QRectF& area) {
    const QPointF start = *a;
    const QPointF delta = *b - start;
    const double p[4] = {-delta.x(), delta.x(), -delta.y(), delta.y()};
    const double q[4] = {start.x() - area.left(), area.right() - start.x(), start.y() - area.top(),
                         area.bottom() - start.y()};
    double enter = 0;
    double leave = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (enter > leave)
        return false;
    *a = start + delta * enter;
    *b = start + delta * leave;
    return true;
}

} // namespace

void TCanvas::SetBrushColor(TColor color) {
    brushColor_ = color;
    brushStyle_ = bsSolid;
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    const TPoint to{x, y};
    penPos_ = to;
    if (from.X == to.X && from.Y == to.Y)
        return;
    const int margin = penWidth_;
    QRect clip;
    QPainter* painter = target_->BeginDraw(Box(std::int64_t{std::min(from.X, to.X)} - margin,
                                               std::int64_t{std::min(from.Y, to.Y)} - margin,
                                               std::int64_t{std::max(from.X, to.X)} + margin,
                                               std::int64_t{std::max(from.Y, to.Y)} + margin),
                                           &clip);
    if (!painter)
        return;
    DrawLine(*painter, clip, from, to);
    target_->EndDraw();
}

void TCanvas::DrawLine(QPainter& painter, const QRect& clip, TPoint from, TPoint to) {
    const QColor color = ToQColor(penColor_);
    if (penWidth_ > 1) {
        // A wide pen is a stroke with round ends centred on the pixels.
        painter.setPen(QPen(color, penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(to.X + 0.5, to.Y + 0.5));
        return;
    }
    if (painter.device()->devicePixelRatioF() != 1) {
        // A screen with more device pixels than pixels: the line at the screen's own
        // resolution, a pixel wide, from point to point, where the ellipse of a box
        // (x - r, y - r) - (x + r, y + r) has its centre; cut to the clip first, so that far
        // points stay within the painter's range.
        QPointF a(from.X, from.Y);
        QPointF b(to.X, to.Y);
        if (!ClipSegment(&a, &b, QRectF(clip).adjusted(-2, -2, 2, 2)))
            return;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(a, b);
        return;
    }
    // One pixel per step along the longer axis, from the first pixel up to but not
    // including the last; only the steps inside the clip are walked.
    const long long dx = std::int64_t{to.X} - from.X;
    const long long dy = std::int64_t{to.Y} - from.Y;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const long long steps = alongX ? std::llabs(dx) : std::llabs(dy);
    const long long major0 = alongX ? from.X : from.Y;
    const long long minor0 = alongX ? from.Y : from.X;
    const long long direction = (alongX ? dx : dy) > 0 ? 1 : -1;
    const long long minorDelta = alongX ? dy : dx;
    const long long majorLow = alongX ? clip.left() : clip.top();
    const long long majorHigh = alongX ? clip.right() : clip.bottom();
    const long long minorLow = alongX ? clip.top() : clip.left();
    const long long minorHigh = alongX ? clip.bottom() : clip.right();
    long long first = direction > 0 ? majorLow - major0 : major0 - majorHigh;
    long long last = direction > 0 ? majorHigh - major0 : major0 - majorLow;
    first = std::max(first, 0LL);
    last = std::min(last, steps - 1);
    pixels_.clear();
    for (long long k = first; k <= last; ++k) {
        const long long minor = minor0 + RoundHalfDown(Wide{k} * minorDelta, steps);
        if (minor < minorLow || minor > minorHigh)
            continue;
        const long long major = major0 + direction * k;
        pixels_.push_back(alongX ? QPoint(static_cast<int>(major), static_cast<int>(minor))
                                 : QPoint(static_cast<int>(minor), static_cast<int>(major)));
    }
    if (pixels_.empty())
        return;
    painter.setPen(QPen(color, 1));
    painter.drawPoints(pixels_.data(), static_cast<int>(pixels_.size()));
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    const long long width = std::llabs(std::int64_t{x2} - x1);
    const long long height = std::llabs(std::int64_t{y2} - y1);
    if (width < 2 || height < 2)
        return;
    const int margin = penWidth_ / 2; // a wide outline reaches out of the box
    const long long outerLeft = std::int64_t{left} - margin;
    const long long outerTop = std::int64_t{top} - margin;
    QRect clip;
    QPainter* painter =
        target_->BeginDraw(Box(outerLeft, outerTop, outerLeft + width - 1 + 2 * margin,
                               outerTop + height - 1 + 2 * margin),
                           &clip);
    if (!painter)
        return;
    painter->setPen(QPen(ToQColor(penColor_), penWidth_));
    if (brushStyle_ == bsSolid)
        painter->setBrush(ToQColor(brushColor_));
    else
        painter->setBrush(Qt::NoBrush);
    // The outline runs through the centres of the box's outer pixels, so the figure fills
    // the box but for its right column and bottom row.
    painter->drawEllipse(QRectF(left + 0.5, top + 0.5, static_cast<double>(width - 1),
                                static_cast<double>(height - 1)));
    target_->EndDraw();
}
