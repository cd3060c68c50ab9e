// The map on screens with more device pixels than pixels: the world map from a picture of
// the screen's resolution, the route's lines and markers at device resolution, with the
// same geometry and colours. The suite runs once for each ratio (QT_SCALE_FACTOR, see
// CMakeLists.txt); at ratio 1 the pixel tests of RouteMapTest.cpp hold as they are.
#include "app/Tracemap.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr QRgb red = 0xFFFF0000;
constexpr QRgb white = 0xFFFFFFFF;

const QPointF munich(329, 72);  // 48.15, 11.58
const QPointF sydney(570, 213); // -33.87, 151.21

bool Land(QRgb pixel) {
    return qGreen(pixel) > qBlue(pixel);
}

double Distance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double t =
        std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// The map panel as a paint draws it, at the screen's resolution.
QImage Drawn(TTracemap* form) {
    return form->WPANEL->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The centre of a device pixel.
QPointF Centre(int x, int y) {
    return QPointF(x + 0.5, y + 0.5);
}

class DeviceRatio : public testing::Test {
protected:
    DeviceRatio() {
        Application->CreateForm(form);
        form->Show();
        QApplication::processEvents();
        ratio = form->Widget()->devicePixelRatioF();
    }
    ~DeviceRatio() override { delete form; }

    void Paint() {
        form->PAINT->Invalidate();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Each device pixel of the map area, with the point of the map it shows (in pixels).
    void ForEachPixel(const QImage& image, const std::function<void(int, int, QPointF)>& f) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                f(x, y, Centre(x, y) / ratio);
    }

    TTracemap* form = nullptr;
    double ratio = 1;
};

TEST_F(DeviceRatio, RunsAtTheRatioItWasStartedFor) {
    // Read as the toolkit reads it, with a decimal point: the application object has set
    // the C library to the user's locale, whose numbers may have a decimal comma.
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    const double expected = factor.isEmpty() ? 1.0 : factor.toDouble();
    EXPECT_EQ(ratio, expected);
    const QImage shown = Drawn(form);
    EXPECT_EQ(shown.width(), std::lround(620 * ratio));
    EXPECT_EQ(shown.height(), std::lround(310 * ratio));
}

// Land and sea along the coasts, pixel by pixel of the screen, as the sharp picture has
// them: the map shown agrees far better than the 1x picture scaled up would.
TEST_F(DeviceRatio, CoastsAreDrawnAtTheScreensResolution) {
    QFile file(":/tracemap/worldmap@2x.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TJPEGImage sharpFile;
    sharpFile.LoadFromData(file.readAll().toStdString());
    const QImage& sharp = sharpFile.Bitmap();
    const QImage& coarse = form->Image1->Picture().Bitmap();
    ASSERT_EQ(sharp.size(), coarse.size() * 2);

    const QImage shown = Drawn(form);
    // The 1x picture as the screen would show it scaled up, the way the map was drawn
    // before there was a sharper one.
    QImage upscaled(shown.size(), QImage::Format_RGB32);
    upscaled.setDevicePixelRatio(ratio);
    upscaled.fill(Qt::black);
    {
        QPainter painter(&upscaled);
        painter.drawImage(1, 1, coarse);
    }

    // Device pixels within a pixel of a coast of the sharp picture, away from the edges.
    int coast = 0;
    int shownAgrees = 0;
    int upscaledAgrees = 0;
    int unlikeUpscaled = 0; // a colour of its own, not the 1x picture's
    ForEachPixel(shown, [&](int x, int y, QPointF at) {
        const int sx = static_cast<int>(std::floor((at.x() - 1) * 2));
        const int sy = static_cast<int>(std::floor((at.y() - 1) * 2));
        if (sx < 2 || sy < 2 || sx >= sharp.width() - 2 || sy >= sharp.height() - 2)
            return;
        const bool land = Land(sharp.pixel(sx, sy));
        bool nearCoast = false;
        for (int dy = -2; dy <= 2 && !nearCoast; ++dy)
            for (int dx = -2; dx <= 2 && !nearCoast; ++dx)
                nearCoast = Land(sharp.pixel(sx + dx, sy + dy)) != land;
        if (!nearCoast)
            return;
        ++coast;
        shownAgrees += Land(shown.pixel(x, y)) == land;
        upscaledAgrees += Land(upscaled.pixel(x, y)) == land;
        const QRgb a = shown.pixel(x, y);
        const QRgb b = upscaled.pixel(x, y);
        unlikeUpscaled += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b)) >
                          24;
    });
    ASSERT_GT(coast, 10000);
    const double shownShare = double(shownAgrees) / coast;
    const double upscaledShare = double(upscaledAgrees) / coast;
    if (ratio == 1) {
        EXPECT_EQ(unlikeUpscaled, 0); // the 1x picture itself
        return;
    }
    // Drawn from the sharp picture, not the 1x one, and as true to the coasts at least.
    EXPECT_GT(unlikeUpscaled * 3, coast) << unlikeUpscaled << " of " << coast;
    EXPECT_GE(shownShare, upscaledShare) << "upscaled " << upscaledShare;

    if (ratio == 2) {
        // At its own ratio the sharp picture shows as it is.
        EXPECT_GE(shownShare, 0.97) << "coast pixels " << coast;
        EXPECT_GE(shownShare - upscaledShare, 0.05) << "upscaled " << upscaledShare;
        // Most 2 x 2 blocks along the coasts of the 1x picture are not of one colour.
        int blocks = 0;
        int uniform = 0;
        for (int y = 1; y < coarse.height() - 1; ++y)
            for (int x = 1; x < coarse.width() - 1; ++x) {
                const bool land = Land(coarse.pixel(x, y));
                if (Land(coarse.pixel(x + 1, y)) == land && Land(coarse.pixel(x, y + 1)) == land)
                    continue;
                const int bx = 2 * (x + 1);
                const int by = 2 * (y + 1);
                ++blocks;
                const QRgb first = shown.pixel(bx, by);
                uniform += shown.pixel(bx + 1, by) == first && shown.pixel(bx, by + 1) == first &&
                           shown.pixel(bx + 1, by + 1) == first;
            }
        ASSERT_GT(blocks, 1000);
        EXPECT_LT(uniform * 2, blocks) << uniform << " of " << blocks << " uniform";
    }
}

