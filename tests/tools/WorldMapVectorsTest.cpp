// The vector copy of the world map: its file layout, how land and border lines are laid out
// in it, and the committed resources/worldmap-vectors.bin against the committed picture.

#include "WorldMapVectors.h"
#include "JpegFile.h"
#include "VectorFile.h"
#include "WorldMapRaster.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tracemap::tools;
using tracemap::tests::paintAreas;
using tracemap::tests::readJpegFile;
using tracemap::tests::readVectorFile;
using tracemap::tests::VectorFile;

// The drawing space of both the picture and the vector file, with 620/360 units per degree both
// ways.
const QSizeF drawingSize(620, 310);
// Sea, then land: the committed picture's colours, which HeaderAndLayers checks against the
// committed file.
const WorldMapColours colours{QColor(14, 38, 82), QColor(74, 138, 62)};

Polygon box(double west, double east, double south, double north) {
    return {{{west, south}, {east, south}, {east, north}, {west, north}, {west, south}}};
}

// A failed read is recorded as a failure and yields an empty VectorFile. The following ASSERTs on
// sizes then stop the test instead of reading an empty optional.
VectorFile readBack(const QByteArray& bytes) {
    std::string error;
    auto file = readVectorFile(bytes, &error);
    EXPECT_TRUE(file.has_value()) << error;
    return file ? std::move(*file) : VectorFile{};
}

TEST(WorldMapVectorsFile, BytesFollowTheLayout) {
    VectorMap map{drawingSize, QColor(14, 38, 82), {}};
    // The first layer has two shapes: one with a single 3-point run, and one with runs of 3 and 4
    // points. The second layer has a single 2-point run.
    map.layers.push_back({VectorLayerKind::Areas,
                          QColor(1, 2, 3),
                          1.0F,
                          {{{{1, 2}, {3, 4}, {5, 6}}},
                           {{{7, 8}, {9, 10}, {11, 12}}, {{0.5, 0.25}, {1, 1}, {2, 2}, {3, 3}}}}});
    map.layers.push_back(
        {VectorLayerKind::Lines, QColor(200, 100, 50), 4.0F, {{{{620, 310}, {0.1, 300}}}}});
    // The expected size checked below works out as 24 + 24 + 12 + 16 + 96 = 172 bytes: two layers,
    // three shapes, four runs and twelve points.
    const QByteArray bytes = encodeVectorMap(map);

    // Header, then the first layer's kind, colour, least zoom and shape count.
    EXPECT_EQ(bytes.left(36).toHex(' '), QByteArray("54 4d 56 50 01 00 00 00 00 00 1b 44 00 00 9b "
                                                    "43 52 26 0e 00 02 00 00 00 00 01 02 03 00 00 "
                                                    "80 3f 02 00 00 00"));
    // 24 header + 12 per layer + 4 per shape + 4 per run + 8 per point.
    EXPECT_EQ(bytes.size(), 24 + 2 * 12 + 3 * 4 + 4 * 4 + 12 * 8);
    // Encoding the same map again must give the same bytes.
    EXPECT_EQ(encodeVectorMap(map), bytes);

    const VectorFile file = readBack(bytes);
    EXPECT_EQ(file.version, 1U);
    EXPECT_EQ(file.width, 620.0F);
    EXPECT_EQ(file.height, 310.0F);
    // (14, 38, 82) packed as 0x00RRGGBB.
    EXPECT_EQ(file.background, 0x0E2652U);
    ASSERT_EQ(file.layers.size(), 2U);
    ASSERT_EQ(file.layers[0].shapes.size(), 2U);
    ASSERT_EQ(file.layers[0].shapes[1].size(), 2U);
    // QPolygonF::size() is an int, hence 4 rather than 4U.
    ASSERT_EQ(file.layers[0].shapes[1][1].size(), 4);
    EXPECT_EQ(file.layers[0].shapes[1][1][0], QPointF(0.5, 0.25));
    EXPECT_EQ(file.layers[1].kind, 1);
    EXPECT_EQ(file.layers[1].colour, QColor(200, 100, 50));
    EXPECT_EQ(file.layers[1].leastZoom, 4.0F);
    ASSERT_EQ(file.layers[1].shapes.size(), 1U);
    ASSERT_EQ(file.layers[1].shapes[0].size(), 1U);
    ASSERT_EQ(file.layers[1].shapes[0][0].size(), 2);
    // FLOAT_EQ is needed because 0.1 stored as a single no longer equals the double 0.1. 300 is
    // exact in a float, so plain equality holds for y.
    EXPECT_FLOAT_EQ(file.layers[1].shapes[0][0][1].x(), 0.1F);
    EXPECT_EQ(file.layers[1].shapes[0][0][1].y(), 300.0);
}

