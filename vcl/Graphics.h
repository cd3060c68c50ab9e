// Pictures and the drawing surface of paint boxes.
#pragma once

#include "vcl/Controls.h"
#include "vcl/SysUtils.h"

#include <QColor>
#include <QImage>
#include <QPoint>

#include <string>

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

// The drawing surface of a paint box. It keeps its pen, brush and pen position between
// drawing passes and draws onto the paint box's own layer.
class TCanvas {
public:
    explicit TCanvas(QImage* layer) : layer_(layer) {}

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

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Outline with the pen, fill with the brush, within the box (x1, y1) - (x2, y2).
    void Ellipse(int x1, int y1, int x2, int y2);

    // Called by the paint box whenever the canvas drew something.
    std::function<void()> OnChange;

private:
    void Changed();

    QImage* layer_;
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
    TColor brushColor_ = clWhite;
    TBrushStyle brushStyle_ = bsSolid;
    TPoint penPos_;
};
