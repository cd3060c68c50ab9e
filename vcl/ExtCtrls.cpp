#include "vcl/ExtCtrls.h"

#include <QBackingStore>
#include <QFrame>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <iterator>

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

    // A picture that fills the control paints every pixel of it: the control is opaque
    // then, and a change of a control that it covers shows nothing and so repaints nothing
    // (neither the picture nor what lies over it), as with the windows of old.
    void UpdateOpaque() {
        TJPEGImage& picture = image_->Picture();
        setAttribute(Qt::WA_OpaquePaintEvent, picture.Width() > 0 && picture.Width() >= width() &&
                                                  picture.Height() >= height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, image_->PictureFor(devicePixelRatioF()));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        UpdateOpaque();
    }

private:
    TImage* image_;
};

} // namespace

TImage::TImage(TComponent* owner) : TGraphicControl(owner, new ImageWidget(this)) {}

void TImage::SetPicture(const TJPEGImage& picture) {
    picture_ = picture;
    SetAutoSize(autoSize_);
    static_cast<ImageWidget*>(Widget())->UpdateOpaque();
    Invalidate();
}

void TImage::AddSharperPicture(int ratio, const TJPEGImage& picture) {
    QImage copy = picture.Bitmap();
    copy.setDevicePixelRatio(ratio);
    sharper_[ratio] = copy;
    scaled_ = QImage();
    Invalidate();
}

QImage TImage::PictureFor(qreal ratio) {
    if (ratio <= 1 || sharper_.empty())
        return picture_.Bitmap();
    auto nearest = sharper_.lower_bound(static_cast<int>(std::ceil(ratio)));
    if (nearest == sharper_.end())
        nearest = std::prev(sharper_.end());
    if (nearest->first == ratio)
        return nearest->second;
    if (scaled_.isNull() || scaled_.devicePixelRatio() != ratio) {
        const QSize size(qRound(picture_.Width() * ratio), qRound(picture_.Height() * ratio));
        scaled_ = nearest->second.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(ratio);
    }
    return scaled_;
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
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        box_->PaintPass(painter, event->rect());
    }
    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        std::string hint;
        if (box_->OnGetHint)
            DispatchEvent([&] { box_->OnGetHint(box_, help->pos().x(), help->pos().y(), hint); });
        // The tip stays while the pointer stays within a few pixels; farther away the point
        // is asked anew.
        constexpr int reach = 3;
        ShowHintText(
            hint, help->globalPos(), this,
            QRect(help->pos() - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1)));
        return true;
    }

private:
    TPaintBox* box_;
};

TPaintBox::TPaintBox(TComponent* owner)
    : TGraphicControl(owner, new PaintBoxWidget(this)),
      canvas_(std::make_unique<TCanvas>(static_cast<TCanvasTarget*>(this))) {}

TPaintBox::~TPaintBox() = default;

void TPaintBox::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    parentColor_ = false;
    Invalidate();
}

void TPaintBox::PaintPass(QPainter& painter, const QRect& area) {
    if (!OnPaint)
        return;
    passPainter_ = &painter;
    passArea_ = area & Widget()->rect();
    DispatchEvent([this] { OnPaint(this); });
    passPainter_ = nullptr;
}

QPainter* TPaintBox::BeginDraw(const QRect& bounds, QRect* clip) {
    if (passPainter_) {
        *clip = passArea_;
        return bounds.intersects(passArea_) ? passPainter_ : nullptr;
    }
    // Outside a paint: onto the window's screen image where the box is visible.
    QWidget* widget = Widget();
    QWidget* window = widget->window();
    const QPoint offset = widget->mapTo(window, QPoint(0, 0));
    if (screenPainter_.isActive()) { // a batch's painter, open on all the box shows
        // Only the box around what is drawn is kept: a union of every call's box would cost
        // more than the drawing, and the screen shows the same pixels either way.
        const QRect drawn = bounds.translated(offset);
        if (!screenRegion_.intersects(drawn))
            return nullptr;
        drawnBounds_ |= drawn;
        *clip = screenRegion_.boundingRect().translated(-offset);
        return &screenPainter_;
    }
    if (!widget->isVisible())
        return nullptr;
    QBackingStore* store = window->backingStore();
    if (!store || !window->windowHandle() || !window->windowHandle()->isExposed() ||
        store->paintDevice()->paintingActive())
        return nullptr;
    const QRegion visible = widget->visibleRegion() & (batchDepth_ > 0 ? widget->rect() : bounds);
    if (visible.isEmpty() || !visible.intersects(bounds))
        return nullptr;
    screenRegion_ = visible.translated(offset);
    store->beginPaint(screenRegion_);
    if (!screenPainter_.begin(store->paintDevice())) {
        store->endPaint();
        return nullptr;
    }
    if (screenRegion_.rectCount() == 1)
        screenPainter_.setClipRect(screenRegion_.boundingRect());
    else
        screenPainter_.setClipRegion(screenRegion_);
    screenPainter_.translate(offset);
    drawnBounds_ = bounds.translated(offset);
    *clip = visible.boundingRect();
    return &screenPainter_;
}

void TPaintBox::EndDraw() {
    if (batchDepth_ == 0)
        ShowOnScreen();
}

void TPaintBox::BeginBatch() {
    ++batchDepth_;
}

void TPaintBox::EndBatch() {
    if (batchDepth_ > 0 && --batchDepth_ == 0)
        ShowOnScreen();
}

void TPaintBox::ShowOnScreen() {
    if (!screenPainter_.isActive())
        return;
    screenPainter_.end();
    QBackingStore* store = Widget()->window()->backingStore();
    store->endPaint();
    store->flush(screenRegion_ & drawnBounds_, Widget()->window()->windowHandle());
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
