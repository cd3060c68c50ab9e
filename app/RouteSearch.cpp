// Route search: Start, Enter in the host field, the poll timer and Stop.
#include "app/Tracemap.h"

#include "trace/TTLPingTread.h"
#include "vcl/SysUtils.h"

namespace {

constexpr int HopColumns = 6;
constexpr char CarriageReturn = 13;

} // namespace

void TTracemap::STARTROUTE(TObject* /*Sender*/) {
    // A geolocation sequence of the previous route ends here: its download in flight is
    // cancelled unreported, so no reply of the old route reaches the new table.
    CppWebBrowser1->Stop();
    IP->SetCaption("");
    HOST->SetCaption("");
    STATUS->SetCaption("Routensuche begonnen");

    Ping = NewThread<TTLPing>(true);
    Ping->SetPriority(tpLower);
    Ping->Host = IPV4->Text();

    for (int row = 1; row < SG->RowCount(); ++row)
        for (int col = 0; col < HopColumns; ++col)
            SG->SetCells(col, row, "");
    SG->SetRowCount(2);

    {
        auto Held = Ping->Lock();
        Ping->TTL = 1;
        // Raised before the thread runs, so that a tick that comes before Execute begins
        // does not take the search as ended.
        Ping->Running = true;
    }
    Ping->Resume();

    Timer1->SetEnabled(true);
    STARTB->SetEnabled(false);
    STOPB->SetEnabled(true);
    PAINT->Repaint();
}

void TTracemap::IPV4KeyPress(TObject* /*Sender*/, char& Key) {
    if (Key == CarriageReturn && STARTB->Enabled())
        STARTROUTE(nullptr);
}

void TTracemap::Timer1Timer(TObject* /*Sender*/) {
    if (Ping == nullptr)
        return;
    // One consistent copy under the thread's lock: Running, TTL and slots 0 to TTL. A copy
    // that finds Running false holds every slot the thread wrote.
    const TTLPing::TSnapshot Copy = Ping->Snapshot();
    const int n = Copy.TTL;
    const auto Slot = [&Copy](int index) {
        return index >= 0 && index < static_cast<int>(Copy.Hops.size()) ? Copy.Hops[index]
                                                                        : std::string();
    };

    SG->SetRowCount(n + 1 <= 2 ? n + 1 : n);
    for (int r = n - 1; r >= 1; --r) {
        IP->SetCaption(Ping->GetField(Slot(0), "|", 2));
        HOST->SetCaption(Ping->GetField(Slot(0), "|", 3));
        SG->SetCells(0, r, IntToStr(r));
        SG->SetCells(1, r, Ping->GetField(Slot(r + 1), "|", 2));
        SG->SetCells(2, r, Ping->GetField(Slot(r + 1), "|", 3));
        SG->SetCells(3, r, Ping->GetField(Slot(r + 1), "|", 4));
        STATUS->SetCaption("Suche nach IP-Adresse! Nummer: " + IntToStr(n));
    }

    RE->Lines()->Clear();
    for (int slot = 0; slot <= n; ++slot)
        RE->Lines()->Add(Slot(slot));

    if (Copy.Running)
        return;

    GETCORD(nullptr);
    Timer1->SetEnabled(false);
    STARTB->SetEnabled(true);
    STOPB->SetEnabled(false);
    delete Ping; // waits until the probe loop has returned
    Ping = nullptr;
    STATUS->SetCaption("Suche nach Längen- und Breitengraden!");
}

void TTracemap::STOPBClick(TObject* /*Sender*/) {
    if (Ping == nullptr)
        return;
    Ping->Terminate();
    STATUS->SetCaption("Routensuche abgebrochen");
    IP->SetCaption("");
    HOST->SetCaption("");
    auto Held = Ping->Lock();
    Ping->Running = false;
}
