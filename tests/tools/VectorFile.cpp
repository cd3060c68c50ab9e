/*
 * Parses the TMVP vector map format independently, with a little-endian, single-precision
 * QDataStream reader, and paints one area layer of it into an image. readVectorFile checks the
 * magic and reads a header. It then reads nested counts: layers, shapes per layer, runs per shape
 * and points per run. Reader::count checks each count against the bytes still unread before any
 * loop uses it. Finally the stream must have ended cleanly with nothing left over. paintAreas
 * scales drawing coordinates to the requested pixel size and fills each shape as one odd-even
 * path.
 */
#include "VectorFile.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace tracemap::tests {
namespace {

class Reader {
public:
    // The stream reads the member copy, so bytes_ must be declared, and therefore constructed,
    // before stream_. Floats are read as 4-byte singles.
    explicit Reader(QByteArray bytes) : bytes_(std::move(bytes)), stream_(bytes_) {
        stream_.setByteOrder(QDataStream::LittleEndian);
        stream_.setFloatingPointPrecision(QDataStream::SinglePrecision);
    }

    std::uint32_t u32() {
        quint32 value = 0;
        stream_ >> value;
        return value;
    }
    int u8() {
        quint8 value = 0;
        stream_ >> value;
        return value;
    }
    float f32() {
        float value = 0.0F;
        stream_ >> value;
        return value;
    }
    // A count of items of at least itemSize bytes each, checked against what is left.
    bool count(std::size_t itemSize, std::uint32_t* count) {
        *count = u32();
        // Multiplying by the smallest size an item can have rejects counts that cannot fit in the
        // rest of the data before any loop or reserve uses them. For example, with 20 bytes left,
        // three points need 24 bytes, so the check fails.
        return ok() && static_cast<std::size_t>(*count) * itemSize <= remaining();
    }
    bool ok() const { return stream_.status() == QDataStream::Ok; }
    std::size_t remaining() const {
        // Uses the position of the stream's buffer device within the bytes the Reader was given.
        return static_cast<std::size_t>(bytes_.size() - stream_.device()->pos());
    }

private:
    const QByteArray bytes_;
    QDataStream stream_;
};

} // namespace

std::optional<VectorFile> readVectorFile(const QByteArray& bytes, std::string* error) {
    const auto failed = [error](const char* why) {
        *error = why;
        return std::nullopt;
    };
    // The four magic bytes come first; anything else is rejected before any field is read.
    if (!bytes.startsWith("TMVP")) {
        return failed("no TMVP magic");
    }
    // mid(4) drops the magic, so the reader starts at the version field.
    Reader reader(bytes.mid(4));
    VectorFile file;
    file.version = reader.u32();
    file.width = reader.f32();
    file.height = reader.f32();
    file.background = reader.u32();
    std::uint32_t layerCount = 0;
    // A layer needs at least 12 bytes: kind, three colour bytes, the least-zoom float and its
    // shape count.
    if (!reader.count(12, &layerCount)) {
        return failed("header cut short or layer count too large");
    }
    for (std::uint32_t l = 0; l < layerCount; ++l) {
        VectorFileLayer layer;
        layer.kind = reader.u8();
        const int r = reader.u8();
        const int g = reader.u8();
        const int b = reader.u8();
        layer.colour = QColor(r, g, b);
        layer.leastZoom = reader.f32();
        std::uint32_t shapeCount = 0;
        // Each shape needs at least its 4-byte run count.
        if (!reader.count(4, &shapeCount)) {
            return failed("layer cut short or shape count too large");
        }
        for (std::uint32_t s = 0; s < shapeCount; ++s) {
            std::uint32_t runCount = 0;
            // Each run needs at least its 4-byte point count.
            if (!reader.count(4, &runCount)) {
                return failed("shape cut short or run count too large");
            }
            std::vector<QPolygonF> shape;
            for (std::uint32_t run = 0; run < runCount; ++run) {
                std::uint32_t pointCount = 0;
                // Each point is two 4-byte floats.
                if (!reader.count(8, &pointCount)) {
                    return failed("run cut short or point count too large");
                }
                QPolygonF points;
                points.reserve(pointCount);
                for (std::uint32_t p = 0; p < pointCount; ++p) {
                    const float x = reader.f32();
                    const float y = reader.f32();
                    points.append(QPointF(x, y));
                }
                shape.push_back(std::move(points));
            }
            layer.shapes.push_back(std::move(shape));
        }
        file.layers.push_back(std::move(layer));
    }
    // Reads inside the loops are not checked one by one. A short read leaves the stream's status
    // non-Ok, and that is caught here, after the loops.
    if (!reader.ok()) {
        return failed("file cut short");
    }
    // Trailing bytes also fail, so the file must be exactly the sum of its parts.
    if (reader.remaining() != 0) {
        return failed("bytes left over after the last layer");
    }
    return file;
}

QImage paintAreas(const VectorFile& file, const VectorFileLayer& layer, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // background is 0x00RRGGBB; fromRgb treats the colour as opaque.
    image.fill(QColor::fromRgb(file.background));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer.colour);
    // Maps drawing units to pixels. For example, a 620-wide drawing painted at 2480 pixels gives a
    // scale of 4 on x.
    painter.scale(size.width() / static_cast<double>(file.width),
                  size.height() / static_cast<double>(file.height));
    for (const auto& shape : layer.shapes) {
        QPainterPath path;
        // With odd-even filling, a run lying inside another run becomes a hole, as a lake does.
        path.setFillRule(Qt::OddEvenFill);
        for (const QPolygonF& run : shape) {
            path.addPolygon(run);
            // Runs do not repeat their closing point, so each subpath is closed back to its first
            // point.
            path.closeSubpath();
        }
        painter.drawPath(path);
    }
    painter.end();
    return image;
}

} // namespace tracemap::tests
