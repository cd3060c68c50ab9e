// Panels, images, paint boxes and timers.
#pragma once

#include "vcl/Graphics.h"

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

private:
    TJPEGImage picture_;
    bool autoSize_ = false;
};

// A transparent surface that the program draws on in OnPaint, or directly at any time
// through its canvas. A repaint starts from a clear surface and runs OnPaint; what is
// drawn outside OnPaint lies over what is already shown until the next repaint.
class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* owner);
    ~TPaintBox() override;

    TCanvas* Canvas() { return canvas_.get(); }
    TColor Color() const { return color_; }
    // A new colour invalidates the paint box; the box itself is never filled with it.
    void SetColor(TColor color);
    void SetParentColor(bool on) { parentColor_ = on; }
    bool ParentColor() const { return parentColor_; }
    // Paints at once: clears the surface and runs OnPaint.
    void Repaint() override;
    // What the paint box shows, over a transparent background.
    const QImage& Surface() const { return layer_; }

    TNotifyEvent OnPaint;

private:
    friend class PaintBoxWidget;
    void PaintPass();

    QImage layer_;
    std::unique_ptr<TCanvas> canvas_;
    TColor color_ = clBtnFace;
    bool parentColor_ = true;
    bool needsPass_ = true;
    bool painting_ = false;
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
