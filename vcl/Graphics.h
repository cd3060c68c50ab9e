// Pictures and the drawing surface of paint boxes.
#pragma once

#include "vcl/Controls.h"
#include "vcl/SysUtils.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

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
};

// The drawing surface of a paint box. It keeps its pen, brush and pen position between
// drawing passes; it starts with a black pen 1 pixel wide, a white solid brush and the pen
// at (0, 0). Lines and ellipses follow the class library's pixel rules: a line lights its
// first pixel and leaves out its last, one pixel per step along its longer axis, a half
// step going to the upper or left pixel; an ellipse covers its box up to but not including
// the right and bottom coordinates.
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
    TPoint PenPos() const { return penPos_; }

    // Sets the pen position; draws nothing.
    void MoveTo(int x, int y);
    // Draws with the pen from the pen position to (x, y), which becomes the pen position.
    void LineTo(int x, int y);
    // Outline with the pen, fill with the brush, within the box (x1, y1) - (x2, y2); the pen
    // position stays.
    void Ellipse(int x1, int y1, int x2, int y2);

    // What is drawn between these (they nest) may reach the screen in one go, at the last
    // EndBatch; TCanvasBatch pairs them.
    void BeginBatch() { target_->BeginBatch(); }
    void EndBatch() { target_->EndBatch(); }

private:
    void DrawLine(QPainter& painter, const QRect& clip, TPoint from, TPoint to);

    TCanvasTarget* target_;
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
    TColor brushColor_ = clWhite;
    TBrushStyle brushStyle_ = bsSolid;
    TPoint penPos_;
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
