// The embedded web browser control.
#pragma once

#include "vcl/Controls.h"

class TCppWebBrowser : public TWinControl {
public:
    explicit TCppWebBrowser(TComponent* owner);
};
