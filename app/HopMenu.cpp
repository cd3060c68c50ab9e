// The hop table's context menu, which opens a hop's host in the web browser.
#include "app/BrowsableHost.h"
#include "app/Tracemap.h"

#include "win32/ShellAPI.h"

using namespace win32;

void TTracemap::SGContextPopup(TObject* /*Sender*/, const TPoint& mousePos, bool& /*Handled*/) {
    MD(nullptr, mbRight, ssRight, mousePos.X, mousePos.Y);
}

void TTracemap::MD(TObject* /*Sender*/, TMouseButton button, TShiftState /*Shift*/, int x, int y) {
    int col = -1;
    int row = -1;
    SG->MouseToCell(x, y, col, row);
    if (row <= 0 || col <= 0) {
        OPEN_URI->SetVisible(false);
        return;
    }
    if (button == mbLeft) {
        OPEN_URI->SetVisible(true);
        SelectedHost = SG->Cells(2, row);
        if (SelectedHost.empty()) {
            SelectedHost = SG->Cells(1, row);
            if (SelectedHost.empty())
                OPEN_URI->SetVisible(false);
        }
    }
    OPEN_URI->SetCaption("< " + SelectedHost + " > im Browser öffnen");
}

// A wheel notch offers the host of the row under the pointer, as a left press there would;
// the grid then moves its current row, since the event stays unhandled.
void TTracemap::WHEEL(TObject* /*Sender*/, TShiftState /*Shift*/, const TPoint& mousePos,
                      bool& /*Handled*/) {
    const TPoint client = SG->ScreenToClient(mousePos);
    MD(nullptr, mbLeft, ssLeft, client.X, client.Y);
}

void TTracemap::OPEN_URIClick(TObject* /*Sender*/) {
    // The host comes from the name service or the hosts file: only a plain host name or
    // address is opened, so that no crafted name can steer the browser elsewhere.
    if (!IsBrowsableHost(SelectedHost))
        return;
    const std::string file = "http:\\\\" + SelectedHost;
    ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
