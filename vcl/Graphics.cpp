#include "vcl/Graphics.h"

#include "jpeg/JpegErrors.h"
#include "vcl/Thinning.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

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

int TView::Pixel(double v) {
    constexpr double limit = std::numeric_limits<int>::max();
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(v, -limit, limit)));
}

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

// The pixel box around two surface points, widened by margin, held within range.
QRect Around(QPointF a, QPointF b, int margin) {
    const auto hold = [](double v) {
        constexpr double limit = 1 << 29;
        return static_cast<long long>(std::isnan(v) ? 0 : std::clamp(v, -limit, limit));
    };
    return Box(hold(std::floor(std::min(a.x(), b.x()))) - margin,
               hold(std::floor(std::min(a.y(), b.y()))) - margin,
               hold(std::ceil(std::max(a.x(), b.x()))) + margin,
               hold(std::ceil(std::max(a.y(), b.y()))) + margin);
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

TPoint TCanvas::PenPos() const {
    return {TView::Pixel(penPos_.X), TView::Pixel(penPos_.Y)};
}

void TCanvas::MoveTo(double x, double y) {
    penPos_ = {x, y};
}

void TCanvas::LineTo(double x, double y) {
    const TPointF fromPoint = penPos_;
    penPos_ = {x, y};
    const TView view = target_->View();
    if (!view.Whole()) {
        const QPointF from = view.Shown(fromPoint.X, fromPoint.Y);
        const QPointF to = view.Shown(x, y);
        if (from == to)
            return;
        QRect clip;
        QPainter* painter = target_->BeginDraw(Around(from, to, penWidth_), &clip);
        if (!painter)
            return;
        DrawShownLine(*painter, clip, from, to);
        target_->EndDraw();
        return;
    }
    const TPoint from{TView::Pixel(fromPoint.X), TView::Pixel(fromPoint.Y)};
    const TPoint to{TView::Pixel(x), TView::Pixel(y)};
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
        DrawShownLine(painter, clip, QPointF(from.X, from.Y), QPointF(to.X, to.Y));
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

void TCanvas::DrawShownLine(QPainter& painter, const QRect& clip, QPointF from, QPointF to) {
    const QColor color = ToQColor(penColor_);
    if (penWidth_ > 1) {
        if (!ClipSegment(&from, &to,
                         QRectF(clip).adjusted(-penWidth_, -penWidth_, penWidth_, penWidth_)))
            return;
        painter.setPen(QPen(color, penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(from, to);
        return;
    }
    // A pixel wide at the screen's own resolution, from point to point, where the ellipse
    // of a box (x - r, y - r) - (x + r, y + r) has its centre; cut to the clip first, so that
    // far points stay within the painter's range.
    if (!ClipSegment(&from, &to, QRectF(clip).adjusted(-2, -2, 2, 2)))
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(from, to);
}

void TCanvas::EllipseAt(double x, double y, int radius) {
    const TView view = target_->View();
    if (!view.Whole()) {
        DrawShownEllipse(view.Shown(x, y), 2LL * radius, 2LL * radius);
        return;
    }
    // Held where the box's corners stay within range.
    const auto corner = [radius](double v, int sign) {
        const long long pixel = TView::Pixel(v);
        const long long limit = std::numeric_limits<int>::max();
        return static_cast<int>(std::clamp(pixel + sign * radius, -limit, limit));
    };
    Ellipse(corner(x, -1), corner(y, -1), corner(x, 1), corner(y, 1));
}

void TCanvas::DrawShownEllipse(QPointF centre, long long width, long long height) {
    if (width < 2 || height < 2)
        return;
    const int margin = penWidth_ / 2 + 1;
    const QPointF reach((width + 1) / 2.0 + margin, (height + 1) / 2.0 + margin);
    QRect clip;
    QPainter* painter = target_->BeginDraw(Around(centre - reach, centre + reach, 0), &clip);
    if (!painter)
        return;
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(ToQColor(penColor_), penWidth_));
    if (brushStyle_ == bsSolid)
        painter->setBrush(ToQColor(brushColor_));
    else
        painter->setBrush(Qt::NoBrush);
    // As in the whole view: the outline through the centres of the box's outer pixels.
    const double w = static_cast<double>(width - 1);
    const double h = static_cast<double>(height - 1);
    painter->drawEllipse(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h));
    target_->EndDraw();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    const long long width = std::llabs(std::int64_t{x2} - x1);
    const long long height = std::llabs(std::int64_t{y2} - y1);
    const TView view = target_->View();
    if (!view.Whole()) {
        DrawShownEllipse(view.Shown((double(x1) + x2) / 2, (double(y1) + y2) / 2), width, height);
        return;
    }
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

// --- TVectorPicture ---

namespace {

// Reads the little-endian numbers of a vector picture, refusing to read past its end.
class PictureReader {
public:
    explicit PictureReader(const std::string& data) : data_(data) {}

    std::uint32_t Number() {
        const unsigned char* bytes = Take(4);
        return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    }
    float Real() {
        const std::uint32_t bits = Number();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            throw EInvalidGraphic("Vektorbild fehlerhaft: Zahl ist keine endliche Zahl");
        return value;
    }
    unsigned char Byte() { return *Take(1); }
    // A count of items of at least itemSize bytes each, no more than the data can hold;
    // beyond limit, refused as tooMany says.
    std::size_t Count(std::size_t itemSize, std::size_t limit = SIZE_MAX,
                      const std::string& tooMany = {}) {
        const std::size_t count = Number();
        if (count > limit)
            throw EInvalidGraphic("Vektorbild fehlerhaft: " + tooMany);
        if (count > (data_.size() - offset_) / itemSize)
            throw EInvalidGraphic("Vektorbild fehlerhaft: Anzahl über das Ende hinaus");
        return count;
    }
    bool AtEnd() const { return offset_ == data_.size(); }

private:
    const unsigned char* Take(std::size_t size) {
        if (data_.size() - offset_ < size)
            throw EInvalidGraphic("Vektorbild fehlerhaft: Daten enden vorzeitig");
        const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data()) + offset_;
        offset_ += size;
        return bytes;
    }

    const std::string& data_;
    std::size_t offset_ = 0;
};

QColor ColourOf(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Adds a run of points to the path: a closed ring, or an open line.
template <class Point>
void AddRun(QPainterPath& path, const Point* points, std::size_t count, bool closed) {
    path.moveTo(points[0].X, points[0].Y);
    for (std::size_t k = 1; k < count; ++k)
        path.lineTo(points[k].X, points[k].Y);
    if (closed)
        path.closeSubpath();
}

// Adds the parts of an open line that may reach into the rectangle: each stretch of
// segments whose boxes meet it.
template <class Point>
void AddLineWithin(QPainterPath& path, const Point* points, std::size_t count, const QRectF& area) {
    bool open = false;
    for (std::size_t k = 1; k < count; ++k) {
        const Point& a = points[k - 1];
        const Point& b = points[k];
        const bool meets = std::max(a.X, b.X) >= area.left() &&
                           std::min(a.X, b.X) <= area.right() && std::max(a.Y, b.Y) >= area.top() &&
                           std::min(a.Y, b.Y) <= area.bottom();
        if (!meets) {
            open = false;
            continue;
        }
        if (!open)
            path.moveTo(a.X, a.Y);
        path.lineTo(b.X, b.Y);
        open = true;
    }
}

// Adds a closed ring cut to the rectangle (Sutherland-Hodgman, one side after the other).
// What the cut leaves along the rectangle's sides lies outside what is shown.
template <class Point>
void AddRingWithin(QPainterPath& path, const Point* points, std::size_t count, const QRectF& area,
                   std::vector<QPointF> (&work)[2]) {
    std::vector<QPointF>& ring = work[0];
    std::vector<QPointF>& next = work[1];
    ring.clear();
    for (std::size_t k = 0; k < count; ++k)
        ring.emplace_back(points[k].X, points[k].Y);
    // Each side: which coordinate, its value, and whether the inside lies above it.
    const struct {
        bool alongX;
        double at;
        bool above;
    } sides[4] = {{true, area.left(), true},
                  {true, area.right(), false},
                  {false, area.top(), true},
                  {false, area.bottom(), false}};
    for (const auto& side : sides) {
        next.clear();
        const auto value = [&](const QPointF& p) { return side.alongX ? p.x() : p.y(); };
        const auto in = [&](const QPointF& p) {
            return side.above ? value(p) >= side.at : value(p) <= side.at;
        };
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const QPointF& from = ring[k == 0 ? ring.size() - 1 : k - 1];
            const QPointF& to = ring[k];
            if (in(to) != in(from)) {
                const double t = (side.at - value(from)) / (value(to) - value(from));
                next.push_back(from + (to - from) * t);
            }
            if (in(to))
                next.push_back(to);
        }
        ring.swap(next);
        if (ring.size() < 3)
            return;
    }
    path.moveTo(ring[0]);
    for (std::size_t k = 1; k < ring.size(); ++k)
        path.lineTo(ring[k]);
    path.closeSubpath();
}

} // namespace

// The format: "TMVP", version 1, the drawing's width and height, the background colour
// (0x00RRGGBB), then the layers. A layer: its kind (0 areas, 1 lines), red, green and blue,
// the least zoom at which it shows, and its shapes; a shape: its runs of points; a run: its
// point count and the points (x, y). Counts and colours are 32-bit, coordinates 32-bit
// floats, all little-endian.
void TVectorPicture::LoadFromData(const std::string& data) {
    PictureReader in(data);
    if (data.compare(0, 4, "TMVP") != 0)
        throw EInvalidGraphic("Vektorbild fehlerhaft: keine Vektorbilddatei");
    in.Number();
    if (in.Number() != 1)
        throw EInvalidGraphic("Vektorbild fehlerhaft: unbekannte Version");
    const double width = in.Real();
    const double height = in.Real();
    if (!(width > 0 && height > 0))
        throw EInvalidGraphic("Vektorbild fehlerhaft: Größe ohne Fläche");
    const QColor background = ColourOf(in.Number());
    std::vector<Layer> layers(in.Count(12));
    std::vector<Point> run;
    for (Layer& layer : layers) {
        const unsigned char kind = in.Byte();
        if (kind > 1)
            throw EInvalidGraphic("Vektorbild fehlerhaft: unbekannte Ebenenart");
        layer.Lines = kind == 1;
        const unsigned char r = in.Byte();
        const unsigned char g = in.Byte();
        const unsigned char b = in.Byte();
        layer.Colour = QColor(r, g, b);
        layer.LeastZoom = in.Real();
        layer.Shapes.resize(in.Count(4));
        for (Shape& shape : layer.Shapes) {
            shape.RunCount = static_cast<std::uint32_t>(in.Count(4));
            shape.FirstRun = static_cast<std::uint32_t>(layer.Levels[0].Runs.size());
            double left = std::numeric_limits<double>::max();
            double top = left;
            double right = -left;
            double bottom = -left;
            for (std::uint32_t i = 0; i < shape.RunCount; ++i) {
                run.resize(in.Count(8, MaxRunPoints,
                                    "eine Linie mit mehr als " + std::to_string(MaxRunPoints) +
                                        " Punkten"));
                for (Point& point : run) {
                    point.X = in.Real();
                    point.Y = in.Real();
                    left = std::min(left, double(point.X));
                    right = std::max(right, double(point.X));
                    top = std::min(top, double(point.Y));
                    bottom = std::max(bottom, double(point.Y));
                }
                for (int detail = 0; detail < 3; ++detail) {
                    Level& level = layer.Levels[detail];
                    const std::size_t first = level.Points.size();
                    ThinRun(run.data(), run.size(), Tolerances[detail], level.Points);
                    if (level.Points.size() > std::numeric_limits<std::uint32_t>::max())
                        throw EInvalidGraphic("Vektorbild fehlerhaft: zu viele Punkte");
                    level.Runs.push_back({static_cast<std::uint32_t>(first),
                                          static_cast<std::uint32_t>(level.Points.size() - first)});
                }
            }
            // A little wider, so that a straight line's box is never empty.
            shape.Bounds = left <= right ? QRectF(QPointF(left, top), QPointF(right, bottom))
                                               .adjusted(-0.01, -0.01, 0.01, 0.01)
                                         : QRectF();
        }
        for (Level& level : layer.Levels) {
            level.Runs.shrink_to_fit();
            level.Points.shrink_to_fit();
        }
    }
    if (!in.AtEnd())
        throw EInvalidGraphic("Vektorbild fehlerhaft: Daten nach dem Ende");
    width_ = width;
    height_ = height;
    background_ = background;
    layers_ = std::move(layers);
}

void TVectorPicture::Draw(QPainter& painter, const TView& view, const QRect& area) const {
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, background_);
    // What of the drawing the area shows, a pixel wider each way for the soft edges.
    const QPointF topLeft = view.DrawingPoint(area.left() - 1, area.top() - 1);
    const QPointF bottomRight = view.DrawingPoint(area.right() + 2, area.bottom() + 2);
    const QRectF shown(topLeft, bottomRight);
    // The coarsest level whose points stay within a third of a device pixel.
    const double devicePixels = view.Scale * painter.device()->devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(QTransform(view.Scale, 0, 0, view.Scale, -view.OriginX * view.Scale,
                                    -view.OriginY * view.Scale),
                         true);
    QPainterPath path;
    std::vector<QPointF> clipped[2];
    for (const Layer& layer : layers_) {
        if (view.Scale < layer.LeastZoom)
            continue;
        int detail = 0;
        for (int level = 1; level < 3; ++level)
            if (Tolerances[level] * devicePixels <= 1.0 / 3)
                detail = level;
        const Level& level = layer.Levels[detail];
        if (layer.Lines) {
            QPen pen(layer.Colour, 1);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer.Colour);
        }
        for (const Shape& shape : layer.Shapes) {
            if (!shape.Bounds.intersects(shown))
                continue;
            // A shape that reaches beyond the view is cut to it first: zoomed far in, a
            // continent's outline has thousands of points, and only a few lie in the view.
            const bool inside = shown.contains(shape.Bounds);
            path.clear();
            path.setFillRule(Qt::OddEvenFill);
            for (std::uint32_t i = 0; i < shape.RunCount; ++i) {
                const Run& run = level.Runs[shape.FirstRun + i];
                if (run.Count < (layer.Lines ? 2u : 3u))
                    continue;
                const Point* points = level.Points.data() + run.First;
                if (inside)
                    AddRun(path, points, run.Count, !layer.Lines);
                else if (layer.Lines)
                    AddLineWithin(path, points, run.Count, shown);
                else
                    AddRingWithin(path, points, run.Count, shown, clipped);
            }
            if (!path.isEmpty())
                painter.drawPath(path);
        }
    }
    painter.restore();
}
