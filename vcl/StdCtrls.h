// Labels, edit fields and speed buttons.
#pragma once

#include "vcl/Controls.h"

class QLabel;
class QLineEdit;
class QToolButton;

// A label paints its text on its parent's surface and sizes itself to the text.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    std::string Caption() const;
    void SetCaption(const std::string& caption);

private:
    QLabel* label_;
};

// A one-line edit field. OnKeyPress sees every typed character (Enter as 13) before the
// field takes it; a handler that sets the character to 0 swallows it. Tabbing into the
// field selects its whole text.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);
    std::string Text() const;
    void SetText(const std::string& text);
    // Selects the whole text, so that typing replaces it.
    void SelectAll();

    TKeyPressEvent OnKeyPress;

private:
    QLineEdit* edit_;
};

// A flat button painted on its parent's surface; it never takes the focus.
class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Clicks the button as the user would (only when enabled).
    void Click();

    TNotifyEvent OnClick;

private:
    QToolButton* button_;
};
