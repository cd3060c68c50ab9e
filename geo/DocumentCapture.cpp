// Capture of the text of the page that the browser shows.
#include "app/Tracemap.h"

bool TTracemap::CaptureDocumentText(TCppWebBrowser* /*browser*/, TStrings* lines) {
    if (lines)
        lines->Clear();
    return false;
}
