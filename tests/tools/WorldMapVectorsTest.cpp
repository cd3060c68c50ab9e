// The vector copy of the world map: its file layout and how land and border lines are laid
// out in it.

#include "VectorFile.h"
#include "WorldMapRaster.h"
#include "WorldMapVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tracemap::tools;
using tracemap::tests::paintAreas;
using tracemap::tests::readVectorFile;
using tracemap::tests::VectorFile;

const QSizeF drawingSize(620, 310);
const WorldMapColours colours{QColor(14, 38, 82), QColor(74, 138, 62)};

Polygon box(double west, double east, double south, double north) {
    return {{{west, south}, {east, south}, {east, north}, {west, north}, {west, south}}};
}

VectorFile readBack(const QByteArray& bytes) {
    std::string error;
    auto file = readVectorFile(bytes, &error);
    EXPECT_TRUE(file.has_value()) << error;
    return file ? std::move(*file) : VectorFile{};
}

TEST(WorldMapVectorsFile, BytesFollowTheLayout) {
    VectorMap map{drawingSize, QColor(14, 38, 82), {}};
    map.layers.push_back({VectorLayerKind::Areas,
                          QColor(1, 2, 3),
                          1.0F,
                          {{{{1, 2}, {3, 4}, {5, 6}}},
                           {{{7, 8}, {9, 10}, {11, 12}}, {{0.5, 0.25}, {1, 1}, {2, 2}, {3, 3}}}}});
    map.layers.push_back(
        {VectorLayerKind::Lines, QColor(200, 100, 50), 4.0F, {{{{620, 310}, {0.1, 300}}}}});
    const QByteArray bytes = encodeVectorMap(map);

    // Header, then the first layer's kind, colour, least zoom and shape count.
    EXPECT_EQ(bytes.left(36).toHex(' '), QByteArray("54 4d 56 50 01 00 00 00 00 00 1b 44 00 00 9b "
                                                    "43 52 26 0e 00 02 00 00 00 00 01 02 03 00 00 "
                                                    "80 3f 02 00 00 00"));
    // 24 header + 12 per layer + 4 per shape + 4 per run + 8 per point.
    EXPECT_EQ(bytes.size(), 24 + 2 * 12 + 3 * 4 + 4 * 4 + 12 * 8);
    EXPECT_EQ(encodeVectorMap(map), bytes);

    const VectorFile file = readBack(bytes);
    EXPECT_EQ(file.version, 1U);
    EXPECT_EQ(file.width, 620.0F);
    EXPECT_EQ(file.height, 310.0F);
    EXPECT_EQ(file.background, 0x0E2652U);
    ASSERT_EQ(file.layers.size(), 2U);
    ASSERT_EQ(file.layers[0].shapes.size(), 2U);
    ASSERT_EQ(file.layers[0].shapes[1].size(), 2U);
    ASSERT_EQ(file.layers[0].shapes[1][1].size(), 4);
    EXPECT_EQ(file.layers[0].shapes[1][1][0], QPointF(0.5, 0.25));
    EXPECT_EQ(file.layers[1].kind, 1);
    EXPECT_EQ(file.layers[1].colour, QColor(200, 100, 50));
    EXPECT_EQ(file.layers[1].leastZoom, 4.0F);
    ASSERT_EQ(file.layers[1].shapes.size(), 1U);
    ASSERT_EQ(file.layers[1].shapes[0].size(), 1U);
    ASSERT_EQ(file.layers[1].shapes[0][0].size(), 2);
    EXPECT_FLOAT_EQ(file.layers[1].shapes[0][0][1].x(), 0.1F);
    EXPECT_EQ(file.layers[1].shapes[0][0][1].y(), 300.0);
}