// The land layer filled as a map view fills it looks like the picture renderWorldMap draws.
TEST(WorldMapVectorsLand, FilledLikeThePicture) {
    // A 40° square whose 20° inner box becomes a lake.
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
    // A single Areas layer with least zoom 1, converted from degrees to drawing units.
    VectorMap map{drawingSize, colours.sea, {landAreas(land, drawingSize, colours.land, 1.0F)}};
    const VectorFile file = readBack(encodeVectorMap(map));
    ASSERT_EQ(file.layers.size(), 1U);
    const auto& layer = file.layers[0];
    EXPECT_EQ(layer.kind, 0);
    EXPECT_EQ(layer.colour, colours.land);

    // Of the copies a turn to either side only those reaching onto the map are kept.
    const std::size_t expectedRuns[] = {2, 2, 2, 1};
    // There is one shape per land polygon. The island spanning 170° to 190° and the polar ring
    // each keep themselves and their copy a turn west. The lake polygon keeps its outer ring and
    // its hole, and the plain box keeps one run.
    ASSERT_EQ(layer.shapes.size(), std::size(expectedRuns));
    for (std::size_t s = 0; s < layer.shapes.size(); ++s) {
        EXPECT_EQ(layer.shapes[s].size(), expectedRuns[s]) << "shape " << s;
        for (const QPolygonF& run : layer.shapes[s]) {
            // A run that ended on its first point would repeat the point that paintAreas'
            // closeSubpath already supplies.
            EXPECT_NE(run.front(), run.back()) << "shape " << s << " repeats its closing point";
        }
    }

    const QSize size = drawingSize.toSize();
    // The reference is rasterised straight from the degree polygons.
    const QImage expected = renderWorldMap(land, size, colours);
    // The comparison image is filled from the decoded file, just as a map view would fill it.
    const QImage actual = paintAreas(file, layer, size);
    int worst = 0;
    int landPixels = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb e = expected.pixel(x, y);
            const QRgb a = actual.pixel(x, y);
            // Tracks the largest single-channel difference over all pixels. Antialiased edges may
            // differ slightly, up to the 2 allowed below.
            worst = std::max({worst, std::abs(qRed(e) - qRed(a)), std::abs(qGreen(e) - qGreen(a)),
                              std::abs(qBlue(e) - qBlue(a))});
            landPixels += qGreen(a) > qBlue(a) ? 1 : 0;
        }
    }
    EXPECT_LE(worst, 2) << "largest difference of a colour channel";
    // Keeps the comparison from passing on two nearly all-sea images. These polygons cover more
    // than 10000 of the 192200 pixels.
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
        // For example, 108° maps to (108 + 180) × 620/360 = 496, and latitude 18° maps to (90 −
        // 18) × 310/180 = 124. The 288° step from 144° to -144° splits the line, and a step of
        // exactly 180° does not.
        const VectorLayer layer = lineLayer({c.line}, drawingSize, QColor(38, 84, 32), 4.0F);
        // When no run of two or more points remains, the layer gets no shape at all, not an empty
        // one.
        if (c.runs.empty()) {
            EXPECT_TRUE(layer.shapes.empty()) << c.name;
            continue;
        }
        // Each input line becomes at most one shape, whose runs are the pieces of the split.
        ASSERT_EQ(layer.shapes.size(), 1U) << c.name;
        const VectorShape& shape = layer.shapes[0];
        ASSERT_EQ(shape.size(), c.runs.size()) << c.name;
        for (std::size_t r = 0; r < shape.size(); ++r) {
            ASSERT_EQ(shape[r].size(), c.runs[r].size()) << c.name << ", run " << r;
            for (std::size_t p = 0; p < shape[r].size(); ++p) {
                // The layer is compared in memory, in double precision, before any
                // single-precision encoding, so 1e-9 suffices.
                EXPECT_NEAR(shape[r][p].x(), c.runs[r][p].x(), 1e-9) << c.name << ", point " << p;
                EXPECT_NEAR(shape[r][p].y(), c.runs[r][p].y(), 1e-9) << c.name << ", point " << p;
            }
        }
    }
}

