// The paint box's canvas: pen state, the pixels of lines and ellipses, clipping, drawing
// in a paint and straight onto the screen.
#include "Screen.h"

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <utility>

namespace {

constexpr QRgb gray = 0xFF808080;
constexpr QRgb red = 0xFFFF0000;
constexpr QRgb white = 0xFFFFFFFF;

using Pixels = std::set<std::pair<int, int>>;

// A 20 x 10 paint box at (5, 5) of a grey 30 x 20 window.
class PaintBoxOnWindow : public testing::Test {
protected:
    PaintBoxOnWindow() {
        form.SetColor(clGray);
        form.SetClientSize(30, 20);
        box = new TPaintBox(&form);
        box->SetParent(&form);
        box->SetBounds(5, 5, 20, 10);
        form.Show();
        QApplication::processEvents();
    }

    // Runs draw on the canvas, either in a paint of the box or directly, and returns the
    // pixels of the window that are no longer grey, in the box's coordinates, with colours.
    std::set<std::pair<std::pair<int, int>, QRgb>> DrawnBy(bool inPaint,
                                                           const std::function<void()>& draw) {
        if (inPaint) {
            box->OnPaint = [&](TObject*) { draw(); };
            box->Invalidate();
            QApplication::processEvents();
            box->OnPaint = nullptr;
        } else {
            draw();
        }
        std::set<std::pair<std::pair<int, int>, QRgb>> drawn;
        const QImage window = Shown(&form);
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x)
                if (window.pixel(x, y) != gray)
                    drawn.insert({{x - 5, y - 5}, window.pixel(x, y)});
        return drawn;
    }

    TForm form{nullptr};
    TPaintBox* box = nullptr;
};

TEST_F(PaintBoxOnWindow, CanvasStartsWithABlackOnePixelPenAtTheOrigin) {
    TCanvas* canvas = box->Canvas();
    EXPECT_EQ(canvas->PenColor(), clBlack);
    EXPECT_EQ(canvas->PenWidth(), 1);
    EXPECT_EQ(canvas->PenPos().X, 0);
    EXPECT_EQ(canvas->PenPos().Y, 0);
    canvas->SetBrushStyle(bsClear);
    canvas->SetBrushColor(clRed);
    EXPECT_EQ(canvas->BrushStyle(), bsSolid);
    canvas->LineTo(7, 3);
    canvas->Ellipse(1, 1, 5, 5);
    EXPECT_EQ(canvas->PenPos().X, 7); // a line moves the pen, an ellipse does not
    EXPECT_EQ(canvas->PenPos().Y, 3);
}

struct LineCase {
    const char* name;
    QPoint from;
    QPoint to;
    Pixels pixels;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class Lines : public PaintBoxOnWindow,
              public testing::WithParamInterface<std::tuple<LineCase, bool>> {};

// The first pixel is drawn, the last is not; one pixel per step along the longer axis; a
// line passing half-way between two pixels lights the upper or the left one.
TEST_P(Lines, LightTheirPixelsWithoutTheEndPoint) {
    // Named apart, not bound as a pair: clang 14 (the sanitizer builds) cannot capture a
    // structured binding in a lambda.
    const LineCase& c = std::get<0>(GetParam());
    const bool inPaint = std::get<1>(GetParam());
    TCanvas* canvas = box->Canvas();
    const auto drawn = DrawnBy(inPaint, [&] {
        canvas->SetPenColor(clRed);
        canvas->MoveTo(c.from.x(), c.from.y());
        canvas->LineTo(c.to.x(), c.to.y());
    });
    Pixels pixels;
    for (const auto& [point, colour] : drawn) {
        pixels.insert(point);
        EXPECT_EQ(colour, red);
    }
    EXPECT_EQ(pixels, c.pixels);
    EXPECT_EQ(canvas->PenPos().X, c.to.x());
    EXPECT_EQ(canvas->PenPos().Y, c.to.y());
}

Pixels Row(int y, int x1, int x2) {
    Pixels pixels;
    for (int x = x1; x <= x2; ++x)
        pixels.insert({x, y});
    return pixels;
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, Lines,
    testing::Combine(
        testing::Values(
            LineCase{"Rightward", {1, 1}, {6, 1}, Row(1, 1, 5)},
            LineCase{"Leftward", {6, 1}, {1, 1}, Row(1, 2, 6)},
            LineCase{"Diagonal", {1, 3}, {5, 7}, {{1, 3}, {2, 4}, {3, 5}, {4, 6}}},
            LineCase{"HalfStepGoesUp", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
            LineCase{"HalfStepGoesUpBackwards", {4, 1}, {0, 0}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}}},
            LineCase{"HalfStepGoesLeft", {0, 0}, {1, 4}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
            LineCase{"SteepUpward",
                     {9, 9},
                     {7, 2},
                     {{9, 9}, {9, 8}, {8, 7}, {8, 6}, {8, 5}, {8, 4}, {7, 3}}},
            LineCase{"ToItsOwnStart", {3, 3}, {3, 3}, {}},
            LineCase{"ClippedToTheBox", {-3, 2}, {25, 2}, Row(2, 0, 19)},
            LineCase{"FarOutside", {-2000000000, -5}, {2000000000, 15}, Row(5, 0, 19)}),
        testing::Bool()),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "InPaint" : "Direct");
    });

