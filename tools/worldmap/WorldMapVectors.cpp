/*
 * Projects land polygons and border lines from degrees into drawing-space vector layers, and
 * serialises a whole vector map into the byte layout the header describes. landAreas and lineLayer
 * each build one VectorLayer, turning every kept ring or line piece into a run through projected
 * and toDrawingSpace. encodeVectorMap then walks map, layer, shape and run in order, writing each
 * count before its items through LittleEndianWriter.
 */
#include "WorldMapVectors.h"

#include "WorldMapRaster.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tracemap::tools {
namespace {

constexpr quint32 formatVersion = 1;

// Holds a reference to the caller's array and only appends to it, so that array must outlive the
// writer.
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(QByteArray& out) : out_(out) {}

    void bytes(const char* data, qsizetype size) { out_.append(data, size); }
    void u8(quint8 value) { out_.append(static_cast<char>(value)); }
    void u32(quint32 value) {
        const quint32 stored = qToLittleEndian(value);
        out_.append(reinterpret_cast<const char*>(&stored), sizeof stored);
    }
    // Writes the float's bit pattern through u32, so floats get the same little-endian byte order
    // as integers.
    void f32(float value) { u32(std::bit_cast<quint32>(value)); }
    // Throws before writing anything for an oversized count; bytes already appended stay in the
    // array, but the exception leaves encodeVectorMap without returning them.
    void count(std::size_t value) {
        if (value > std::numeric_limits<quint32>::max()) {
            throw std::length_error("count does not fit 32 bits");
        }
        u32(static_cast<quint32>(value));
    }
    void point(QPointF point) {
        f32(static_cast<float>(point.x()));
        f32(static_cast<float>(point.y()));
    }

private:
    QByteArray& out_;
};

// Keeps the ring's point order and count; only the coordinates change.
VectorRun projected(const Ring& ring, QSizeF size) {
    VectorRun run;
    run.reserve(ring.size());
    for (const QPointF& position : ring) {
        run.push_back(toDrawingSpace(position, size));
    }
    return run;
}

} // namespace

// Example at 620 × 310: (0°, 0°) maps to (310, 155), and (-180°, 90°) maps to (0, 0).
QPointF toDrawingSpace(QPointF position, QSizeF size) {
    return {(position.x() + 180.0) * size.width() / 360.0,
            (90.0 - position.y()) * size.height() / 180.0};
}

VectorLayer landAreas(const std::vector<Polygon>& land, QSizeF size, const QColor& colour,
                      float leastZoom) {
    VectorLayer layer{VectorLayerKind::Areas, colour, leastZoom, {}};
    for (const Polygon& polygon : land) {
        VectorShape shape;
        for (Ring& ring : placedRings(polygon)) {
            if (ring.empty()) {
                continue;
            }
            // A ring whose longitudes run from 181 to 200 has its west point at 181 > 180, so it
            // is skipped.
            const auto [west, east] = std::minmax_element(
                ring.begin(), ring.end(),
                [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
            if (east->x() < -180.0 || west->x() > 180.0) {
                continue;
            }
            // Runs of an area close by themselves.
            if (ring.size() > 1 && ring.back() == ring.front()) {
                // Example: five points whose last equals the first leave four.
                ring.pop_back();
            }
            shape.push_back(projected(ring, size));
        }
        // A polygon whose rings were all skipped adds no shape.
        if (!shape.empty()) {
            layer.shapes.push_back(std::move(shape));
        }
    }
    return layer;
}

VectorLayer lineLayer(const std::vector<Line>& lines, QSizeF size, const QColor& colour,
                      float leastZoom) {
    VectorLayer layer{VectorLayerKind::Lines, colour, leastZoom, {}};
    for (const Line& line : lines) {
        VectorShape shape;
        Ring part;
        // Drops a piece with fewer than two points, and empties part in every case so the next
        // piece starts fresh.
        const auto finishPart = [&] {
            if (part.size() >= 2) {
                shape.push_back(projected(part, size));
            }
            part.clear();
        };
        for (const QPointF& position : line) {
            // Example: going from x 179 to x -179 is a 358° jump, so the piece ends at 179 and
            // -179 starts the next one.
            if (!part.empty() && std::abs(position.x() - part.back().x()) > 180.0) {
                finishPart();
            }
            part.push_back(position);
        }
        // The last piece of each line has no jump after it, so it is flushed here.
        finishPart();
        if (!shape.empty()) {
            layer.shapes.push_back(std::move(shape));
        }
    }
    return layer;
}

QByteArray encodeVectorMap(const VectorMap& map) {
    QByteArray out;
    LittleEndianWriter writer(out);
    writer.bytes("TMVP", 4);
    writer.u32(formatVersion);
    writer.f32(static_cast<float>(map.size.width()));
    writer.f32(static_cast<float>(map.size.height()));
    // rgb() is 0xAARRGGBB; the mask clears alpha to give 0x00RRGGBB.
    writer.u32(map.background.rgb() & 0xFFFFFFU);
    writer.count(map.layers.size());
    for (const VectorLayer& layer : map.layers) {
        writer.u8(static_cast<quint8>(layer.kind));
        writer.u8(static_cast<quint8>(layer.colour.red()));
        writer.u8(static_cast<quint8>(layer.colour.green()));
        writer.u8(static_cast<quint8>(layer.colour.blue()));
        writer.f32(layer.leastZoom);
        writer.count(layer.shapes.size());
        for (const VectorShape& shape : layer.shapes) {
            writer.count(shape.size());
            for (const VectorRun& run : shape) {
                writer.count(run.size());
                for (const QPointF& point : run) {
                    writer.point(point);
                }
            }
        }
    }
    return out;
}

} // namespace tracemap::tools
