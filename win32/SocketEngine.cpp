// The socket echo engine: an ICMP datagram socket where the kernel allows one to this
// group (net.ipv4.ping_group_range), else a raw ICMP socket (CAP_NET_RAW).
#include "win32/IcmpSocket.h"

#include <cerrno>

namespace win32 {

namespace {

bool RefusedKind(int error) {
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT ||
           error == ESOCKTNOSUPPORT;
}

class SocketEngine : public EchoEngine {
public:
    std::unique_ptr<EchoChannel> Open(DWORD& error) override {
        int fd = icmp::OpenDatagramSocket();
        if (fd >= 0)
            return Channel(icmp::NewDatagramChannel(fd), error);
        if (!RefusedKind(errno)) {
            error = icmp::SystemError(errno);
            return nullptr;
        }
        fd = icmp::OpenRawSocket();
        if (fd >= 0)
            return Channel(icmp::NewRawChannel(fd), error);
        error = icmp::SystemError(errno);
        return nullptr;
    }

private:
    static std::unique_ptr<EchoChannel> Channel(std::unique_ptr<EchoChannel> channel,
                                                DWORD& error) {
        if (!channel)
            error = icmp::SystemError(errno);
        return channel;
    }
};

} // namespace

// Never destroyed: a probe thread may still open a channel while the program exits.
EchoEngine& SocketEchoEngine() {
    static auto* engine = new SocketEngine;
    return *engine;
}

} // namespace win32
