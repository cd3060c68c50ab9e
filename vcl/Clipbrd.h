// The clipboard of the desktop.
#pragma once

#include <string>

class TClipboard {
public:
    std::string AsText() const;
    void SetAsText(const std::string& text);
};

// The one clipboard object.
TClipboard* Clipboard();
