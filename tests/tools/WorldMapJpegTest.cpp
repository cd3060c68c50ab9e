// Checks the committed world map picture: its JPEG frame and what it shows where.

#include "JpegFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

using tracemap::tests::DecodedJpeg;
using tracemap::tests::readJpegFile;

constexpr double pixelsPerDegree = 620.0 / 360.0;

class WorldMapJpeg : public ::testing::Test {
protected:
    // Decodes the picture once for the whole suite. If decoding fails, map_ stays null, and
    // SetUp's check stops each test before it reads any pixels.
    static void SetUpTestSuite() {
        std::string error;
        auto decoded = readJpegFile(TRACEMAP_WORLDMAP_JPEG, &error);
        ASSERT_TRUE(decoded.has_value()) << error;
        map_ = new DecodedJpeg(std::move(*decoded));
    }
    static void TearDownTestSuite() {
        delete map_;
        map_ = nullptr;
    }
    // The size checks also guard pixel()'s index arithmetic, which does no bounds checking.
    void SetUp() override {
        ASSERT_NE(map_, nullptr);
        ASSERT_EQ(map_->width, 620);
        ASSERT_EQ(map_->height, 310);
    }

    struct Rgb {
        int r;
        int g;
        int b;
    };

    // Rows run top to bottom, with three bytes per pixel. Callers must keep x and y inside 620 ×
    // 310.
    static Rgb pixel(int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * map_->width + x) * 3;
        return {map_->rgb[at], map_->rgb[at + 1], map_->rgb[at + 2]};
    }

    // Green over blue is land, blue over green is sea; colours in between are coast.
    static bool isLand(Rgb c) { return c.g > c.b + 40 && c.g > c.r; }
    // isLand needs green more than 40 above blue, while isSea needs blue only more than 20 above
    // green. For example, (20,40,90) is sea.
    static bool isSea(Rgb c) { return c.b > c.g + 20 && c.b > c.r; }

    // The 3 × 3 average around the pixel that shows the position.
    static Rgb at(double latitude, double longitude) {
        // For example, longitude -150 gives floor(30 × 1.7222) = 51, and latitude 40 gives
        // floor(50 × 1.7222) = 86.
        const int cx = static_cast<int>(std::floor((longitude + 180.0) * pixelsPerDegree));
        const int cy = static_cast<int>(std::floor((90.0 - latitude) * pixelsPerDegree));
        Rgb sum{0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const Rgb c = pixel(cx + dx, cy + dy);
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
            }
        }
        // Integer division truncates the average of the nine pixels.
        return {sum.r / 9, sum.g / 9, sum.b / 9};
    }

    static DecodedJpeg* map_;
};

// The static pointer needs this out-of-class definition.
DecodedJpeg* WorldMapJpeg::map_ = nullptr;

TEST_F(WorldMapJpeg, IsBaselineWithThreeFullResolutionComponents) {
    // frameMarker comes from the file's own marker segments, while the next two flags come from
    // libjpeg's parsed header.
    EXPECT_EQ(map_->frameMarker, 0xC0) << "frame is not baseline (SOF0)";
    EXPECT_FALSE(map_->progressive);
    EXPECT_FALSE(map_->arithmetic);
    EXPECT_EQ(map_->precision, 8);
    ASSERT_EQ(map_->components, 3);
    ASSERT_EQ(map_->sampling.size(), 3U);
    for (std::size_t c = 0; c < map_->sampling.size(); ++c) {
        EXPECT_EQ(map_->sampling[c].horizontal, 1) << "component " << c;
        EXPECT_EQ(map_->sampling[c].vertical, 1) << "component " << c;
    }
}

struct Place {
    const char* name;
    double latitude;
    double longitude;
    bool land;
};

TEST_F(WorldMapJpeg, KnownPlacesAreLandOrSea) {
    const Place places[] = {
        {"central Pacific", 0.0, -150.0, false},
        {"North Pacific", 40.0, -150.0, false},
        {"central Atlantic", 30.0, -40.0, false},
        {"North Atlantic south of Greenland", 60.0, -30.0, false},
        {"Beaufort Sea", 75.0, -150.0, false},
        {"Chukchi Sea", 68.0, -168.0, false},
        {"Antarctic plateau (not drawn)", -75.0, 0.0, false},
        {"central Africa", 5.0, 20.0, true},
        {"central Europe", 50.0, 10.0, true},
        {"central Australia", -25.0, 133.0, true},
        {"central Siberia", 62.0, 100.0, true},
        {"Amazon basin", -5.0, -60.0, true},
        {"Great Plains", 40.0, -100.0, true},
        {"Chukotka east of the antimeridian", 66.0, -175.0, true},
    };
    for (const Place& place : places) {
        // Averaging the 3 × 3 neighbourhood keeps a single off-colour JPEG pixel from deciding the
        // result.
        const Rgb c = at(place.latitude, place.longitude);
        if (place.land) {
            EXPECT_TRUE(isLand(c)) << place.name << ": rgb " << c.r << ',' << c.g << ',' << c.b;
        } else {
            EXPECT_TRUE(isSea(c)) << place.name << ": rgb " << c.r << ',' << c.g << ',' << c.b;
        }
    }
}

TEST_F(WorldMapJpeg, EverythingSouthOfTheSouthernOceanIslandsIsSea) {
    // Rows wholly south of 61° S: only Antarctica lies there, and it is not drawn.
    const int firstRow = static_cast<int>(std::ceil((90.0 + 61.0) * pixelsPerDegree));
    // firstRow = ceil(151 × 620/360) = ceil(260.06) = 261, so rows 261 to 309 are checked.
    int landPixels = 0;
    for (int y = firstRow; y < map_->height; ++y) {
        for (int x = 0; x < map_->width; ++x) {
            // Any pixel that is not clearly sea counts, so coast colours fail this test too.
            landPixels += isSea(pixel(x, y)) ? 0 : 1;
        }
    }
    EXPECT_EQ(landPixels, 0);
}

TEST_F(WorldMapJpeg, LandShareIsPlausible) {
    int landPixels = 0;
    for (int y = 0; y < map_->height; ++y) {
        for (int x = 0; x < map_->width; ++x) {
            const Rgb c = pixel(x, y);
            // This is looser than isLand: any pixel with green above blue, coast included, counts.
            landPixels += c.g > c.b ? 1 : 0;
        }
    }
    // Divides by the 192200 pixels. The bounds 0.15 and 0.45 mean roughly 28830 to 86490 land
    // pixels.
    const double share = static_cast<double>(landPixels) / (map_->width * map_->height);
    RecordProperty("land_share_percent", std::to_string(share * 100.0));
    EXPECT_GT(share, 0.15);
    EXPECT_LT(share, 0.45);
}

} // namespace
