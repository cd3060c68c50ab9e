#include "vcl/StdCtrls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

class EditWidget : public QLineEdit {
public:
    explicit EditWidget(TEdit* edit) : edit_(edit) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        char key = 0;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            key = 13;
        else if (event->text().size() == 1 && event->text().at(0).unicode() < 128 &&
                 event->text().at(0).unicode() >= 8)
            key = static_cast<char>(event->text().at(0).unicode());
        else if (!event->text().isEmpty() && event->text().at(0).isPrint())
            key = '?'; // a character outside the 7-bit range; handlers see that one was typed
        if (key != 0 && edit_->OnKeyPress) {
            char typed = key;
            DispatchEvent([&] { edit_->OnKeyPress(edit_, typed); });
            if (typed == 0)
                return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    TEdit* edit_;
};

} // namespace

// --- TLabel ---

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner, new QLabel), label_(nullptr) {
    label_ = static_cast<QLabel*>(Widget());
    label_->setTextFormat(Qt::PlainText);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::string TLabel::Caption() const {
    return FromQString(label_->text());
}

void TLabel::SetCaption(const std::string& caption) {
    const QString text = ToQString(caption);
    if (text == label_->text())
        return; // the same caption again changes nothing
    label_->setText(text);
    label_->adjustSize();
}

// --- TEdit ---

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new EditWidget(this), true) {
    edit_ = static_cast<QLineEdit*>(Widget());
}

std::string TEdit::Text() const {
    return FromQString(edit_->text());
}
void TEdit::SetText(const std::string& text) {
    edit_->setText(ToQString(text));
}
void TEdit::SelectAll() {
    edit_->selectAll();
}

// --- TSpeedButton ---

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner, new QToolButton) {
    button_ = static_cast<QToolButton*>(Widget());
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoRaise(false);
    button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QObject::connect(button_, &QToolButton::clicked, [this] {
        if (OnClick)
            DispatchEvent([this] { OnClick(this); });
    });
}

std::string TSpeedButton::Caption() const {
    return FromQString(button_->text());
}
void TSpeedButton::SetCaption(const std::string& caption) {
    button_->setText(ToQString(caption));
}

void TSpeedButton::Click() {
    if (button_->isEnabled())
        button_->click();
}
