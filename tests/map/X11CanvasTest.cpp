// The paint box's canvas under a real X server (Xvfb): what is drawn straight onto the
// window has to be sent to the server, where the screen is read back from, not only land
// in the window's screen image in this process.
#include "Screen.h"
#include "X11Application.h"

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr QRgb red = 0xFFFF0000;

class X11PaintBox : public testing::Test {
protected:
    static void SetUpTestSuite() {
        x11 = new X11Application("map_x11_tests");
        if (x11->Application() == nullptr)
            return;
    }
    static void TearDownTestSuite() { delete x11; }

    // A 180 x 100 paint box at (10, 10) of a grey 200 x 120 window, shown and painted.
    void SetUp() override {
        if (x11->Application() == nullptr)
            GTEST_SKIP() << X11Application::Missing;
        form = std::make_unique<TForm>(nullptr);
        form->SetColor(clGray);
        form->SetClientSize(200, 120);
        box = new TPaintBox(form.get());
        box->SetParent(form.get());
        box->SetBounds(10, 10, 180, 100);
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        QApplication::processEvents();
    }

    // The box as the server shows it, once the paint that draw makes has been shown.
    QImage ShownAfterPaint(const std::function<void()>& draw) {
        box->OnPaint = [&](TObject*) { draw(); };
        box->Invalidate();
        QApplication::processEvents();
        box->OnPaint = nullptr;
        return Shown(box);
    }

    static inline X11Application* x11 = nullptr;
    std::unique_ptr<TForm> form;
    TPaintBox* box = nullptr;
};

// A route-like pass (lines from outside the box across it, markers, a change of pen between
// the calls): drawn directly, batched or call by call, the server shows what a paint of the
// same calls shows, with no event-loop turn in between to repaint anything.
TEST_F(X11PaintBox, DirectDrawingReachesTheServerAsAPaintOfTheSameCalls) {
    TCanvas* canvas = box->Canvas();
    const auto route = [&] {
        canvas->SetPenColor(clRed);
        canvas->SetPenWidth(1);
        canvas->MoveTo(-20, 4);
        const int points[][2] = {{170, 90}, {30, 80}, {120, 8}, {250, 60}, {60, 50}};
        for (const auto& point : points) {
            canvas->LineTo(point[0], point[1]);
            canvas->SetPenColor(clWhite);
            canvas->SetBrushColor(clRed);
            canvas->Ellipse(point[0] - 2, point[1] - 2, point[0] + 2, point[1] + 2);
            canvas->SetPenColor(clRed);
        }
    };
    const QImage painted = ShownAfterPaint(route);
    int reds = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            reds += painted.pixel(x, y) == red;
    ASSERT_GT(reds, 300) << "the paint drew the route";
    for (const bool batched : {true, false}) {
        box->Invalidate(); // back to the bare window
        QApplication::processEvents();
        ASSERT_NE(Shown(box), painted);
        if (batched) {
            const TCanvasBatch batch(canvas);
            route();
        } else {
            route();
        }
        const QImage direct = Shown(box);
        const auto differences = Differences(direct, painted);
        EXPECT_TRUE(differences.empty())
            << (batched ? "batched: " : "call by call: ") << Describe(differences, direct);
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
