#include "trace/TTLPingTread.h"

#include "trace/PingWithTTL.h"
#include "win32/CompareString.h"

#include <memory>

using namespace win32;

namespace {

constexpr int LastTTL = 50;
constexpr int DestinationSlot = 50;

} // namespace

TTLPing::TTLPing(bool CreateSuspended) : TThread(CreateSuspended) {}

TTLPing::~TTLPing() {
    TerminateAndWait();
}

void TTLPing::Execute() {
    std::string Target;
    {
        auto Held = Lock();
        Running = true;
        TTL = 1;
        Target = Host;
    }
    auto List = std::make_unique<TStringList>();
    for (;;) {
        if (Terminated())
            break;
        int Probe = 0;
        {
            auto Held = Lock();
            Probe = TTL;
        }
        PingWithTTL(Target, List.get(), Probe);

        auto Held = Lock();
        if (List->Count() < 2) {
            TTL++;
            Hops[TTL] = List->Strings(0);
            break;
        }
        if (TTL >= LastTTL) {
            TTL++;
            Hops[TTL] = List->Strings(1);
            break;
        }
        TTL++;
        Hops[DestinationSlot] = GetField(List->Strings(0), ProbeLineDelimiter, ProbeField::Address);
        Hops[0] = List->Strings(0);
        const std::string Answered =
            GetField(List->Strings(1), ProbeLineDelimiter, ProbeField::Address);
        const bool Arrived = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Answered.c_str(),
                                            -1, Hops[DestinationSlot].c_str(), -1) == CSTR_EQUAL;
        Hops[TTL] = List->Strings(1);
        if (Arrived)
            break;
    }
    List.reset();
    auto Held = Lock();
    Running = false;
}

TTLPing::TSnapshot TTLPing::Snapshot() const {
    auto Held = Lock();
    TSnapshot Copy;
    Copy.Running = Running;
    Copy.TTL = TTL;
    const int Last = TTL < 0 ? -1 : (TTL < HopSlots ? TTL : HopSlots - 1);
    Copy.Hops.assign(Hops, Hops + Last + 1);
    return Copy;
}

std::string TTLPing::GetField(std::string Text, std::string Delimiter, int Index) {
    if (Index < 1 || Delimiter.empty())
        return "";
    for (int Skip = 1; Skip < Index && !Text.empty(); ++Skip) {
        const std::size_t Found = Text.find(Delimiter);
        if (Found != std::string::npos)
            Text = Text.substr(Found + 1);
        else
            Text.clear();
    }
    if (Text.empty())
        return "";
    const std::size_t Found = Text.find(Delimiter);
    return Found != std::string::npos ? Text.substr(0, Found) : Text;
}
