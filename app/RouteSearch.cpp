// Route search: Start, Enter in the host field, the poll timer and Stop.
#include "app/Tracemap.h"

#include "trace/PingWithTTL.h"
#include "trace/TTLPingTread.h"
#include "vcl/SysUtils.h"

namespace {

// One field of a probe line.
std::string Field(const std::string& line, int index) {
    return TTLPing::GetField(line, ProbeLineDelimiter, index);
}

} // namespace

void TTracemap::STARTROUTE(TObject* /*Sender*/) {
    // A geolocation sequence of the previous route ends here: its download in flight is
    // cancelled unreported, so no reply of the old route reaches the new table.
    CppWebBrowser1->Stop();
    RouteTime.clear();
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
    HopInfo.clear();

    {
        auto held = Ping->Lock();
        Ping->TTL = 1;
        // Raised before the thread runs, so that a tick that comes before Execute begins
        // does not take the search as ended.
        Ping->Running = true;
    }
    Ping->Resume();

    Timer1->SetEnabled(true);
    STARTB->SetEnabled(false);
    STOPB->SetEnabled(true);
    PAINT->ShowWhole();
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
    const TTLPing::TSnapshot copy = Ping->Snapshot();
    const int n = copy.TTL;
    const auto hop = [&copy](int index) {
        return index >= 0 && index < static_cast<int>(copy.Hops.size()) ? copy.Hops[index]
                                                                        : std::string();
    };

    SG->SetRowCount(n + 1 <= 2 ? n + 1 : n);
    for (int r = n - 1; r >= 1; --r) {
        IP->SetCaption(Field(hop(TTLPing::ResolutionSlot), ProbeField::Address));
        HOST->SetCaption(Field(hop(TTLPing::ResolutionSlot), ProbeField::Name));
        SG->SetCells(ColNumber, r, IntToStr(r));
        SG->SetCells(ColAddress, r, Field(hop(TTLPing::ProbeSlot(r)), ProbeField::Address));
        SG->SetCells(ColHost, r, Field(hop(TTLPing::ProbeSlot(r)), ProbeField::Name));
        SG->SetCells(ColRoundTrip, r, Field(hop(TTLPing::ProbeSlot(r)), ProbeField::RoundTrip));
        STATUS->SetCaption("Suche nach IP-Adresse! Nummer: " + IntToStr(n));
    }

    RE->Lines()->Clear();
    for (int slot = 0; slot <= n; ++slot)
        RE->Lines()->Add(hop(slot));

    if (copy.Running)
        return;

    GETCORD(nullptr);
    Timer1->SetEnabled(false);
    STARTB->SetEnabled(true);
    STOPB->SetEnabled(false);
    // The window never waits for a probe thread: one that was stopped finishes its probe
    // in the background, writing only into its own object, and then deletes it.
    Ping->FreeWhenFinished();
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
    auto held = Ping->Lock();
    Ping->Running = false;
}