// The committed file, checked against the committed picture it has to match.
class WorldMapVectorsResource : public ::testing::Test {
protected:
    // Loads both committed resources once for the suite. A failure leaves a pointer null, which
    // SetUp checks before each test.
    static void SetUpTestSuite() {
        QFile input(QStringLiteral(TRACEMAP_WORLDMAP_VECTORS));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << TRACEMAP_WORLDMAP_VECTORS;
        std::string error;
        auto file = readVectorFile(input.readAll(), &error);
        ASSERT_TRUE(file.has_value()) << error;
        file_ = new VectorFile(std::move(*file));
        auto picture = readJpegFile(TRACEMAP_WORLDMAP_JPEG, &error);
        ASSERT_TRUE(picture.has_value()) << error;
        picture_ = new tracemap::tests::DecodedJpeg(std::move(*picture));
    }
    static void TearDownTestSuite() {
        delete file_;
        file_ = nullptr;
        delete picture_;
        picture_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(file_, nullptr);
        ASSERT_NE(picture_, nullptr);
        // Every test reads layers 0 and 1, land then borders.
        ASSERT_EQ(file_->layers.size(), 2U);
    }

    static bool pictureLandAt(int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * picture_->width + x) * 3;
        // Uses the same land rule as the picture comparisons elsewhere: the green byte above the
        // blue byte.
        return picture_->rgb[at + 1] > picture_->rgb[at + 2];
    }
    static QPointF toDrawing(double latitude, double longitude) {
        // For example, latitude 23 and longitude 13 give (193 × 620/360, 67 × 310/180) ≈ (332.4,
        // 115.4).
        return {(longitude + 180.0) * 620.0 / 360.0, (90.0 - latitude) * 310.0 / 180.0};
    }

    static VectorFile* file_;
    static tracemap::tests::DecodedJpeg* picture_;
};

VectorFile* WorldMapVectorsResource::file_ = nullptr;
tracemap::tests::DecodedJpeg* WorldMapVectorsResource::picture_ = nullptr;

TEST_F(WorldMapVectorsResource, HeaderAndLayers) {
    EXPECT_EQ(file_->version, 1U);
    EXPECT_EQ(file_->width, 620.0F);
    EXPECT_EQ(file_->height, 310.0F);
    EXPECT_EQ(file_->background, 0x0E2652U) << "the picture's sea (14, 38, 82)";
    const auto& land = file_->layers[0];
    EXPECT_EQ(land.kind, 0);
    EXPECT_EQ(land.colour, QColor(74, 138, 62));
    EXPECT_EQ(land.leastZoom, 1.0F);
    const auto& borders = file_->layers[1];
    EXPECT_EQ(borders.kind, 1);
    EXPECT_EQ(borders.colour, QColor(38, 84, 32));
    EXPECT_EQ(borders.leastZoom, 4.0F);
}

TEST_F(WorldMapVectorsResource, LandFillsLikeThePicture) {
    ASSERT_EQ(picture_->width, 620);
    ASSERT_EQ(picture_->height, 310);
    // Painted at the picture's own size, so pixels correspond one to one.
    const QImage land = paintAreas(*file_, file_->layers[0], QSize(620, 310));
    const auto landAt = [&land](QPointF p) {
        const QRgb c = land.pixel(static_cast<int>(p.x()), static_cast<int>(p.y()));
        return qGreen(c) > qBlue(c);
    };
    int agreeing = 0;
    for (int y = 0; y < 310; ++y) {
        for (int x = 0; x < 620; ++x) {
            // Counts the pixels where both images agree, whether on land or on sea.
            agreeing += landAt(QPointF(x, y)) == pictureLandAt(x, y) ? 1 : 0;
        }
    }
    const double share = agreeing / (620.0 * 310.0);
    RecordProperty("land_sea_agreement_percent", std::to_string(share * 100.0));
    // At least 99.5% of the 192200 pixels must agree, so at most 961 may differ.
    EXPECT_GE(share, 0.995);

    EXPECT_TRUE(landAt(toDrawing(23.0, 13.0))) << "Sahara";
    // This point lies east of 180°, so it shows land only if the file carries the wrapped copy of
    // that coast.
    EXPECT_TRUE(landAt(toDrawing(66.0, -175.0))) << "Chukotka east of the antimeridian";
    EXPECT_FALSE(landAt(toDrawing(30.0, -40.0))) << "central Atlantic";
    EXPECT_FALSE(landAt(toDrawing(-75.0, 0.0))) << "Antarctica is left out";
}

