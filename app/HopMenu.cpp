// The hop table's context menu, which opens a hop's host in the web browser.
#include "app/BrowsableHost.h"
#include "app/Tracemap.h"

#include "win32/ShellAPI.h"

using namespace win32;

void TTracemap::SGContextPopup(TObject* /*Sender*/, const TPoint& MousePos, bool& /*Handled*/) {
    MD(nullptr, mbRight, ssRight, MousePos.X, MousePos.Y);
}

void TTracemap::MD(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, int X, int Y) {
    int col = -1;
    int row = -1;
    SG->MouseToCell(X, Y, col, row);
    if (row <= 0 || col <= 0) {
        OPEN_URI->SetVisible(false);
        return;
    }
    if (Button == mbLeft) {
        OPEN_URI->SetVisible(true);
        SelectedHost = SG->Cells(ColHost, row);
        if (SelectedHost.empty()) {
            SelectedHost = SG->Cells(ColAddress, row);
            if (SelectedHost.empty())
                OPEN_URI->SetVisible(false);
        }
        // A silent hop's 0.0.0.0, loopback, "localhost" and the like lead to no host of the
        // route: they are not offered.
        if (IsNeverOpened(SelectedHost))
            OPEN_URI->SetVisible(false);
    }
    OPEN_URI->SetCaption("< " + SelectedHost + " > im Browser öffnen");
}

// A wheel notch offers the host of the row under the pointer, as a left press there would;
// the grid then moves its current row, since the event stays unhandled.
void TTracemap::WHEEL(TObject* /*Sender*/, TShiftState /*Shift*/, const TPoint& MousePos,
                      bool& /*Handled*/) {
    const TPoint client = SG->ScreenToClient(MousePos);
    MD(nullptr, mbLeft, ssLeft, client.X, client.Y);
}

void TTracemap::OPEN_URIClick(TObject* /*Sender*/) {
    // The host comes from the name service or the hosts file: only a plain host name or
    // address is opened, so that no crafted name can steer the browser elsewhere.
    const std::string file = BrowserTextFor(SelectedHost);
    if (file.empty())
        return;
    ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
