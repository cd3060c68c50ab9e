// Test helper: reads the world map's vector file byte by byte, independently of the writer in
// tools/worldmap, and fills its area layers the way a map view would.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPolygonF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tracemap::tests {

struct VectorFileLayer {
    int kind = -1; // 0 filled areas, 1 lines
    QColor colour;
    float leastZoom = 0.0F;
    std::vector<std::vector<QPolygonF>> shapes; // runs of points in drawing coordinates
};

struct VectorFile {
    std::uint32_t version = 0;
    float width = 0.0F;
    float height = 0.0F;
    std::uint32_t background = 0; // 0x00RRGGBB
    std::vector<VectorFileLayer> layers;
};

// Returns std::nullopt and sets *error when the bytes are not a complete vector file.
std::optional<VectorFile> readVectorFile(const QByteArray& bytes, std::string* error);

// An image of the drawing space at the given size in the background colour, with each shape
// of the layer filled with antialiasing and the odd-even rule, its runs closed.
QImage paintAreas(const VectorFile& file, const VectorFileLayer& layer, QSize size);

} // namespace tracemap::tests
