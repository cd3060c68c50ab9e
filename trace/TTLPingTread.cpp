#include "trace/TTLPingTread.h"

#include "trace/PingWithTTL.h"
#include "win32/CompareString.h"

#include <memory>

using namespace win32;

TTLPing::TTLPing(bool createSuspended) : TThread(createSuspended) {}

TTLPing::~TTLPing() {
    TerminateAndWait();
}

void TTLPing::Execute() {
    std::string target;
    {
        auto held = Lock();
        Running = true;
        TTL = 1;
        target = Host;
    }
    // Every probe of this search sends to the destination its first probe resolved.
    const TSearchDestination destination;
    auto list = std::make_unique<TStringList>();
    for (;;) {
        if (Terminated())
            break;
        int probe = 0;
        {
            auto held = Lock();
            probe = TTL;
        }
        PingWithTTL(target, list.get(), probe);

        auto held = Lock();
        if (list->Count() < 2) {
            TTL++;
            Hops[TTL] = list->Strings(0);
            break;
        }
        if (TTL >= LastTTL) {
            TTL++;
            Hops[TTL] = list->Strings(1);
            break;
        }
        TTL++;
        Hops[DestinationSlot] = GetField(list->Strings(0), ProbeLineDelimiter, ProbeField::Address);
        Hops[ResolutionSlot] = list->Strings(0);
        const std::string answered =
            GetField(list->Strings(1), ProbeLineDelimiter, ProbeField::Address);
        const bool arrived = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, answered.c_str(),
                                            -1, Hops[DestinationSlot].c_str(), -1) == CSTR_EQUAL;
        Hops[TTL] = list->Strings(1);
        if (arrived)
            break;
    }
    auto held = Lock();
    Running = false;
}

TTLPing::TSnapshot TTLPing::Snapshot() const {
    auto held = Lock();
    TSnapshot copy;
    copy.Running = Running;
    copy.TTL = TTL;
    const int last = TTL < 0 ? -1 : (TTL < HopSlots ? TTL : HopSlots - 1);
    copy.Hops.assign(Hops, Hops + last + 1);
    return copy;
}

std::string TTLPing::GetField(std::string text, std::string delimiter, int index) {
    if (index < 1 || delimiter.empty())
        return "";
    for (int skip = 1; skip < index && !text.empty(); ++skip) {
        const std::size_t found = text.find(delimiter);
        if (found != std::string::npos)
            text = text.substr(found + 1);
        else
            text.clear();
    }
    if (text.empty())
        return "";
    const std::size_t found = text.find(delimiter);
    return found != std::string::npos ? text.substr(0, found) : text;
}
