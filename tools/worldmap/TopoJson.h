// Decoding of TopoJSON topologies into plain polygons in geographic coordinates.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <stdexcept>
#include <vector>

namespace tracemap::tools {

// One closed ring; x is the longitude, y the latitude, both in degrees.
// The first point is repeated at the end, as in the source data.
using Ring = std::vector<QPointF>;

// The outer ring first, then its holes.
using Polygon = std::vector<Ring>;

class TopoJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the named object of a TopoJSON topology and returns every polygon it holds:
// each Polygon geometry as one polygon, each MultiPolygon as its polygons, geometry
// collections searched recursively. Other geometry types are ignored.
// Quantized topologies (with a "transform") are delta-decoded and scaled; an arc index
// written as ~i (that is -i - 1) stands for arc i traversed backwards.
// Throws TopoJsonError on malformed input.
std::vector<Polygon> decodeTopoJsonPolygons(const QByteArray& json, const QString& objectName);

} // namespace tracemap::tools
