#include "vcl/ExtCtrls.h"

#include <QBackingStore>
#include <QFrame>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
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

    // An open hand where a drag can pan the view, a closed one while it does.
    void UpdateCursor() {
        if (dragging_)
            setCursor(Qt::ClosedHandCursor);
        else if (box_->Zoom() > 1)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        box_->PaintPass(painter, event->rect());
    }
    // A notch of the wheel (120) zooms by the square root of two: a dozen notches from the
    // whole view to 64 times. Finer wheels and touchpads zoom in proportion.
    void wheelEvent(QWheelEvent* event) override {
        const int delta = event->angleDelta().y();
        if (box_->ZoomLimit() <= 1 || delta == 0) {
            event->ignore();
            return;
        }
        const QPointF at = event->position();
        box_->ZoomAbout(std::pow(2.0, delta / 240.0), at.x(), at.y());
        UpdateCursor();
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || box_->Zoom() <= 1) {
            QWidget::mousePressEvent(event);
            return;
        }
        dragging_ = true;
        dragFrom_ = event->position();
        UpdateCursor();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) {
            QWidget::mouseMoveEvent(event);
            return;
        }
        const QPointF to = event->position();
        box_->PanBy(to.x() - dragFrom_.x(), to.y() - dragFrom_.y());
        dragFrom_ = to;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && dragging_) {
            dragging_ = false;
            UpdateCursor();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !box_->OnDblClick) {
            QWidget::mouseDoubleClickEvent(event);
            return;
        }
        dragging_ = false;
        DispatchEvent([this] { box_->OnDblClick(box_); });
        UpdateCursor();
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
    bool dragging_ = false;
    QPointF dragFrom_;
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

void TPaintBox::SetZoomLimit(double limit) {
    zoomLimit_ = std::max(limit, 1.0);
    SetView(view_);
}

void TPaintBox::SetViewBackground(std::shared_ptr<const TVectorPicture> picture) {
    background_ = std::move(picture);
    ShowViewChange();
}

void TPaintBox::ZoomAbout(double factor, double x, double y) {
    if (!(factor > 0))
        return;
    const double scale = std::clamp(view_.Scale * factor, 1.0, zoomLimit_);
    const QPointF held = view_.DrawingPoint(x, y);
    SetView(TView{scale, held.x() - x / scale, held.y() - y / scale});
}

void TPaintBox::PanBy(double dx, double dy) {
    SetView(TView{view_.Scale, view_.OriginX - dx / view_.Scale, view_.OriginY - dy / view_.Scale});
}

void TPaintBox::ShowArea(double left, double top, double right, double bottom) {
    const double width = std::max(std::abs(right - left), 1e-9);
    const double height = std::max(std::abs(bottom - top), 1e-9);
    const double scale = std::clamp(std::min(Width() / width, Height() / height), 1.0, zoomLimit_);
    const double centreX = (left + right) / 2;
    const double centreY = (top + bottom) / 2;
    SetView(TView{scale, centreX - Width() / scale / 2, centreY - Height() / scale / 2});
}

void TPaintBox::ShowWhole() {
    SetView(TView{});
}

TPointF TPaintBox::ShownAt(double x, double y) const {
    if (view_.Whole())
        return {double(TView::Pixel(x)), double(TView::Pixel(y))};
    const QPointF shown = view_.Shown(x, y);
    return {shown.x(), shown.y()};
}

void TPaintBox::SetView(TView view) {
    // A scale a rounding error away from 1 is the whole drawing, and so is one that is no
    // number.
    view.Scale = std::isnan(view.Scale) ? 1 : std::clamp(view.Scale, 1.0, zoomLimit_);
    if (view.Scale < 1 + 1e-9)
        view.Scale = 1;
    const double spanX = std::max(Width() - Width() / view.Scale, 0.0);
    const double spanY = std::max(Height() - Height() / view.Scale, 0.0);
    view.OriginX = std::isfinite(view.OriginX) ? std::clamp(view.OriginX, 0.0, spanX) : 0;
    view.OriginY = std::isfinite(view.OriginY) ? std::clamp(view.OriginY, 0.0, spanY) : 0;
    if (view.Scale == 1)
        view = TView{};
    if (view == view_)
        return;
    view_ = view;
    ShowViewChange();
}

void TPaintBox::ShowViewChange() {
    // Opaque where the background covers the box, so that what lies below paints nothing.
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent, background_ && !view_.Whole());
    static_cast<PaintBoxWidget*>(Widget())->UpdateCursor();
    Invalidate();
}

void TPaintBox::PaintPass(QPainter& painter, const QRect& area) {
    if (background_ && !view_.Whole())
        background_->Draw(painter, view_, area & Widget()->rect());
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
