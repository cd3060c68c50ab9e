// Probes in flight together: where an echo channel sends one request and waits for its
// answer, a probe channel sends echo requests to one destination with chosen TTLs and
// sequence numbers, one after another without waiting, and hands back the answers as they
// come, each carrying the sequence number of the request it answers (an echo reply's own,
// an error's from the request it quotes). Time-outs are the caller's: a probe that nobody
// answers is simply never reported.
//
// The real channels sit on an ICMP datagram socket, a raw ICMP socket or the echo helper
// (protocol version 3, see echo/EchoProtocol.h), tried in that order as for echo channels;
// tests put a channel of their own in their place.
#pragma once

#include "echo/EchoEngine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace win32 {

// Where the probes of a channel go: destination6 set for ICMPv6.
struct ProbeTarget {
    IPAddr destination = 0;
    std::optional<IPv6Address> destination6;
};

struct ProbeAnswer {
    std::uint16_t sequence = 0;
    IP_STATUS status = IP_GENERAL_FAILURE; // IP_SUCCESS: the destination's echo reply
    IPAddr address = 0;                    // who answered, for an IPv4 target
    IPv6Address address6{};                // who answered, for an IPv6 target
    std::uint32_t roundTripMicroseconds = 0;
    // The request was never sent: the echo helper refused it (its rate). Such a probe
    // counts neither as sent nor as lost.
    bool refused = false;
};

class ProbeChannel {
public:
    virtual ~ProbeChannel() = default;
    // Sends one echo request with this TTL (hop limit) and sequence number. An answer when
    // it could not be sent (its status says why: no route, ...), nothing when it went out.
    virtual std::optional<ProbeAnswer> Send(std::uint16_t sequence, UCHAR ttl) = 0;
    // The next answer to a request of this channel, waiting for it at most waitMs
    // milliseconds; nothing when none came.
    virtual std::optional<ProbeAnswer> Next(int waitMs) = 0;
    // "datagram", "raw", "helper", or what a test calls its channel.
    virtual std::string Kind() const = 0;
};

// The channel for a target, or null with a system error code in error: ERROR_ACCESS_DENIED
// when no socket may be opened and the echo helper lacks its capability,
// ERROR_REVISION_MISMATCH when the helper speaks no version with concurrent probes.
std::unique_ptr<ProbeChannel> OpenProbeChannel(const ProbeTarget& target, DWORD& error);

} // namespace win32
