// Panels, images, paint boxes and timers.
#pragma once

#include "vcl/Graphics.h"

#include <QPainter>
#include <QRegion>

#include <map>
#include <memory>

class QTimer;

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    void SetBevelOuter(TBevelCut bevel);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

private:
    std::string caption_;
};

// Shows a picture at its top-left corner; with AutoSize it takes the picture's size.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    TJPEGImage& Picture() { return picture_; }
    void SetPicture(const TJPEGImage& picture);
    void SetAutoSize(bool on);
    // A sharper copy of the picture for screens with more device pixels than pixels: the
    // same view, `ratio` times as wide and as high. A screen of another ratio above 1 gets
    // the nearest copy at or above its ratio (else the largest), scaled to its ratio; at
    // ratio 1, and without copies, the picture itself shows.
    void AddSharperPicture(int ratio, const TJPEGImage& picture);
    // What shows on a screen of that device pixel ratio, its own ratio set.
    QImage PictureFor(qreal ratio);

private:
    TJPEGImage picture_;
    bool autoSize_ = false;
    std::map<int, QImage> sharper_;
    QImage scaled_; // the last copy scaled to a ratio of no copy
};

// A transparent surface that the program draws on in OnPaint, or directly at any time
// through its canvas. Every paint of the box comes after its parent's background and the
// controls below it and runs OnPaint, which draws over them; what is drawn outside a paint
// lands on the window's screen image at once, over what is shown there, until the next
// paint of that area. Drawing is clipped to the box.
class TPaintBox : public TGraphicControl, private TCanvasTarget {
public:
    explicit TPaintBox(TComponent* owner);
    ~TPaintBox() override;

    TCanvas* Canvas() { return canvas_.get(); }
    TColor Color() const { return color_; }
    // A new colour invalidates the paint box; the box itself is never filled with it.
    void SetColor(TColor color);
    void SetParentColor(bool on) { parentColor_ = on; }
    bool ParentColor() const { return parentColor_; }

    TNotifyEvent OnPaint;
    // The tooltip of a point of the paint box.
    TGetHintEvent OnGetHint;

private:
    friend class PaintBoxWidget;
    void PaintPass(QPainter& painter, const QRect& area);
    QPainter* BeginDraw(const QRect& bounds, QRect* clip) override;
    void EndDraw() override;
    void BeginBatch() override;
    void EndBatch() override;
    void ShowOnScreen();

    std::unique_ptr<TCanvas> canvas_;
    TColor color_ = clBtnFace;
    bool parentColor_ = true;
    // The painter of the paint in progress and the area it repaints.
    QPainter* passPainter_ = nullptr;
    QRect passArea_;
    // Drawing straight onto the window's screen image: the painter, the region it may draw
    // in, and the bounding box of what was drawn since it began (window coordinates). In a
    // batch it stays open until the batch ends.
    QPainter screenPainter_;
    QRegion screenRegion_;
    QRect drawnBounds_;
    int batchDepth_ = 0;
};

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);

    TNotifyEvent OnTimer;

private:
    void Update();

    QTimer* timer_;
    bool enabled_ = true;
    int interval_ = 1000;
};