TEST_F(WorldMapVectorsResource, BordersRunOverLandBetweenCountries) {
    struct Box {
        const char* name;
        double west, east, south, north;
        int points = 0;
    };
    Box franceGermany{"Rhine between France and Germany", 7.5, 8.2, 47.6, 49.0};
    // Islands with no land border: a coastline drawn as a border would show here.
    Box islands[] = {
        {"Iceland", -25, -13, 63, 67},
        {"Madagascar", 43, 51, -26, -12},
        {"Australia", 113, 154, -44, -11},
        {"New Zealand", 166, 179, -48, -34},
        {"Hawaii", -161, -154, 18, 23},
        {"Sri Lanka", 79, 82, 5.8, 10},
        {"central Pacific", -170, -120, -30, 10},
    };
    // Counts a border point that falls inside the box, edges included.
    const auto count = [](Box& box, double latitude, double longitude) {
        if (longitude >= box.west && longitude <= box.east && latitude >= box.south &&
            latitude <= box.north) {
            ++box.points;
        }
    };
    // Paints at 2480 × 1240, so one drawing unit covers four pixels each way.
    constexpr int zoom = 4;
    const QImage land = paintAreas(*file_, file_->layers[0], QSize(620 * zoom, 310 * zoom));
    // The bottom-left pixel lies in the far south, where no land is drawn, so it takes the
    // background colour.
    const QRgb sea = land.pixel(0, land.height() - 1);
    // Masking off the alpha byte compares only the 0xRRGGBB part with the file's background.
    ASSERT_EQ(sea & 0xFFFFFFU, file_->background);
    int points = 0;
    int offLand = 0;
    std::string offLandPlaces;
    for (const auto& shape : file_->layers[1].shapes) {
        for (const QPolygonF& run : shape) {
            EXPECT_GE(run.size(), 2);
            for (const QPointF& p : run) {
                ++points;
                // The inverse of toDrawing: x = 310 gives longitude 0, and y = 155 gives latitude
                // 0.
                const double longitude = p.x() * 360.0 / 620.0 - 180.0;
                const double latitude = 90.0 - p.y() * 180.0 / 310.0;
                count(franceGermany, latitude, longitude);
                for (Box& island : islands) {
                    count(island, latitude, longitude);
                }
                // On the file's own land, or beside it where a border meets the coast: some
                // pixel around it is covered by land, at four times the picture's scale so that
                // islands like Saint Martin and spits like the Curonian one show.
                bool nearLand = false;
                // Clamping keeps the 3 × 3 neighbourhood inside the image for points on the edge.
                // For example, x = 620 gives 2480, which is clamped to 2478.
                const int cx = std::clamp(static_cast<int>(p.x() * zoom), 1, land.width() - 2);
                const int cy = std::clamp(static_cast<int>(p.y() * zoom), 1, land.height() - 2);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Any pixel other than the exact sea colour counts, including antialiased
                        // coast.
                        nearLand = nearLand || land.pixel(cx + dx, cy + dy) != sea;
                    }
                }
                if (!nearLand) {
                    ++offLand;
                    offLandPlaces +=
                        " (" + std::to_string(latitude) + ", " + std::to_string(longitude) + ")";
                }
            }
        }
    }
    // Keeps a nearly empty border layer from passing the checks below.
    EXPECT_GT(points, 1000);
    EXPECT_GT(franceGermany.points, 0) << franceGermany.name;
    for (const Box& island : islands) {
        // Any point inside one of these boxes means a coastline came out as a border.
        EXPECT_EQ(island.points, 0) << island.name;
    }
    // Every stray point is listed, so a failure shows where each one lies.
    EXPECT_EQ(offLand, 0) << "border points away from any land (latitude, "
                             "longitude):"
                          << offLandPlaces;
}

} // namespace
