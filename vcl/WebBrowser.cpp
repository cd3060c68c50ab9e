#include "vcl/WebBrowser.h"

#include <QWidget>

TCppWebBrowser::TCppWebBrowser(TComponent* owner) : TWinControl(owner, new QWidget, true) {
    Widget()->setAutoFillBackground(true);
}
