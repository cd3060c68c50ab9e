// Rasterisation of land polygons onto the equirectangular picture.

#include "WorldMapRaster.h"

#include <gtest/gtest.h>

namespace {

using namespace tracemap::tools;

// Sea first, then land, as in the other map tests.
const WorldMapColours colours{QColor(0, 0, 255), QColor(0, 255, 0)};

// A single ring around the box, ending on its first point again.
Polygon box(double west, double east, double south, double north) {
    return {{{west, south}, {east, south}, {east, north}, {west, north}, {west, south}}};
}

// One pixel per degree: the pixel at column lon + 180, row 90 - lat.
bool landAt(const QImage& image, double latitude, double longitude) {
    // For example, latitude -15.5 and longitude 20.5 land at column 200, row 105, which lies
    // inside the box from 10° to 30° east and 10° to 20° south.
    const QRgb c =
        image.pixel(static_cast<int>(longitude + 180.0), static_cast<int>(90.0 - latitude));
    return qGreen(c) > qBlue(c);
}

TEST(WorldMapRaster, PlacesPolygonsByLongitudeAndLatitude) {
    const QImage image = renderWorldMap({box(10, 30, -20, -10)}, QSize(360, 180), colours);
    EXPECT_TRUE(landAt(image, -15.5, 20.5));
    EXPECT_FALSE(landAt(image, 15.5, 20.5)) << "latitude flipped";
    EXPECT_FALSE(landAt(image, -15.5, -19.5)) << "longitude flipped";
}

TEST(WorldMapRaster, RingCrossingTheAntimeridianAppearsAtBothEdges) {
    // As in Natural Earth: a ring running east from 170° to -170° (190°) and back.
    const Polygon island{{{170, 10}, {-170, 10}, {-170, 20}, {170, 20}, {170, 10}}};
    const QImage image = renderWorldMap({island}, QSize(360, 180), colours);
    EXPECT_TRUE(landAt(image, 15.5, 175.5));
    EXPECT_TRUE(landAt(image, 15.5, -175.5));
    // Longitude 0.5 would be covered if the ring were drawn spanning -170° to 170°.
    EXPECT_FALSE(landAt(image, 15.5, 0.5)) << "ring drawn the long way round the globe";
    EXPECT_FALSE(landAt(image, 15.5, -165.5));
}

TEST(WorldMapRaster, HolesStaySea) {
    Polygon withLake = box(0, 40, 0, 40);
    // The inner box becomes a second ring of the same polygon, that is, a hole. (20.5, 20.5) lies
    // inside it, while (5.5, 5.5) lies between the rings.
    withLake.push_back(box(10, 30, 10, 30).front());
    const QImage image = renderWorldMap({withLake}, QSize(360, 180), colours);
    EXPECT_TRUE(landAt(image, 5.5, 5.5));
    EXPECT_FALSE(landAt(image, 20.5, 20.5));
}

TEST(WorldMapRaster, OnlyPolygonsWhollySouthOfTheLimitCountAsSouthern) {
    // A box reaching north only to -61° lies south of -60°. One reaching -59° crosses the limit,
    // and one from -55° to -50° lies wholly north of it.
    EXPECT_TRUE(liesWhollySouthOf(box(0, 10, -80, -61), -60.0));
    EXPECT_FALSE(liesWhollySouthOf(box(0, 10, -80, -59), -60.0));
    EXPECT_FALSE(liesWhollySouthOf(box(0, 10, -55, -50), -60.0));
}

} // namespace
