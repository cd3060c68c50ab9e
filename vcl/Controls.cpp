#include "vcl/Controls.h"

#include "vcl/SysUtils.h"

#include <QKeySequence>
#include <QShortcut>
#include <QString>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text) {
    return text.toStdString();
}

void ShowHintText(const std::string& text, const QPoint& global, QWidget* widget,
                  const QRect& area) {
    if (text.empty()) {
        QToolTip::hideText();
        return;
    }
    QString shown = ToQString(text);
    // A tooltip that looks like markup would be drawn as such: a host name or a reply value
    // from outside could bring pictures or links into the window.
    if (Qt::mightBeRichText(shown))
        shown = Qt::convertFromPlainText(shown, Qt::WhiteSpaceNoWrap);
    QToolTip::showText(global, shown, widget, area);
}

namespace {

TEventExceptionHandler& EventExceptionHandler() {
    static TEventExceptionHandler handler;
    return handler;
}

} // namespace

void SetEventExceptionHandler(TEventExceptionHandler handler) {
    EventExceptionHandler() = std::move(handler);
}

void DispatchEvent(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        if (EventExceptionHandler())
            EventExceptionHandler()(e);
    } catch (const std::exception& e) {
        if (EventExceptionHandler())
            EventExceptionHandler()(Exception(e.what()));
    }
}

// --- TComponent ---

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        delete last;
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        return nullptr;
    return components_[static_cast<std::size_t>(index)];
}

// --- TControl ---

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {}

TControl::~TControl() {
    DestroyComponents();
    if (parent_)
        parent_->RemoveChild(this);
    delete widget_;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent_)
        parent_->RemoveChild(this);
    parent_ = parent;
    if (!parent_) {
        widget_->setParent(nullptr);
        return;
    }
    widget_->setParent(parent_->Widget());
    parent_->AddChild(this);
    if (IsWindowed()) {
        widget_->raise();
    } else {
        // Non-windowed controls are painted on the parent's surface: below every
        // windowed sibling, above the non-windowed ones created before.
        QWidget* lowestWindowed = nullptr;
        for (TControl* sibling : parent_->Children()) {
            if (sibling != this && sibling->IsWindowed()) {
                lowestWindowed = sibling->Widget();
                break;
            }
        }
        if (lowestWindowed)
            widget_->stackUnder(lowestWindowed);
        else
            widget_->raise();
    }
    widget_->setVisible(visible_);
    ApplyAlign();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, width, height);
}

int TControl::Left() const {
    return widget_->x();
}
int TControl::Top() const {
    return widget_->y();
}
int TControl::Width() const {
    return widget_->width();
}
int TControl::Height() const {
    return widget_->height();
}

TPoint TControl::ScreenToClient(const TPoint& point) const {
    const QPoint client =
        widget_->mapFromGlobal(QPoint(point.X, point.Y)) - widget_->contentsRect().topLeft();
    return {client.x(), client.y()};
}

TPoint TControl::ClientToScreen(const TPoint& point) const {
    const QPoint screen =
        widget_->mapToGlobal(QPoint(point.X, point.Y) + widget_->contentsRect().topLeft());
    return {screen.x(), screen.y()};
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    ApplyAlign();
}

void TControl::ApplyAlign() {
    if (!parent_ || align_ == alNone)
        return;
    const int pw = parent_->Width();
    const int ph = parent_->Height();
    switch (align_) {
    case alNone:
        break;
    case alTop:
        SetBounds(0, 0, pw, Height());
        break;
    case alBottom:
        SetBounds(0, ph - Height(), pw, Height());
        break;
    case alLeft:
        SetBounds(0, 0, Width(), ph);
        break;
    case alRight:
        SetBounds(pw - Width(), 0, Width(), ph);
        break;
    case alClient:
        SetBounds(0, 0, pw, ph);
        break;
    }
}

bool TControl::Enabled() const {
    return widget_->isEnabled();
}
void TControl::SetEnabled(bool enabled) {
    widget_->setEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (parent_)
        widget_->setVisible(visible);
}

void TControl::Invalidate() {
    widget_->update();
}
void TControl::Repaint() {
    widget_->repaint();
}

// --- TWinControl ---

TWinControl::TWinControl(TComponent* owner, QWidget* widget, bool tabStop)
    : TControl(owner, widget), tabStop_(tabStop) {
    SetTabStop(tabStop);
}

void TWinControl::AddShortCut(TStandardKey key, TNotifyEvent onKey) {
    static constexpr QKeySequence::StandardKey keys[] = {QKeySequence::Copy, QKeySequence::Save,
                                                         QKeySequence::Open, QKeySequence::ZoomIn,
                                                         QKeySequence::ZoomOut};
    auto* shortCut = new QShortcut(Widget());
    // Ctrl+0 has no standard binding; every desktop that zooms knows it.
    shortCut->setKeys(key == skZoomReset ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_0)}
                                         : QKeySequence::keyBindings(keys[key]));
    if (!Widget()->isWindow())
        shortCut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortCut, &QShortcut::activated, [this, onKey = std::move(onKey)] {
        DispatchEvent([this, &onKey] { onKey(this); });
    });
}

TWinControl::~TWinControl() {
    // Owned controls go first, while this control's child list is still intact.
    DestroyComponents();
    for (TControl* child : std::vector<TControl*>(children_))
        child->SetParent(nullptr);
}

void TWinControl::SetTabOrder(int order) {
    tabOrder_ = order;
}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    Widget()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::CanFocus() const {
    return Widget()->isEnabled() && Widget()->isVisible() && Widget()->focusPolicy() != Qt::NoFocus;
}

bool TWinControl::Focused() const {
    return Widget()->hasFocus();
}
void TWinControl::SetFocus() {
    Widget()->setFocus(Qt::OtherFocusReason);
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> list;
    for (TControl* child : children_)
        if (auto* win = dynamic_cast<TWinControl*>(child); win && win->TabOrder() >= 0)
            list.push_back(win);
    std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    return list;
}

void TWinControl::AddChild(TControl* child) {
    children_.push_back(child);
}

void TWinControl::RemoveChild(TControl* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}
