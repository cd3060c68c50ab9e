// Many echo requests in flight on one ICMP socket, each to its own destination and with its
// own TTL, told apart by their sequence numbers (internal to echo/ and the echo helper). A
// request is remembered until it is answered or MaxTimeout has passed.
#pragma once

#include "echo/ProbeChannel.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace win32::icmp {

class ProbeSocket {
public:
    virtual ~ProbeSocket() = default;
    // The socket, for a caller that waits on several things at once (POLLIN; an error
    // queue's entries wake POLLERR, which poll reports unasked).
    virtual int Descriptor() const = 0;
    // Sends an echo request (no data; its destination, destination6 and ttl count) with this
    // sequence number; the answer when it could not be sent.
    virtual std::optional<ProbeAnswer> Send(const EchoRequest& request, std::uint16_t sequence) = 0;
    // Reads what the socket holds, without waiting, until it finds an answer to a request
    // that is still remembered (which it then forgets) or nothing is left; other messages
    // are dropped.
    virtual std::optional<ProbeAnswer> Read() = 0;
};

// The probe socket on a raw ICMP or ICMPv6 socket (cap_net_raw), or on a datagram ("ping")
// socket; it takes over the descriptor. Null with errno when it cannot be set up (the
// descriptor is closed then).
std::unique_ptr<ProbeSocket> NewRawProbeSocket(int fd, bool ipv6);
std::unique_ptr<ProbeSocket> NewDatagramProbeSocket(int fd, bool ipv6);

// A probe channel over a probe socket, for one target.
std::unique_ptr<ProbeChannel> NewSocketProbeChannel(std::unique_ptr<ProbeSocket> socket,
                                                    const ProbeTarget& target, std::string kind);

} // namespace win32::icmp
