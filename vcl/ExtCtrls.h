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
//
// The drawing spans the box as it is at zoom 1 and shows through a view (TView), the whole
// of it at first. With a zoom limit above 1 the user zooms with the mouse wheel about the
// pointer and pans by dragging with the left button; the view never leaves the drawing. In
// any view but the whole one the box paints its view background first and is opaque.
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

    TView View() const override { return view_; }
    double Zoom() const { return view_.Scale; }
    double ZoomLimit() const { return zoomLimit_; }
    void SetZoomLimit(double limit);
    // What shows beneath the drawing in every view but the whole one.
    void SetViewBackground(std::shared_ptr<const TVectorPicture> picture);
    // Zooms by the factor about a point of the box, which keeps showing the same drawing
    // point unless the view would leave the drawing.
    void ZoomAbout(double factor, double x, double y);
    // Moves the view by a distance in the box's pixels, as a drag does.
    void PanBy(double dx, double dy);
    // The largest view within the zoom limit that shows the drawing's rectangle, centred.
    void ShowArea(double left, double top, double right, double bottom);
    void ShowWhole();
    // Where the canvas puts a drawing point in the box (TCanvas's rules).
    TPointF ShownAt(double x, double y) const;

    TNotifyEvent OnPaint;
    // The tooltip of a point of the paint box.
    TGetHintEvent OnGetHint;
    TNotifyEvent OnDblClick;

private:
    friend class PaintBoxWidget;
    void PaintPass(QPainter& painter, const QRect& area);
    void SetView(TView view);
    // The box's opacity, cursor and a repaint for the view and background it now has.
    void ShowViewChange();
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
    TView view_;
    double zoomLimit_ = 1;
    std::shared_ptr<const TVectorPicture> background_;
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