class Ellipses : public PaintBoxOnWindow, public testing::WithParamInterface<bool> {};

// The marker's box (x - 2, y - 2) - (x + 2, y + 2): a red dot with a white rim, filling
// the box but for its right column and bottom row, red at (x, y).
TEST_P(Ellipses, FillTheirBoxButForTheRightColumnAndBottomRow) {
    TCanvas* canvas = box->Canvas();
    const auto drawn = DrawnBy(GetParam(), [&] {
        canvas->SetPenColor(clWhite);
        canvas->SetBrushColor(clRed);
        canvas->Ellipse(2, 2, 6, 6);    // centre (4, 4)
        canvas->Ellipse(-2, -2, 2, 2);  // centre (0, 0), mostly outside the box
        canvas->Ellipse(18, 8, 22, 12); // centre (20, 10), just outside but for a corner
    });
    const std::set<std::pair<std::pair<int, int>, QRgb>> expected = {
        {{3, 2}, white},  {{4, 2}, white},  {{2, 3}, white}, {{3, 3}, red},   {{4, 3}, red},
        {{5, 3}, white},  {{2, 4}, white},  {{3, 4}, red},   {{4, 4}, red},   {{5, 4}, white},
        {{3, 5}, white},  {{4, 5}, white},  {{0, 0}, red},   {{1, 0}, white}, {{0, 1}, white},
        {{19, 8}, white}, {{18, 9}, white}, {{19, 9}, red}};
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(canvas->PenPos().X, 0);
}

INSTANTIATE_TEST_SUITE_P(Canvas, Ellipses, testing::Bool(),
                         [](const auto& param) { return param.param ? "InPaint" : "Direct"; });

TEST_F(PaintBoxOnWindow, DirectDrawingLiesOverTheScreenUntilTheNextPaint) {
    TCanvas* canvas = box->Canvas();
    canvas->SetPenColor(clRed);
    canvas->MoveTo(0, 0);
    canvas->LineTo(3, 0);
    canvas->MoveTo(0, 9);
    canvas->LineTo(3, 9);
    const QImage shown = Shown(box);
    EXPECT_EQ(shown.pixel(2, 0), red); // the first line stays under the second
    EXPECT_EQ(shown.pixel(2, 9), red);
    box->Invalidate();
    QApplication::processEvents();
    EXPECT_EQ(Shown(box).pixel(2, 0), gray); // a paint without a handler shows what is below
}

// A batch (batches nest) draws the same pixels as the calls alone, and shows them when
// the outermost batch ends; a paint's drawing is not held back.
TEST_F(PaintBoxOnWindow, BatchShowsWhatItsCallsDrawWhenItEnds) {
    TCanvas* canvas = box->Canvas();
    const auto draw = [&] {
        canvas->SetPenColor(clRed);
        canvas->MoveTo(-3, 2);
        canvas->LineTo(25, 7);
        canvas->SetPenColor(clWhite);
        canvas->SetBrushColor(clRed);
        canvas->Ellipse(2, 2, 6, 6);
        canvas->Ellipse(18, 8, 22, 12);
    };
    const auto alone = DrawnBy(false, draw);
    ASSERT_FALSE(alone.empty());
    box->Invalidate();
    QApplication::processEvents();
    for (const bool inPaint : {false, true}) {
        const auto batched = DrawnBy(inPaint, [&] {
            const TCanvasBatch outer(canvas);
            {
                const TCanvasBatch inner(canvas);
                draw();
            }
            canvas->SetPenColor(clRed);
            canvas->MoveTo(0, 9);
            canvas->LineTo(3, 9);
        });
        auto expected = alone;
        for (int x = 0; x < 3; ++x)
            expected.insert({{x, 9}, red});
        EXPECT_EQ(batched, expected) << (inPaint ? "in a paint" : "direct");
        box->Invalidate();
        QApplication::processEvents();
    }
}

TEST_F(PaintBoxOnWindow, FirstChangeOfTheColourRepaintsOnceLaterOnesNever) {
    int paints = 0;
    box->OnPaint = [&](TObject*) { ++paints; };
    box->SetColor(clRed);
    QApplication::processEvents();
    EXPECT_EQ(paints, 1);
    box->SetColor(clRed);
    QApplication::processEvents();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(box->Color(), clRed);
    EXPECT_FALSE(box->ParentColor());
}

} // namespace
