// Vector pictures: reading their format, refusing broken data, and drawing through a view.
#include "vcl/Graphics.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Builds the bytes of a picture.
struct Bytes {
    std::string data;
    Bytes& Number(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& Real(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return Number(bits);
    }
    Bytes& Byte(unsigned char v) {
        data += static_cast<char>(v);
        return *this;
    }
};

const QColor sea(14, 38, 82);
const QColor land(74, 138, 62);
const QColor border(38, 84, 32);

// A 100 x 50 drawing: a square of land from (20, 10) to (40, 30) with a square lake from
// (25, 15) to (35, 25), and a border line across it at x = 30 from zoom 4 on.
std::string Picture() {
    Bytes b;
    b.data = "TMVP";
    b.Number(1).Real(100).Real(50).Number(0x0E2652);
    b.Number(2);
    b.Byte(0).Byte(74).Byte(138).Byte(62).Real(1).Number(1).Number(2);
    b.Number(4).Real(20).Real(10).Real(40).Real(10).Real(40).Real(30).Real(20).Real(30);
    b.Number(4).Real(25).Real(15).Real(35).Real(15).Real(35).Real(25).Real(25).Real(25);
    b.Byte(1).Byte(38).Byte(84).Byte(32).Real(4).Number(1).Number(1);
    b.Number(2).Real(30).Real(5).Real(30).Real(45);
    return b.data;
}

// The picture with its bytes from offset on replaced (an offset below 0 counts from the end).
std::string Changed(long offset, const std::string& bytes) {
    std::string data = Picture();
    data.replace(offset < 0 ? data.size() + offset : offset, bytes.size(), bytes);
    return data;
}

// What the view shows of the picture on a 100 x 50 surface.
QImage Drawn(const TVectorPicture& picture, const TView& view) {
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    picture.Draw(painter, view, image.rect());
    return image;
}

TEST(VectorPicture, DrawsItsLayersThroughTheView) {
    TVectorPicture picture;
    picture.LoadFromData(Picture());
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(picture.Height(), 50);
    EXPECT_EQ(picture.Background(), sea);

    // Twice as large from (10, 5): the land from (20, 10) to (60, 50), its lake from (30, 20)
    // to (50, 40); the border's zoom is not reached.
    const QImage twice = Drawn(picture, TView{2, 10, 5});
    EXPECT_EQ(twice.pixelColor(5, 5), sea);
    EXPECT_EQ(twice.pixelColor(22, 12), land);
    EXPECT_EQ(twice.pixelColor(58, 45), land);
    EXPECT_EQ(twice.pixelColor(35, 30), sea) << "the lake";
    EXPECT_EQ(twice.pixelColor(65, 30), sea);
    EXPECT_EQ(twice.pixelColor(40, 15), land) << "no border below its zoom";

    // Four times as large from (15, 5): the land from x = 20, the lake from (40, 40), the
    // border at x = 60, a pixel wide (or two halves).
    const QImage fourfold = Drawn(picture, TView{4, 15, 5});
    EXPECT_EQ(fourfold.pixelColor(30, 30), land);
    EXPECT_EQ(fourfold.pixelColor(50, 45), sea) << "the lake";
    int borderPixels = 0;
    for (int x = 0; x < 100; ++x)
        borderPixels +=
            fourfold.pixelColor(x, 30).green() < 120 && fourfold.pixelColor(x, 30).blue() < 60;
    EXPECT_GE(borderPixels, 1);
    EXPECT_LE(borderPixels, 2);
    EXPECT_NE(fourfold.pixelColor(60, 45), sea) << "the border crosses the lake";
}

// Broken data is refused with a German message, and the picture keeps what it held.
TEST(VectorPicture, RefusesBrokenData) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"empty", ""},
        {"another format", Changed(0, "\xFF\xD8\xFF\xE0")},
        {"another version", Changed(4, Bytes().Number(2).data)},
        {"no area", Changed(8, Bytes().Real(0).data)},
        {"cut short", Picture().substr(0, Picture().size() - 3)},
        {"a count beyond the end", Changed(20, Bytes().Number(0xFFFFFFFF).data)},
        {"a point that is no number", Changed(-8, Bytes().Real(nan).data)},
        {"an unknown kind of layer", Changed(24, "\x07")},
        {"more after the end", Picture() + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVectorPicture picture;
        picture.LoadFromData(Picture());
        try {
            picture.LoadFromData(c.data);
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Vektorbild fehlerhaft: ", 0), 0u)
                << error.what();
        }
        EXPECT_EQ(picture.Width(), 100);
        EXPECT_EQ(Drawn(picture, TView{2, 10, 5}).pixelColor(22, 12), land);
    }
}

// A run of more points than a picture may hold in one is refused before its points are
// read, with a message that says so; a run of just so many is read.
TEST(VectorPicture, RefusesARunOfTooManyPoints) {
    // The line layer's one run: its count at 8 bytes and two points before the end.
    const long lineCount = -20;
    TVectorPicture picture;
    try {
        picture.LoadFromData(
            Changed(lineCount, Bytes().Number(TVectorPicture::MaxRunPoints + 1).data));
        ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.what(),
                     "Vektorbild fehlerhaft: eine Linie mit mehr als 1000000 Punkten");
    }
    EXPECT_EQ(picture.Width(), 0);

    Bytes longest;
    longest.data = Picture().substr(0, Picture().size() + lineCount);
    longest.Number(TVectorPicture::MaxRunPoints);
    for (std::size_t i = 0; i < TVectorPicture::MaxRunPoints; ++i)
        longest.Real(30).Real(5 + 40 * static_cast<float>(i) / TVectorPicture::MaxRunPoints);
    picture.LoadFromData(longest.data);
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_NE(Drawn(picture, TView{4, 15, 5}).pixelColor(60, 45), sea) << "the long border";
}

// Far out, the outlines are drawn from their thinned points: Europe at 1.5 times shows the
// same land and sea, pixel for pixel but along the coasts, as every point drawn at 12 times
// and scaled down.
TEST(VectorPicture, ThinnedOutlinesStayWithinAFractionOfAPixel) {
    QFile file(TRACEMAP_WORLDMAP_VECTORS);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TVectorPicture picture;
    picture.LoadFromData(file.readAll().toStdString());
    const auto isLand = [](QRgb c) { return qGreen(c) > qBlue(c); };

    const QRect area(0, 0, 150, 90);
    QImage far(area.size(), QImage::Format_RGB32);
    {
        QPainter painter(&far);
        picture.Draw(painter, TView{1.5, 280, 40}, area);
    }
    QImage near(area.size() * 8, QImage::Format_RGB32);
    {
        QPainter painter(&near);
        picture.Draw(painter, TView{12, 280, 40}, near.rect());
    }
    int compared = 0;
    int differing = 0;
    for (int y = 0; y < far.height(); ++y)
        for (int x = 0; x < far.width(); ++x) {
            int landShare = 0; // of the 64 pixels of the near picture behind this one
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx)
                    landShare += isLand(near.pixel(8 * x + dx, 8 * y + dy));
            if (landShare > 8 && landShare < 56)
                continue; // a coast runs through the pixel
            ++compared;
            differing += isLand(far.pixel(x, y)) != (landShare >= 32);
        }
    EXPECT_GT(compared, far.width() * far.height() * 3 / 4);
    EXPECT_EQ(differing, 0);
}

} // namespace
