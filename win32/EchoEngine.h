// What stands behind the ICMP handles: an echo engine opens channels, a channel sends one
// echo request at a time and reports what came back. The socket engine is the real one;
// tests install a scripted engine in its place.
#pragma once

#include "win32/IcmpAPI.h"

#include <memory>
#include <string>
#include <vector>

namespace win32 {

struct EchoRequest {
    IPAddr destination = 0;
    UCHAR ttl = 0;
    DWORD timeout = 0; // milliseconds, measured from the send
    std::vector<BYTE> data;
};

// What one request ended with; a time-out is an answer with status IP_REQ_TIMED_OUT.
struct EchoAnswer {
    IPAddr address = 0;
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
    // "datagram", "raw", or what a test engine calls its channels.
    virtual std::string Kind() const = 0;
};

class EchoEngine {
public:
    virtual ~EchoEngine() = default;
    // A new channel, or null with a system error code (ERROR_ACCESS_DENIED, ...) in error.
    virtual std::unique_ptr<EchoChannel> Open(DWORD& error) = 0;
};

// ICMP datagram socket, or raw ICMP socket where the kernel refuses the datagram one.
EchoEngine& SocketEchoEngine();

// The kind of channel behind an open ICMP handle; empty for an invalid handle.
std::string IcmpHandleKind(HANDLE icmpHandle);

} // namespace win32
