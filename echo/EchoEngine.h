// What stands behind the ICMP handles: an echo engine opens channels, a channel sends one
// echo request at a time and reports what came back. The socket engine is the real one;
// tests install a scripted engine in its place.
#pragma once

#include "wintypes/IpStatus.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

// An IPv6 address: its 16 bytes in network order.
using IPv6Address = std::array<BYTE, 16>;

struct EchoRequest {
    IPAddr destination = 0;
    // Set for an ICMPv6 echo request to this address (destination is then unused); the TTL
    // is then the hop limit.
    std::optional<IPv6Address> destination6;
    UCHAR ttl = 0;
    DWORD timeout = 0; // milliseconds, measured from the send
    std::vector<BYTE> data;
};

// What one request ended with; a time-out is an answer with status IP_REQ_TIMED_OUT.
struct EchoAnswer {
    IPAddr address = 0;
    IPv6Address address6{}; // the answering address, for an answer to an IPv6 request
    IP_STATUS status = IP_GENERAL_FAILURE;
    ULONG roundTripTime = 0; // whole milliseconds
    UCHAR ttl = 0;
    std::vector<BYTE> data; // the echoed data of an echo reply
};

class EchoChannel {
public:
    virtual ~EchoChannel() = default;
    // Blocks until the answer to this very request or the time-out.
    virtual EchoAnswer Echo(const EchoRequest& request) = 0;
    // "datagram", "raw", "helper", or what a test engine calls its channels.
    virtual std::string Kind() const = 0;
};

class EchoEngine {
public:
    virtual ~EchoEngine() = default;
    // A new channel, or null with a system error code (ERROR_ACCESS_DENIED, ...) in error.
    virtual std::unique_ptr<EchoChannel> Open(DWORD& error) = 0;
    // A new channel for IPv6 requests, or null with a system error code in error. An engine
    // that knows no IPv6 refuses with ERROR_NOT_SUPPORTED.
    virtual std::unique_ptr<EchoChannel> Open6(DWORD& error) {
        error = ERROR_NOT_SUPPORTED;
        return nullptr;
    }
};

// ICMP datagram socket, or raw ICMP socket where the kernel refuses the datagram one, or
// the echo helper where it refuses both (see EchoHelper.h).
EchoEngine& SocketEchoEngine();

} // namespace win32
