// Vector copy of the world map, for views zoomed in further than the picture allows.
//
// File layout (integers unsigned little-endian, floats IEEE single precision little-endian):
//
//   "TMVP", u32 version 1, f32 width, f32 height, u32 background 0x00RRGGBB, u32 layer count,
//   then per layer: u8 kind (0 filled areas, 1 lines), u8 r, u8 g, u8 b, f32 least zoom,
//   u32 shape count; per shape: u32 run count; per run: u32 point count, then f32 x, f32 y
//   per point.
//
// Each shape of an area layer is filled on its own with the odd-even rule; its runs are
// closed rings whose first point is not repeated at the end. Each run of a line layer is an
// open polyline. Coordinates lie in the drawing space of the given width and height, with the
// projection of the picture: x = (longitude + 180) × width / 360, y = (90 − latitude) ×
// height / 180.
#pragma once

#include "TopoJson.h"

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <vector>

namespace tracemap::tools {

// Points in drawing coordinates.
using VectorRun = std::vector<QPointF>;
using VectorShape = std::vector<VectorRun>;

enum class VectorLayerKind : std::uint8_t { Areas = 0, Lines = 1 };

struct VectorLayer {
    VectorLayerKind kind = VectorLayerKind::Areas;
    QColor colour;
    float leastZoom = 1.0F; // the layer shows from this zoom on; 1 is always
    std::vector<VectorShape> shapes;
};

struct VectorMap {
    QSizeF size;
    QColor background;
    std::vector<VectorLayer> layers;
};

// Longitude and latitude in degrees to the drawing space of the given size.
QPointF toDrawingSpace(QPointF position, QSizeF size);

// One shape per polygon, of the rings the picture fills for it (placedRings) that reach
// into -180…180; the others lie wholly beside the map.
VectorLayer landAreas(const std::vector<Polygon>& land, QSizeF size, const QColor& colour,
                      float leastZoom);

// One shape per line, split into runs where consecutive points lie more than 180° of
// longitude apart (the line goes round the back of the map there). Runs of fewer than two
// points are left out, and so are shapes left without runs.
VectorLayer lineLayer(const std::vector<Line>& lines, QSizeF size, const QColor& colour,
                      float leastZoom);

// The file's bytes; the same map always gives the same bytes.
// Throws std::length_error when a count does not fit 32 bits.
QByteArray encodeVectorMap(const VectorMap& map);

} // namespace tracemap::tools
