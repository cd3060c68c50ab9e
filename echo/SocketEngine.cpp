// The socket echo engine: an ICMP datagram socket where the kernel allows one to this
// group (net.ipv4.ping_group_range, for ICMPv6 too), else a raw ICMP socket (CAP_NET_RAW),
// else the echo helper, which holds cap_net_raw itself; the same for ICMPv6.
#include "echo/EchoHelper.h"
#include "echo/IcmpSocket.h"
#include "echo/ProbeSocket.h"

#include <cerrno>

namespace win32 {

namespace {

bool RefusedKind(int error) {
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT ||
           error == ESOCKTNOSUPPORT;
}

// The socket calls of one address family, in the order they are tried.
struct SocketKinds {
    int (*openDatagram)();
    std::unique_ptr<EchoChannel> (*datagramChannel)(int fd);
    int (*openRaw)();
    std::unique_ptr<EchoChannel> (*rawChannel)(int fd);
    echo::Family helperFamily;
};

constexpr SocketKinds IPv4Kinds{icmp::OpenDatagramSocket, icmp::NewDatagramChannel,
                                icmp::OpenRawSocket, icmp::NewRawChannel, echo::Family::IPv4};
constexpr SocketKinds IPv6Kinds{icmp::OpenDatagramSocket6, icmp::NewDatagramChannel6,
                                icmp::OpenRawSocket6, icmp::NewRawChannel6, echo::Family::IPv6};

std::unique_ptr<EchoChannel> Channel(std::unique_ptr<EchoChannel> channel, DWORD& error) {
    if (!channel)
        error = icmp::SystemError(errno);
    return channel;
}

std::unique_ptr<EchoChannel> OpenFirst(const SocketKinds& kinds, DWORD& error) {
    int fd = kinds.openDatagram();
    if (fd >= 0)
        return Channel(kinds.datagramChannel(fd), error);
    // A kernel without the address family (IPv6 switched off): no helper can do better.
    if (!RefusedKind(errno) ||
        (errno == EAFNOSUPPORT && kinds.helperFamily == echo::Family::IPv6)) {
        error = icmp::SystemError(errno);
        return nullptr;
    }
    fd = kinds.openRaw();
    if (fd >= 0)
        return Channel(kinds.rawChannel(fd), error);
    if (!RefusedKind(errno)) {
        error = icmp::SystemError(errno);
        return nullptr;
    }
    return OpenEchoHelper(EchoHelperPath(), error, kinds.helperFamily);
}

class SocketEngine : public EchoEngine {
public:
    std::unique_ptr<EchoChannel> Open(DWORD& error) override { return OpenFirst(IPv4Kinds, error); }
    std::unique_ptr<EchoChannel> Open6(DWORD& error) override {
        return OpenFirst(IPv6Kinds, error);
    }
};

} // namespace

std::unique_ptr<ProbeChannel> OpenProbeChannel(const ProbeTarget& target, DWORD& error) {
    const bool ipv6 = target.destination6.has_value();
    const SocketKinds& kinds = ipv6 ? IPv6Kinds : IPv4Kinds;
    const auto channel = [&](std::unique_ptr<icmp::ProbeSocket> socket, const char* kind) {
        if (!socket) {
            error = icmp::SystemError(errno);
            return std::unique_ptr<ProbeChannel>();
        }
        error = ERROR_SUCCESS;
        return icmp::NewSocketProbeChannel(std::move(socket), target, kind);
    };
    int fd = kinds.openDatagram();
    if (fd >= 0)
        return channel(icmp::NewDatagramProbeSocket(fd, ipv6), "datagram");
    if (!RefusedKind(errno) || (errno == EAFNOSUPPORT && ipv6)) {
        error = icmp::SystemError(errno);
        return nullptr;
    }
    fd = kinds.openRaw();
    if (fd >= 0)
        return channel(icmp::NewRawProbeSocket(fd, ipv6), "raw");
    if (!RefusedKind(errno)) {
        error = icmp::SystemError(errno);
        return nullptr;
    }
    return OpenProbeHelper(EchoHelperPath(), target, error);
}

// Never destroyed: a probe thread may still open a channel while the program exits.
EchoEngine& SocketEchoEngine() {
    static auto* engine = new SocketEngine;
    return *engine;
}

} // namespace win32
