// Pictures and the drawing surface of paint boxes.
#pragma once

#include "vcl/Controls.h"
#include "vcl/SysUtils.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

enum TBrushStyle { bsSolid, bsClear };

QColor ToQColor(TColor color);

// A JPEG picture, decoded with libjpeg.
class TJPEGImage {
public:
    // Decodes a baseline or progressive JPEG; throws EInvalidGraphic when it cannot.
    void LoadFromData(const std::string& data);
    void LoadFromFile(const std::string& fileName);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    const QImage& Bitmap() const { return image_; }

private:
    QImage image_;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A point of a drawing, in drawing coordinates, which need not be whole pixels.
struct TPointF {
    double X = 0;
    double Y = 0;
};

// Which part of a drawing a surface shows, and how large: the drawing point (x, y) shows at
// ((x - OriginX) * Scale, (y - OriginY) * Scale) of the surface. The whole view (scale 1,
// origin 0) shows the drawing pixel for pixel, a point at the whole pixel it lies in
// (counted toward zero).
struct TView {
    double Scale = 1;
    double OriginX = 0;
    double OriginY = 0;

    bool Whole() const { return Scale == 1 && OriginX == 0 && OriginY == 0; }
    // The pixel that a drawing coordinate lies in, counted toward zero, held within range.
    static int Pixel(double v);
    QPointF Shown(double x, double y) const {
        return {(x - OriginX) * Scale, (y - OriginY) * Scale};
    }
    // The drawing point shown at the surface point (x, y).
    QPointF DrawingPoint(double x, double y) const {
        return {OriginX + x / Scale, OriginY + y / Scale};
    }
    bool operator==(const TView&) const = default;
};

// A picture of filled areas and lines in drawing coordinates, drawn sharp at any scale: a
// background colour, then its layers in order, each from the zoom that it asks for on.
class TVectorPicture {
public:
    // Reads the picture format of the program's resources; throws EInvalidGraphic when the
    // data is not such a picture.
    void LoadFromData(const std::string& data);
    // The most points one run may have (the world map's longest coast has about 10 600):
    // a run beyond it is refused, before its points are read.
    static constexpr std::size_t MaxRunPoints = 1'000'000;
    // The size of the drawing the picture covers.
    double Width() const { return width_; }
    double Height() const { return height_; }
    QColor Background() const { return background_; }
    // Draws what the view shows of the picture into the area (surface coordinates): the
    // background, then every layer of that zoom, each shape only where it reaches the area.
    void Draw(QPainter& painter, const TView& view, const QRect& area) const;

private:
    // The points are kept compact, at every level of detail, and made into a path only
    // when a shape is drawn: a path of every shape would hold five times their memory.
    struct Point {
        float X;
        float Y;
    };
    struct Run {
        std::uint32_t First; // into the level's points
        std::uint32_t Count;
    };
    // Every level holds each run of the file, thinned or not, in the file's order: a shape's
    // runs stand at the same place in each.
    struct Shape {
        QRectF Bounds;
        std::uint32_t FirstRun;
        std::uint32_t RunCount;
    };
    // A level of detail: the runs thinned out so that no point of the outline moves by more
    // than the level's tolerance.
    struct Level {
        std::vector<Run> Runs;
        std::vector<Point> Points;
    };
    // The tolerances of the levels, in drawing units: every point, then a twenty-fifth and a
    // tenth of a unit (a map pixel, for the world map), for views that show a unit as a few
    // device pixels at most.
    static constexpr double Tolerances[3] = {0, 0.04, 0.1};
    struct Layer {
        bool Lines = false; // open lines; otherwise areas filled by the odd-even rule
        QColor Colour;
        double LeastZoom = 1;
        std::vector<Shape> Shapes;
        Level Levels[3];
    };
    double width_ = 0;
    double height_ = 0;
    QColor background_;
    std::vector<Layer> layers_;
};

// What a canvas draws on. BeginDraw hands out a painter for one drawing call, clipped to
// what the target shows, with the bounding box of that clip in *clip (in target
// coordinates); it returns null when nothing of bounds is shown. EndDraw shows what was
// drawn. Between BeginBatch and EndBatch (which nest) a target may keep one painter for
// all the calls and show what they drew at the last EndBatch.
class TCanvasTarget {
public:
    virtual ~TCanvasTarget() = default;
    virtual QPainter* BeginDraw(const QRect& bounds, QRect* clip) = 0;
    virtual void EndDraw() = 0;
    virtual void BeginBatch() {}
    virtual void EndBatch() {}
    // The view through which the target shows the canvas's drawing.
    virtual TView View() const { return {}; }
};

// The drawing surface of a paint box. It keeps its pen, brush and pen position between
// drawing passes; it starts with a black pen 1 pixel wide, a white solid brush and the pen
// at (0, 0). Lines and ellipses follow the class library's pixel rules: a line lights its
// first pixel and leaves out its last, one pixel per step along its longer axis, a half
// step going to the upper or left pixel; an ellipse covers its box up to but not including
// the right and bottom coordinates.
//
// Coordinates are those of the drawing. In the whole view a point lands on the pixel it
// lies in, counted toward zero; in any other view of the target, points land where the view
// shows them, exactly, while pen widths and the sizes of ellipses stay in pixels, so that a
// zoomed drawing keeps its look.
class TCanvas {
public:
    explicit TCanvas(TCanvasTarget* target) : target_(target) {}

