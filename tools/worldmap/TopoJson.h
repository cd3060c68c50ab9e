// Decoding of TopoJSON topologies into plain polygons and lines in geographic coordinates.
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

// An open line; x is the longitude, y the latitude, both in degrees.
using Line = std::vector<QPointF>;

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

// Reads the named object of a TopoJSON topology and returns its interior mesh: every arc
// used by two different geometries of the object, such as the land borders between the
// countries of a countries object, and no arc that only one geometry uses (coastlines).
// Geometry collections are searched recursively; each of their members with arcs counts
// as a geometry of its own. The arcs come decoded as above, each once, in the direction
// and the order in which the topology stores them.
// Throws TopoJsonError on malformed input.
std::vector<Line> decodeTopoJsonInteriorMesh(const QByteArray& json, const QString& objectName);

} // namespace tracemap::tools
