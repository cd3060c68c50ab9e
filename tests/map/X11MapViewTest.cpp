// The map's view under a real X server (Xvfb): the wheel, a drag, a double-click and the
// keys go through the server (xdotool), so the toolkit's own X input handling runs, and
// what the map shows is read back from the server.
#include "MainWindowFixture.h"
#include "PumpUntil.h"
#include "Screen.h"
#include "X11Application.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr QRgb red = 0xFFFF0000;
constexpr QRgb white = 0xFFFFFFFF;

void XDoTool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

QStringList MoveTo(QPoint screen) {
    return {"mousemove", QString::number(screen.x()), QString::number(screen.y())};
}

class X11MapView : public testing::Test {
protected:
    static void SetUpTestSuite() { x11 = new X11Application("map_x11_view_tests"); }
    static void TearDownTestSuite() { delete x11; }

    // The main window with a route from Frankfurt through Amsterdam to London.
    void SetUp() override {
        if (x11->Application() == nullptr)
            GTEST_SKIP() << X11Application::Missing;
        form = ShowMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        form->SG->SetRowCount(5);
        const char* places[][2] = {{"50.11", "8.68"}, {"52.37", "4.90"}, {"51.51", "-0.13"}};
        for (int row = 2; row <= 4; ++row) {
            form->SG->SetCells(TTracemap::ColAddress, row, "192.0.2." + std::to_string(row));
            form->SG->SetCells(TTracemap::ColLatitude, row, places[row - 2][0]);
            form->SG->SetCells(TTracemap::ColLongitude, row, places[row - 2][1]);
        }
        form->GeoRow = 4;
        form->PAINT->Invalidate();
        PumpFor(100);
        // A click on the window's caption-free face makes it the active one, for the keys.
        XDoTool(MoveTo(form->Widget()->mapToGlobal(QPoint(5, 5))) << "click"
                                                                  << "1");
        ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isActiveWindow(); }));
    }
    void TearDown() override { CloseMainWindow(form); }

    QPoint Global(QPointF box) const { return form->PAINT->Widget()->mapToGlobal(box.toPoint()); }
    QPointF ShownAt(double latitude, double longitude) const {
        const TPointF at =
            form->PAINT->ShownAt((longitude + 180) * 620 / 360, (90 - latitude) * 620 / 360);
        return QPointF(at.X, at.Y);
    }
    // The map as the server shows it, once what the program drew has reached it.
    QImage ShownMap() {
        PumpFor(150);
        return Shown(form->PAINT);
    }

    static inline X11Application* x11 = nullptr;
    TTracemap* form = nullptr;
};

// As a new user tries it: a few notches of the wheel over Europe part the three markers,
// a drag moves the map with the pointer, a double-click shows the whole world again and
// another frames the route; Ctrl+0 brings back the picture as it was.
TEST_F(X11MapView, WheelDragDoubleClickAndKeysThroughTheServer) {
    const QImage whole = ShownMap();
    const QPoint pointer(318, 65); // Amsterdam's pixel
    XDoTool(MoveTo(Global(pointer)) << "click"
                                    << "--repeat"
                                    << "6"
                                    << "--delay"
                                    << "30"
                                    << "4");
    ASSERT_TRUE(PumpUntil([&] { return form->PAINT->Zoom() >= 8 - 1e-9; }));
    EXPECT_NEAR(form->PAINT->Zoom(), 8, 1e-9) << "six notches, each by the square root of 2";
    // The map point under the pointer stayed under it.
    const TPointF held = form->PAINT->ShownAt(pointer.x(), pointer.y());
    EXPECT_NEAR(held.X, pointer.x(), 1e-9);
    EXPECT_NEAR(held.Y, pointer.y(), 1e-9);

    // Three markers, each at its hop, each far from the others.
    const QImage zoomed = ShownMap();
    const QPointF hops[] = {ShownAt(50.11, 8.68), ShownAt(52.37, 4.90), ShownAt(51.51, -0.13)};
    for (int i = 0; i < 3; ++i) {
        const QPoint at(int(std::floor(hops[i].x())), int(std::floor(hops[i].y())));
        ASSERT_TRUE(zoomed.rect().contains(at)) << "hop " << i + 2;
        int marker = 0;
        for (int dy = -2; dy <= 1; ++dy)
            for (int dx = -2; dx <= 1; ++dx)
                marker += zoomed.pixel(at + QPoint(dx, dy)) == red ||
                          zoomed.pixel(at + QPoint(dx, dy)) == white;
        EXPECT_GE(marker, 10) << "hop " << i + 2;
        const QPointF next = hops[(i + 1) % 3];
        EXPECT_GT(std::hypot(next.x() - hops[i].x(), next.y() - hops[i].y()), 40);
    }

    const QPointF before = ShownAt(52.37, 4.90);
    XDoTool(MoveTo(Global(QPoint(300, 150))) << "mousedown"
                                             << "1"
                                             << "mousemove_relative"
                                             << "--"
                                             << "-60"
                                             << "-30"
                                             << "mouseup"
                                             << "1");
    ASSERT_TRUE(PumpUntil([&] { return ShownAt(52.37, 4.90).x() < before.x() - 1; }));
    EXPECT_NEAR(ShownAt(52.37, 4.90).x() - before.x(), -60, 1e-9);
    EXPECT_NEAR(ShownAt(52.37, 4.90).y() - before.y(), -30, 1e-9);

    XDoTool(MoveTo(Global(QPoint(300, 150))) << "click"
                                             << "--repeat"
                                             << "2"
                                             << "--delay"
                                             << "60"
                                             << "1");
    ASSERT_TRUE(PumpUntil([&] { return form->PAINT->Zoom() == 1; })) << "double-click";
    EXPECT_EQ(ShownMap(), whole);

    XDoTool(QStringList{"click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(PumpUntil([&] { return form->PAINT->Zoom() > 1; })) << "double-click";
    for (const QPointF& hop : {ShownAt(50.11, 8.68), ShownAt(52.37, 4.90), ShownAt(51.51, -0.13)}) {
        EXPECT_TRUE(QRectF(4, 4, 612, 302).contains(hop)) << hop.x() << "," << hop.y();
    }

    XDoTool({"key", "ctrl+0"});
    ASSERT_TRUE(PumpUntil([&] { return form->PAINT->Zoom() == 1; })) << "Ctrl+0";
    EXPECT_EQ(ShownMap(), whole);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