// The land layer filled as a map view fills it looks like the picture renderWorldMap draws.
TEST(WorldMapVectorsLand, FilledLikeThePicture) {
    Polygon withLake = box(0, 40, 0, 40);
    withLake.push_back(box(10, 30, 10, 30).front());
    const std::vector<Polygon> land{
        // Runs east from 170° to -170°, as in Natural Earth.
        {{{170, 10}, {-170, 10}, {-170, 20}, {170, 20}, {170, 10}}},
        withLake,
        // Goes round the north pole.
        {{{-170, 75}, {-90, 80}, {0, 75}, {90, 80}, {170, 75}, {-170, 75}}},
        box(100, 120, -50, -40),
    };
    VectorMap map{drawingSize, colours.sea, {landAreas(land, drawingSize, colours.land, 1.0F)}};
    const VectorFile file = readBack(encodeVectorMap(map));
    ASSERT_EQ(file.layers.size(), 1U);
    const auto& layer = file.layers[0];
    EXPECT_EQ(layer.kind, 0);
    EXPECT_EQ(layer.colour, colours.land);

    // Of the copies a turn to either side only those reaching onto the map are kept.
    const std::size_t expectedRuns[] = {2, 2, 2, 1};
    ASSERT_EQ(layer.shapes.size(), std::size(expectedRuns));
    for (std::size_t s = 0; s < layer.shapes.size(); ++s) {
        EXPECT_EQ(layer.shapes[s].size(), expectedRuns[s]) << "shape " << s;
        for (const QPolygonF& run : layer.shapes[s]) {
            EXPECT_NE(run.front(), run.back()) << "shape " << s << " repeats its closing point";
        }
    }

    const QSize size = drawingSize.toSize();
    const QImage expected = renderWorldMap(land, size, colours);
    const QImage actual = paintAreas(file, layer, size);
    int worst = 0;
    int landPixels = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb e = expected.pixel(x, y);
            const QRgb a = actual.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(e) - qRed(a)), std::abs(qGreen(e) - qGreen(a)),
                              std::abs(qBlue(e) - qBlue(a))});
            landPixels += qGreen(a) > qBlue(a) ? 1 : 0;
        }
    }
    EXPECT_LE(worst, 2) << "largest difference of a colour channel";
    EXPECT_GT(landPixels, 10000) << "too little land to compare";
}

TEST(WorldMapVectorsLines, SplitWhereTheLineGoesRoundTheBack) {
    // Multiples of 36° of longitude and 18° of latitude fall on whole drawing units.
    const struct {
        const char* name;
        Line line;
        std::vector<std::vector<QPointF>> runs;
    } cases[] = {
        {"within the map", {{-180, 90}, {0, 0}, {180, -90}}, {{{0, 0}, {310, 155}, {620, 310}}}},
        {"across the antimeridian",
         {{108, 0}, {144, 0}, {-144, 18}, {-108, 18}},
         {{{496, 155}, {558, 155}}, {{62, 124}, {124, 124}}}},
        {"a lone point after the jump",
         {{108, 0}, {144, 0}, {-144, 18}},
         {{{496, 155}, {558, 155}}}},
        {"a step of exactly 180°", {{-90, 0}, {90, 0}}, {{{155, 155}, {465, 155}}}},
        {"a single point", {{0, 0}}, {}},
    };
    for (const auto& c : cases) {
        const VectorLayer layer = lineLayer({c.line}, drawingSize, QColor(38, 84, 32), 4.0F);
        if (c.runs.empty()) {
            EXPECT_TRUE(layer.shapes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(layer.shapes.size(), 1U) << c.name;
        const VectorShape& shape = layer.shapes[0];
        ASSERT_EQ(shape.size(), c.runs.size()) << c.name;
        for (std::size_t r = 0; r < shape.size(); ++r) {
            ASSERT_EQ(shape[r].size(), c.runs[r].size()) << c.name << ", run " << r;
            for (std::size_t p = 0; p < shape[r].size(); ++p) {
                EXPECT_NEAR(shape[r][p].x(), c.runs[r][p].x(), 1e-9) << c.name << ", point " << p;
                EXPECT_NEAR(shape[r][p].y(), c.runs[r][p].y(), 1e-9) << c.name << ", point " << p;
            }
        }
    }
}

} // namespace
