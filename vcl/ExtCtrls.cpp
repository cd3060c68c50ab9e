#include "vcl/ExtCtrls.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

// --- TPanel ---

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new QFrame, false) {
    auto* frame = static_cast<QFrame*>(Widget());
    frame->setFocusPolicy(Qt::NoFocus);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    auto* frame = static_cast<QFrame*>(Widget());
    switch (bevel) {
    case bvNone:
        frame->setFrameStyle(QFrame::NoFrame);
        break;
    case bvLowered:
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case bvRaised:
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    }
}

void TPanel::SetCaption(const std::string& caption) {
    caption_ = caption;
}

// --- TImage ---

namespace {

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(TImage* image) : image_(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, image_->Picture().Bitmap());
    }

private:
    TImage* image_;
};

} // namespace

TImage::TImage(TComponent* owner) : TGraphicControl(owner, new ImageWidget(this)) {}

void TImage::SetPicture(const TJPEGImage& picture) {
    picture_ = picture;
    SetAutoSize(autoSize_);
    Invalidate();
}

void TImage::SetAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && picture_.Width() > 0)
        Widget()->resize(picture_.Width(), picture_.Height());
}

// --- TPaintBox ---

class PaintBoxWidget : public QWidget {
public:
    explicit PaintBoxWidget(TPaintBox* box) : box_(box) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (box_->needsPass_)
            box_->PaintPass();
        QPainter painter(this);
        painter.drawImage(0, 0, box_->layer_);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        QImage grown(event->size(), QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::transparent);
        box_->layer_.swap(grown);
        box_->needsPass_ = true;
    }

private:
    TPaintBox* box_;
};

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner, new PaintBoxWidget(this)) {
    layer_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    layer_.fill(Qt::transparent);
    canvas_ = std::make_unique<TCanvas>(&layer_);
    canvas_->OnChange = [this] {
        // Drawing outside a pass shows over what is there; within a pass the paint
        // event shows it.
        if (!painting_)
            Widget()->update();
    };
}

TPaintBox::~TPaintBox() = default;

void TPaintBox::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    parentColor_ = false;
    needsPass_ = true;
    Invalidate();
}

void TPaintBox::PaintPass() {
    layer_.fill(Qt::transparent);
    needsPass_ = false;
    if (!OnPaint)
        return;
    painting_ = true;
    DispatchEvent([this] { OnPaint(this); });
    painting_ = false;
}

void TPaintBox::Repaint() {
    needsPass_ = true;
    Widget()->repaint();
    // A hidden paint box gets no paint event; its surface is still brought up to date.
    if (needsPass_)
        PaintPass();
}

// --- TTimer ---

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(new QTimer) {
    QObject::connect(timer_, &QTimer::timeout, [this] {
        if (OnTimer)
            DispatchEvent([this] { OnTimer(this); });
    });
    Update();
}

TTimer::~TTimer() {
    delete timer_;
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    Update();
}

void TTimer::Update() {
    if (enabled_ && interval_ > 0)
        timer_->start(interval_);
    else
        timer_->stop();
}
