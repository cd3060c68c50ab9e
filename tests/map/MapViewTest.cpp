// The map's view: zooming with the wheel and the keys, panning by dragging, the route's
// frame on a double-click, and the route drawn at every zoom where its hops lie. The suite
// runs at every device pixel ratio of DeviceRatioTest.cpp.
#include "Screen.h"

#include "app/Tracemap.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr QRgb red = 0xFFFF0000;
constexpr QRgb white = 0xFFFFFFFF;

struct Place {
    const char* latitude;
    const char* longitude;
};
const Place frankfurt{"50.11", "8.68"};
const Place amsterdam{"52.37", "4.90"};
const Place london{"51.51", "-0.13"};

// Where a place lies on the 620 x 310 map, exactly.
QPointF Projected(const Place& place) {
    return QPointF((std::stod(place.longitude) + 180) * 620 / 360,
                   (90 - std::stod(place.latitude)) * 620 / 360);
}

class MapView : public testing::Test {
protected:
    MapView() {
        Application->CreateForm(form);
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        QApplication::processEvents();
        ratio = form->Widget()->devicePixelRatioF();
        box = form->PAINT->Widget();
    }
    ~MapView() override { delete form; }

    // Hops 2 onward at the places (row 1 is never drawn), all of them located.
    void SetRoute(const std::vector<Place>& places) {
        form->SG->SetRowCount(static_cast<int>(places.size()) + 2);
        for (std::size_t i = 0; i < places.size(); ++i) {
            const int row = static_cast<int>(i) + 2;
            form->SG->SetCells(TTracemap::ColAddress, row, "192.0.2." + std::to_string(row));
            form->SG->SetCells(TTracemap::ColLatitude, row, places[i].latitude);
            form->SG->SetCells(TTracemap::ColLongitude, row, places[i].longitude);
        }
        form->GeoRow = static_cast<int>(places.size()) + 1;
        Settle();
    }

