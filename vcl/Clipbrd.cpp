#include "vcl/Clipbrd.h"

#include "vcl/Controls.h"

#include <QClipboard>
#include <QGuiApplication>

std::string TClipboard::AsText() const {
    return FromQString(QGuiApplication::clipboard()->text());
}

void TClipboard::SetAsText(const std::string& text) {
    QGuiApplication::clipboard()->setText(ToQString(text));
}

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