// Munich to Sydney: every pixel the line changes lies on the segment between the markers'
// centres at device resolution, at most half the line's width away, and the line is
// unbroken; the marker at its end is a round red dot in a white rim.
TEST_F(DeviceRatio, LinesAndMarkersAtTheScreensResolution) {
    const QImage bare = Drawn(form);
    form->SG->SetRowCount(4);
    form->SG->SetCells(4, 2, "48.15");
    form->SG->SetCells(5, 2, "11.58");
    form->SG->SetCells(4, 3, "-33.87");
    form->SG->SetCells(5, 3, "151.21");
    form->GeoRow = 3;
    Paint();
    const QImage shown = Drawn(form);

    const double markerRadius = 2; // pixels: the 4 x 4 box around the centre
    const double lineReach = std::max(ratio / 2 + 0.25, 1.25); // device pixels
    const QPointF from = munich * ratio;
    const QPointF to = sydney * ratio;
    std::vector<int> lineInColumn(shown.width());
    int outsideMarker = 0;
    int rim = 0;
    ForEachPixel(shown, [&](int x, int y, QPointF at) {
        const QPointF device = Centre(x, y);
        const double toEnd = std::hypot(at.x() - sydney.x(), at.y() - sydney.y()) * ratio;
        const double toStart = std::hypot(at.x() - munich.x(), at.y() - munich.y()) * ratio;
        const bool changed = shown.pixel(x, y) != bare.pixel(x, y);
        const double onLine = Distance(device, from, to);
        if (toEnd <= markerRadius * ratio - 0.4) { // inside the end marker: all of it drawn
            EXPECT_TRUE(shown.pixel(x, y) == red || shown.pixel(x, y) == white) << x << "," << y;
            if (toEnd <= (markerRadius - 1) * ratio - 0.5) {
                EXPECT_EQ(shown.pixel(x, y), red) << x << "," << y;
            }
            rim += shown.pixel(x, y) == white;
            return;
        }
        if (!changed)
            return;
        if (toEnd <= markerRadius * ratio + 0.5 || toStart <= markerRadius * ratio + 0.5) {
            EXPECT_TRUE(shown.pixel(x, y) == red || shown.pixel(x, y) == white) << x << "," << y;
            return;
        }
        ++outsideMarker;
        EXPECT_EQ(shown.pixel(x, y), red) << x << "," << y;
        EXPECT_LE(onLine, lineReach) << x << "," << y;
        ++lineInColumn[x];
    });
    EXPECT_GT(outsideMarker, 0);
    EXPECT_GT(rim, 0);
    for (int x = std::lround((munich.x() + markerRadius) * ratio) + 1;
         x < std::lround((sydney.x() - markerRadius) * ratio) - 1; ++x)
        EXPECT_GE(lineInColumn[x], 1) << "column " << x;
}

} // namespace
