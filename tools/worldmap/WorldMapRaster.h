// Equirectangular rasterisation of land polygons.
#pragma once

#include "TopoJson.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <vector>

namespace tracemap::tools {

struct WorldMapColours {
    QColor sea;
    QColor land;
};

// True when every point of the polygon's outer ring lies south of the latitude.
bool liesWhollySouthOf(const Polygon& polygon, double latitude);

// Returns the ring with longitudes shifted by multiples of 360° so that consecutive
// points differ by at most 180°: a ring that crosses the antimeridian becomes one
// continuous shape reaching beyond ±180. The first point keeps its longitude.
Ring unwrapLongitudes(const Ring& ring);

// The rings of the polygon as the world map draws them, in degrees: each ring unwrapped,
// closed along the pole it surrounds if it goes round one, and then repeated one turn
// west, in place and one turn east (three rings per ring, in that order). Filled together
// with the odd-even rule, they cover every part of the polygon that falls within ±180.
std::vector<Ring> placedRings(const Polygon& polygon);

// Draws the polygons onto a picture of the given size: longitude -180 at the left edge
// to +180 at the right edge, latitude +90 at the top to -90 at the bottom.
// Shapes reaching beyond ±180 reappear at the opposite edge.
QImage renderWorldMap(const std::vector<Polygon>& land, QSize size, const WorldMapColours& colours);

} // namespace tracemap::tools
