// One TTL probe of the route search: resolves the host, sends up to three ICMP echo
// requests with the given time-to-live and reports what it learns as probe lines.
//
// A host with an IPv4 address is probed over IPv4 (an IPv4-mapped IPv6 address too, to the
// address it carries). An IPv6 address, or a name with IPv6 addresses only, is probed over
// IPv6 (ICMPv6 echo requests with the TTL as hop limit); its lines carry IPv6 addresses in
// their compressed text ("2001:db8:0:3::10"). An address with a zone is not found.
#pragma once

#include "vcl/Classes.h"

#include <array>
#include <cstdint>
#include <string>

// Probe lines: the one text format of the route search. Fields are separated by
// ProbeLineDelimiter and numbered from 1, as TTLPing::GetField numbers them; the first
// field tells the three kinds apart:
//   "AN|address|name|"              the resolved destination (ResolutionKind)
//   "VON|address|name|N ms|T ms|"   the answer to one echo attempt (ReplyKind)
//   "F||message"                    a failure (FailureKind)
inline constexpr const char* ProbeLineDelimiter = "|";
inline constexpr const char* ResolutionKind = "AN";
inline constexpr const char* ReplyKind = "VON";
inline constexpr const char* FailureKind = "F";

// What each field of a probe line holds.
struct ProbeField {
    static constexpr int Kind = 1;
    // AN: the first address of the resolved host; VON: the address that answered the
    // attempt (dotted decimal, or the compressed IPv6 text); F: empty.
    static constexpr int Address = 2;
    // AN: the official name as the resolver returns it; VON: the reverse name of the
    // answering address, empty when there is none.
    static constexpr int Name = 3;
    // F: the failure's text.
    static constexpr int Message = 3;
    // VON: the attempt's round-trip time, "N ms".
    static constexpr int RoundTrip = 4;
    // VON: the time-to-live the answer arrived with, "T ms" (a hop count with the same
    // suffix as the round-trip time); empty for an answer over IPv6, whose reply record
    // carries no hop limit.
    static constexpr int ReplyTTL = 5;
};

// Fills lines (when given; emptied first) and returns the integer mean round-trip time of
// the attempts answered with status 0, or -1. A list with fewer than two lines means that
// the probe failed before it could echo.
// A dotted or IPv6 address is probed even when it has no reverse name; its resolution
// line then names it by the address itself.
int PingWithTTL(std::string host, TStringList* lines, int ttl);

// Where a probe sends its echoes, and the name its resolution line reports.
struct TProbeDestination {
    bool IPv6 = false;
    std::uint32_t Address = 0;               // IPv4, network byte order
    std::array<std::uint8_t, 16> Address6{}; // IPv6, network order
    std::string Name;
};

// The destination of a host text as a probe resolves it (see PingWithTTL); false when the
// host is not found.
bool ResolveProbeDestination(const std::string& host, TProbeDestination& destination);

// Why no ICMP handle could be opened (a system error code of the echo layer), and what the
// user can do about it, in German.
std::string IcmpRefusalText(std::uint32_t error);

// One search probes one destination. While an object of this class lives on a thread, the
// first PingWithTTL call on that thread that resolves its host keeps the address and the
// name it found, and every later call on that thread for the same host text sends to that
// address and reports that name without asking the resolver again. Without one, every call
// resolves afresh. Scopes nest; the innermost one counts.
class TSearchDestination {
public:
    TSearchDestination();
    ~TSearchDestination();
    TSearchDestination(const TSearchDestination&) = delete;
    TSearchDestination& operator=(const TSearchDestination&) = delete;

private:
    friend int PingWithTTL(std::string host, TStringList* lines, int ttl);
    // The destination kept for host on the calling thread, if its scope has one.
    static bool Find(const std::string& host, TProbeDestination& destination);
    // Keeps the first destination found on the calling thread, if a scope is open there.
    static void Keep(const std::string& host, const TProbeDestination& destination);

    TSearchDestination* outer_;
    bool kept_ = false;
    std::string host_;
    TProbeDestination destination_;
};