    void Settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // The map panel as the screen shows it, at the screen's resolution.
    QImage Shown() {
        Settle();
        return form->WPANEL->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QPointF ShownAt(const Place& place) const {
        const QPointF p = Projected(place);
        const TPointF shown = form->PAINT->ShownAt(p.x(), p.y());
        return QPointF(shown.X, shown.Y);
    }

    void Wheel(QPointF at, int notches) {
        QWheelEvent event(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
        Settle();
    }

    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, box->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }

    void Drag(QPointF from, QPointF to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            Mouse(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        Settle();
    }

    void DoubleClick(QPointF at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        Settle();
    }

    void Key(Qt::Key key) {
        QTest::keyClick(form->Widget(), key, Qt::ControlModifier);
        Settle();
    }

    // The centre of the marker drawn nearest to a point of the box: the middle of the red
    // and white device pixels within its radius, in the box's pixels.
    QPointF MarkerCentre(const QImage& shown, QPointF near) const {
        const QPointF device = near * ratio;
        const double reach = 2.4 * ratio;
        double sumX = 0;
        double sumY = 0;
        int count = 0;
        for (int y = int(device.y() - reach) - 1; y <= int(device.y() + reach) + 1; ++y)
            for (int x = int(device.x() - reach) - 1; x <= int(device.x() + reach) + 1; ++x) {
                if (!shown.rect().contains(x, y) ||
                    std::hypot(x + 0.5 - device.x(), y + 0.5 - device.y()) > reach)
                    continue;
                const QRgb pixel = shown.pixel(x, y);
                if (pixel == red || pixel == white) {
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    ++count;
                }
            }
        if (count == 0)
            return QPointF(-1000, -1000);
        return QPointF(sumX / count, sumY / count) / ratio;
    }

    TTracemap* form = nullptr;
    QWidget* box = nullptr;
    double ratio = 1;
};

// Device pixels between two points of the box.
double DevicePixels(QPointF a, QPointF b, double ratio) {
    return std::hypot(a.x() - b.x(), a.y() - b.y()) * ratio;
}

TEST_F(MapView, TheWholeWorldIsTodaysPictureAfterEveryWayBack) {
    SetRoute({frankfurt, amsterdam, london});
    const QImage whole = Shown();
    const QPointF europe = ShownAt(amsterdam);

    Wheel(europe, 5);
    EXPECT_NEAR(form->PAINT->Zoom(), std::pow(2.0, 2.5), 1e-9);
    EXPECT_NE(Shown(), whole);
    Drag(QPointF(300, 150), QPointF(260, 120));
    Key(Qt::Key_0);
    EXPECT_EQ(form->PAINT->Zoom(), 1);
    EXPECT_EQ(Shown(), whole) << "after Ctrl+0";

    Wheel(europe, 3);
    Wheel(europe, -3);
    EXPECT_EQ(Shown(), whole) << "after zooming in and out again";

    DoubleClick(europe);
    EXPECT_GT(form->PAINT->Zoom(), 1);
    DoubleClick(europe);
    EXPECT_EQ(Shown(), whole) << "after the second double-click";

    // At the whole world there is nothing to pan, and the wheel out does nothing.
    Drag(QPointF(300, 150), QPointF(200, 100));
    Wheel(europe, -2);
    EXPECT_EQ(Shown(), whole) << "after a drag and a wheel out at the whole world";
}

TEST_F(MapView, KeysZoomAboutTheMapsCentre) {
    const QPointF centre(310, 155);
    const TPointF before = form->PAINT->ShownAt(200, 80);
    Key(Qt::Key_Plus);
    EXPECT_NEAR(form->PAINT->Zoom(), std::sqrt(2.0), 1e-9);
    Key(Qt::Key_Plus);
    EXPECT_NEAR(form->PAINT->Zoom(), 2, 1e-9);
    // The map's centre stays where it is; a point beside it moves away from it.
    const TPointF middle = form->PAINT->ShownAt(310, 155);
    EXPECT_NEAR(middle.X, centre.x(), 1e-9);
    EXPECT_NEAR(middle.Y, centre.y(), 1e-9);
    const TPointF after = form->PAINT->ShownAt(200, 80);
    EXPECT_NEAR(after.X, centre.x() + 2 * (before.X - centre.x()), 1e-9);
    Key(Qt::Key_Minus);
    EXPECT_NEAR(form->PAINT->Zoom(), std::sqrt(2.0), 1e-9);
    Key(Qt::Key_0);
    EXPECT_EQ(form->PAINT->Zoom(), 1);
}

// The marker under the pointer stays there, notch after notch, to 64 times and beyond.
TEST_F(MapView, TheMarkerUnderThePointerStaysThere) {
    SetRoute({frankfurt, amsterdam, london});
    // From the first zoom on the marker stands at its exact place; the pointer is put there.
    Wheel(ShownAt(frankfurt), 1);
    const QPointF pointer = ShownAt(frankfurt);
    for (int notch = 2; notch <= 14; ++notch) {
        Wheel(pointer, 1);
        EXPECT_LE(DevicePixels(ShownAt(frankfurt), pointer, ratio), 1e-6) << "notch " << notch;
        const QPointF marker = MarkerCentre(Shown(), pointer);
        EXPECT_LE(DevicePixels(marker, pointer, ratio), 1.0)
            << "notch " << notch << ": marker at " << marker.x() << "," << marker.y();
    }
    EXPECT_GE(form->PAINT->Zoom(), 64);
    EXPECT_LE(form->PAINT->Zoom(), form->PAINT->ZoomLimit());
}

TEST_F(MapView, ADragPansByTheDraggedDistanceAndNeverPastTheEdges) {
    SetRoute({frankfurt, amsterdam, london});
    const QPointF europe = Projected(amsterdam);
    form->PAINT->ZoomAbout(8, europe.x(), europe.y());
    const QPointF before = ShownAt(amsterdam);
    Drag(QPointF(300, 150), QPointF(340, 175));
    const QPointF after = ShownAt(amsterdam);
    EXPECT_NEAR(after.x() - before.x(), 40, 1e-9);
    EXPECT_NEAR(after.y() - before.y(), 25, 1e-9);
    EXPECT_LE(DevicePixels(MarkerCentre(Shown(), after), after, ratio), 1.0);

    // Dragged far in every direction, the map's edge stops at the box's edge.
    struct Case {
        QPointF by;
        bool leftEdge, topEdge;
    };
    for (const Case& c : {Case{{5000, 0}, true, false}, Case{{-5000, 0}, false, false},
                          Case{{0, 5000}, false, true}, Case{{0, -5000}, false, false}}) {
        Drag(QPointF(310, 155), QPointF(310, 155) + c.by);
        const TPointF corner = form->PAINT->ShownAt(0, 0);
        const TPointF far = form->PAINT->ShownAt(620, 310);
        EXPECT_LE(corner.X, 1e-9);
        EXPECT_LE(corner.Y, 1e-9);
        EXPECT_GE(far.X, 620 - 1e-9);
        EXPECT_GE(far.Y, 310 - 1e-9);
        if (c.leftEdge) {
            EXPECT_NEAR(corner.X, 0, 1e-9);
        }
        if (c.topEdge) {
            EXPECT_NEAR(corner.Y, 0, 1e-9);
        }
        if (c.by.x() < 0) {
            EXPECT_NEAR(far.X, 620, 1e-9);
        }
        if (c.by.y() < 0) {
            EXPECT_NEAR(far.Y, 310, 1e-9);
        }
    }
}

// A double-click frames every located hop, with room around it; a route within one city
// gets a frame that still shows the land around it.
TEST_F(MapView, ADoubleClickFramesTheRoute) {
    struct Case {
        const char* name;
        std::vector<Place> route;
    };
    const Place unlocated{"0", "0"};
    const Place sameCity{"50.12", "8.69"};
    for (const Case& c :
         {Case{"Europe", {frankfurt, unlocated, amsterdam, london}},
          Case{"one city", {frankfurt, sameCity}}, Case{"one hop", {unlocated, london}}}) {
        SCOPED_TRACE(c.name);
        form->PAINT->ShowWhole();
        SetRoute(c.route);
        DoubleClick(QPointF(100, 100));
        const double zoom = form->PAINT->Zoom();
        EXPECT_GT(zoom, 4);
        EXPECT_LE(zoom, 620.0 / 12 + 1e-9) << "the least frame is 12 map pixels wide";
        double spanX = 0;
        for (const Place& hop : c.route) {
            if (std::string(hop.latitude) == "0")
                continue;
            const QPointF at = ShownAt(hop);
            EXPECT_GE(at.x(), 4);
            EXPECT_LE(at.x(), 616);
            EXPECT_GE(at.y(), 4);
            EXPECT_LE(at.y(), 306);
            spanX = std::max(spanX, std::abs(at.x() - ShownAt(c.route.back()).x()));
        }
        if (c.route.size() > 2) { // a frame that fits: the hops fill most of its width
            EXPECT_GE(spanX, 620 * 0.7);
        }
    }
}

// Lines and markers stand at the hops' projected places at every zoom: at the whole world
// at the pixel each lies in (as always), zoomed in exactly, within a device pixel.
TEST_F(MapView, LinesEndAtTheProjectedHops) {
    struct Case {
        double zoom;
        Place from, to; // far enough apart for a line between the markers at that zoom
    };
    const Place mainz{"50.00", "8.27"};
    for (const Case& c :
         {Case{1, frankfurt, london}, Case{8, frankfurt, amsterdam}, Case{64, frankfurt, mainz}}) {
        SCOPED_TRACE(c.zoom);
        form->PAINT->ShowWhole();
        SetRoute({c.from, c.to});
        const QPointF a = Projected(c.from);
        const QPointF b = Projected(c.to);
        const QPointF middle = (a + b) / 2;
        form->PAINT->ShowArea(middle.x() - 310 / c.zoom, middle.y() - 155 / c.zoom,
                              middle.x() + 310 / c.zoom, middle.y() + 155 / c.zoom);
        ASSERT_NEAR(form->PAINT->Zoom(), c.zoom, 1e-9);
        const bool whole = c.zoom == 1;
        const QPointF from =
            whole ? QPointF(std::trunc(a.x()), std::trunc(a.y())) : ShownAt(c.from);
        const QPointF to = whole ? QPointF(std::trunc(b.x()), std::trunc(b.y())) : ShownAt(c.to);
        if (!whole) {
            const QPointF expected = (a - middle) * c.zoom + QPointF(310, 155);
            EXPECT_LE(DevicePixels(from, expected, ratio), 1e-6);
        }
        const QImage shown = Shown();
        EXPECT_LE(DevicePixels(MarkerCentre(shown, from), from, ratio), 1.0);
        EXPECT_LE(DevicePixels(MarkerCentre(shown, to), to, ratio), 1.0);
        // Every red pixel away from the markers lies on the segment between them.
        const QPointF d = to - from;
        int onLine = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != red)
                    continue;
                const QPointF p = QPointF(x + 0.5, y + 0.5) / ratio;
                if (DevicePixels(p, from, ratio) <= 3 * ratio ||
                    DevicePixels(p, to, ratio) <= 3 * ratio)
                    continue;
                const double t = std::clamp(
                    QPointF::dotProduct(p - from, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
                EXPECT_LE(DevicePixels(p, from + t * d, ratio), std::max(ratio / 2 + 0.25, 1.25))
                    << x << "," << y;
                ++onLine;
            }
        EXPECT_GT(onLine, 0);
    }
}

// Zoomed in, the map beneath the route is drawn from the land's outlines, in the picture's
// colours: Frankfurt on land, the North Sea west of Amsterdam as sea.
TEST_F(MapView, ZoomedInTheLandIsDrawnFromItsOutlines) {
    const QPointF europe = Projected(amsterdam);
    form->PAINT->ZoomAbout(32, europe.x(), europe.y());
    const QImage shown = Shown();
    const auto pixel = [&](const Place& place) {
        const QPointF at = ShownAt(place) * ratio;
        return shown.pixel(int(at.x()), int(at.y()));
    };
    const auto land = [](QRgb c) { return qGreen(c) > qBlue(c); };
    EXPECT_FALSE(land(pixel(Place{"52.8", "3.5"}))) << "North Sea";
    EXPECT_TRUE(land(pixel(Place{"51.0", "6.0"}))) << "Rhineland";
    EXPECT_EQ(QColor(pixel(Place{"52.5", "3.0"})), QColor(14, 38, 82));
    EXPECT_EQ(QColor(pixel(Place{"51.5", "7.0"})), QColor(74, 138, 62));
}

// A reply read while the map is zoomed draws the route straight onto the screen, where a
// paint of the view puts it.
TEST_F(MapView, ARouteDrawnStraightOntoTheZoomedMapLandsWhereAPaintPutsIt) {
    const QPointF europe = Projected(amsterdam);
    form->PAINT->ZoomAbout(8, europe.x(), europe.y());
    Settle();
    const QImage bare = ::Shown(form->PAINT);
    form->SG->SetRowCount(5);
    const Place places[] = {frankfurt, amsterdam, london};
    for (int row = 2; row <= 4; ++row) {
        form->SG->SetCells(TTracemap::ColLatitude, row, places[row - 2].latitude);
        form->SG->SetCells(TTracemap::ColLongitude, row, places[row - 2].longitude);
    }
    form->GeoRow = 4;
    form->GEOPAINT(nullptr);
    const QImage direct = ::Shown(form->PAINT);
    EXPECT_NE(direct, bare);
    form->PAINT->Invalidate();
    Settle();
    const auto differences = Differences(direct, ::Shown(form->PAINT));
    EXPECT_TRUE(differences.empty()) << Describe(differences, direct);
}

TEST_F(MapView, MarkersTellTheirHopAtEveryZoom) {
    SetRoute({frankfurt, amsterdam, london});
    const QPointF europe = Projected(amsterdam);
    form->PAINT->ZoomAbout(8, europe.x(), europe.y());
    Settle();
    for (const auto& [place, row] : {std::pair{frankfurt, 2}, {amsterdam, 3}, {london, 4}}) {
        const QPointF at = ShownAt(place);
        std::string hint;
        form->PAINTGetHint(form->PAINT, int(std::lround(at.x())), int(std::lround(at.y())), hint);
        EXPECT_EQ(hint.rfind("Hop " + std::to_string(row) + ": 192.0.2." + std::to_string(row), 0),
                  0u)
            << hint;
        // Five pixels away, beyond a marker's reach, though less than a map pixel at 8x.
        hint.clear();
        form->PAINTGetHint(form->PAINT, int(std::lround(at.x())) + 5, int(std::lround(at.y())),
                           hint);
        EXPECT_EQ(hint, "");
    }
}

} // namespace