    TColor PenColor() const { return penColor_; }
    void SetPenColor(TColor color) { penColor_ = color; }
    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int width) { penWidth_ = width < 1 ? 1 : width; }
    TColor BrushColor() const { return brushColor_; }
    // Setting a brush colour makes a clear brush solid.
    void SetBrushColor(TColor color);
    TBrushStyle BrushStyle() const { return brushStyle_; }
    void SetBrushStyle(TBrushStyle style) { brushStyle_ = style; }
    // The pixel of the pen position.
    TPoint PenPos() const;

    // Sets the pen position; draws nothing.
    void MoveTo(double x, double y);
    // Draws with the pen from the pen position to (x, y), which becomes the pen position.
    void LineTo(double x, double y);
    // Outline with the pen, fill with the brush, within the box (x1, y1) - (x2, y2); the pen
    // position stays. Beyond the whole view the box keeps its size around its centre.
    void Ellipse(int x1, int y1, int x2, int y2);
    // The ellipse of the box (x - radius, y - radius) - (x + radius, y + radius) around the
    // pixel of the point (x, y), or, beyond the whole view, around the point itself.
    void EllipseAt(double x, double y, int radius);

    // What is drawn between these (they nest) may reach the screen in one go, at the last
    // EndBatch; TCanvasBatch pairs them.
    void BeginBatch() { target_->BeginBatch(); }
    void EndBatch() { target_->EndBatch(); }

private:
    void DrawLine(QPainter& painter, const QRect& clip, TPoint from, TPoint to);
    void DrawShownLine(QPainter& painter, const QRect& clip, QPointF from, QPointF to);
    void DrawShownEllipse(QPointF centre, long long width, long long height);

    TCanvasTarget* target_;
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
    TColor brushColor_ = clWhite;
    TBrushStyle brushStyle_ = bsSolid;
    TPointF penPos_;
    std::vector<QPoint> pixels_; // reused by every line
};

// Draws everything the canvas draws during the batch's life in one go.
class TCanvasBatch {
public:
    explicit TCanvasBatch(TCanvas* canvas) : canvas_(canvas) { canvas_->BeginBatch(); }
    ~TCanvasBatch() { canvas_->EndBatch(); }
    TCanvasBatch(const TCanvasBatch&) = delete;
    TCanvasBatch& operator=(const TCanvasBatch&) = delete;

private:
    TCanvas* canvas_;
};
