// Components and controls: the base classes of every widget wrapper, event types and the
// binding of events to member functions of a form.
#pragma once

#include "vcl/Classes.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QString;
class TWinControl;
class TPopupMenu;

using TColor = unsigned int; // 0x00BBGGRR, as the class library keeps colours
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clBtnFace = 0xFF00000F;    // system colour: the dialog face
constexpr TColor clWindowText = 0xFF000008; // system colour: window text

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = int;

struct TPoint {
    int X = 0;
    int Y = 0;
};

using TNotifyEvent = std::function<void(TObject*)>;
using TKeyPressEvent = std::function<void(TObject*, char&)>;
using TMouseEvent = std::function<void(TObject*, TMouseButton, TShiftState, int, int)>;
using TContextPopupEvent = std::function<void(TObject*, const TPoint&, bool&)>;
using TMouseWheelUpDownEvent = std::function<void(TObject*, TShiftState, const TPoint&, bool&)>;
// Asks for the tooltip at a point (X, Y) of the control's client area: the handler sets the
// text, which is shown as plain text; left empty, the point has none of its own.
using TGetHintEvent = std::function<void(TObject*, int, int, std::string&)>;

// Binds an event to a member function of a form, as the class library's closures do.
template <class Form, class... Args>
std::function<void(Args...)> Bind(Form* form, void (Form::*method)(Args...)) {
    return [form, method](Args... args) { (form->*method)(std::forward<Args>(args)...); };
}

class Exception;

// Runs an event handler; an exception that escapes it goes to the event exception handler
// (the application object installs itself there) and does not end the program.
void DispatchEvent(const std::function<void()>& handler);

// Where exceptions that escape event handlers go; an empty handler drops them.
using TEventExceptionHandler = std::function<void(const Exception&)>;
void SetEventExceptionHandler(TEventExceptionHandler handler);

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

// Shows text as a tooltip at a global point while the pointer stays inside area (a rectangle
// of widget; an empty one: anywhere on it), or hides the tooltip when text is empty. The text
// is never read as markup.
void ShowHintText(const std::string& text, const QPoint& global, QWidget* widget,
                  const QRect& area);

// A component owns the components created with it as owner and deletes them, last
// created first, when it is deleted.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;

protected:
    // Deletes the owned components, last created first.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

// A control wraps one Qt widget, which it owns.
class TControl : public TComponent {
public:
    ~TControl() override;

    QWidget* Widget() const { return widget_.data(); }
    virtual bool IsWindowed() const { return false; }

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetAlign(TAlign align);
    TAlign Align() const { return align_; }

    // Client coordinates count from the top-left corner inside the control's border.
    TPoint ScreenToClient(const TPoint& point) const;
    TPoint ClientToScreen(const TPoint& point) const;

    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    // Schedules a repaint; Repaint paints at once.
    void Invalidate();
    virtual void Repaint();

    // Places the control by its alignment within its parent's client area.
    void ApplyAlign();

protected:
    TControl(TComponent* owner, QWidget* widget);

private:
    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    TAlign align_ = alNone;
    bool visible_ = true;
    TPopupMenu* popupMenu_ = nullptr;
};

// The desktop's standard keys for the commands a program binds (Ctrl+C, Ctrl+S and Ctrl+O on
// most desktops; zooming in and out with Ctrl+Plus and Ctrl+Minus, back to the whole view
// with Ctrl+0).
enum TStandardKey { skCopy, skSave, skOpen, skZoomIn, skZoomOut, skZoomReset };

// A control with a window of its own: it can take the focus and lies above every
// non-windowed control of the same parent.
class TWinControl : public TControl {
public:
    ~TWinControl() override;
    bool IsWindowed() const override { return true; }

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();

    // Runs onKey when the standard key is pressed: while this control has the focus, or, for
    // a top-level window (a form), anywhere in it.
    void AddShortCut(TStandardKey key, TNotifyEvent onKey);

    // Windowed children in tab order.
    std::vector<TWinControl*> TabList() const;
    void AddChild(TControl* child);
    const std::vector<TControl*>& Children() const { return children_; }
    void RemoveChild(TControl* child);

protected:
    TWinControl(TComponent* owner, QWidget* widget, bool tabStop);

private:
    int tabOrder_ = -1;
    bool tabStop_;
    std::vector<TControl*> children_;
};

// A control painted on its parent's surface.
class TGraphicControl : public TControl {
protected:
    using TControl::TControl;
};
