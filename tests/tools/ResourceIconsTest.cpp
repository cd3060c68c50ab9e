// Checks the committed program icon and browser emblem.

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Counts the pixels for which the predicate holds. The lambdas below capture nothing, so they
// convert to this function pointer.
int countPixels(const QImage& image, bool (*matches)(QRgb)) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += matches(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The width is used for the last row as well, so this assumes a square image. Both icons are
// checked to be square: 32 × 32 and 16 × 16.
bool transparentCorners(const QImage& image) {
    const int last = image.width() - 1;
    return qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(last, 0)) == 0 &&
           qAlpha(image.pixel(0, last)) == 0 && qAlpha(image.pixel(last, last)) == 0;
}

TEST(ResourceIcons, ProgramIconIsAGreyGreenDisc) {
    const QImage icon(QStringLiteral(TRACEMAP_PROGRAM_ICON_PNG));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_TRUE(transparentCorners(icon));
    // The sampled pixel must be opaque and green-dominant. Green may also exceed blue by at most
    // 59, which is what "greyish" means here.
    const QRgb centre = icon.pixel(12, 12);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_GT(qGreen(centre), qRed(centre));
    EXPECT_GT(qGreen(centre), qBlue(centre));
    EXPECT_LT(qGreen(centre) - qBlue(centre), 60) << "not greyish";
}

TEST(ResourceIcons, BrowserEmblemIsBlueOnTransparent) {
    const QImage emblem(QStringLiteral(TRACEMAP_BROWSER_EMBLEM_PNG));
    ASSERT_FALSE(emblem.isNull());
    EXPECT_EQ(emblem.size(), QSize(16, 16));
    EXPECT_TRUE(emblem.hasAlphaChannel());
    EXPECT_TRUE(transparentCorners(emblem));
    // Counts pixels that are nearly opaque, with blue more than 80 above red and also above green.
    const int opaqueBlue = countPixels(emblem, [](QRgb c) {
        return qAlpha(c) > 200 && qBlue(c) > qRed(c) + 80 && qBlue(c) > qGreen(c);
    });
    const int transparent = countPixels(emblem, [](QRgb c) { return qAlpha(c) == 0; });
    // Of the 256 pixels, at least 25 must be strongly blue and at least 60 fully transparent.
    EXPECT_GE(opaqueBlue, 25);
    EXPECT_GE(transparent, 60);
}

} // namespace
