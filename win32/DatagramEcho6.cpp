// The echo channel on an unprivileged ICMPv6 datagram socket (the IPv6 "ping socket", which
// net.ipv4.ping_group_range allows as it allows the IPv4 one).
//
// As on the IPv4 socket, the kernel assigns the echo identifier and hands this socket only
// replies and errors that carry it. Echo replies arrive as datagrams holding the ICMPv6
// header; errors arrive on the error queue (IPV6_RECVERR) with the router as offender, the
// quoted request's destination as sender and the quoted echo header as data.
#include "win32/IcmpSocket.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace win32::icmp {

namespace {

class DatagramChannel6 : public EchoChannel {
public:
    explicit DatagramChannel6(int fd)
        : fd_(fd), sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}
    ~DatagramChannel6() override { close(fd_); }

    std::string Kind() const override { return "datagram"; }

    EchoAnswer Echo(const EchoRequest& request) override {
        DrainStale(fd_, true); // answers that came after their request timed out
        const std::uint16_t sequence = ++sequence_;
        const std::vector<std::uint8_t> packet = Echo6Packet(0, sequence, request.data);
        const Deadline deadline(request.timeout);
        if (auto failed = SendEcho6(fd_, request, packet, deadline))
            return *failed;

        std::vector<std::uint8_t> buffer(HeaderSize + request.data.size() + Ip6MinMtu);
        while (deadline.WaitReadable(fd_, true)) {
            if (auto answer = ReadErrorQueue(request, sequence, deadline, buffer))
                return *answer;
            if (auto answer = ReadReplies(request, sequence, deadline, buffer))
                return *answer;
        }
        return TimedOut(deadline);
    }

private:
    // ICMPv6 errors about this request; other entries are dropped.
    std::optional<EchoAnswer> ReadErrorQueue(const EchoRequest& request, std::uint16_t sequence,
                                             const Deadline& deadline,
                                             std::vector<std::uint8_t>& buffer) {
        for (int entries = 0; entries < MaxReadsPerWake; ++entries) {
            ReceivedMessage received;
            const ssize_t size =
                Receive(fd_, buffer.data(), buffer.size(), MSG_ERRQUEUE | MSG_DONTWAIT, received);
            if (size < 0)
                return std::nullopt;
            msghdr& message = received.header;
            const sock_extended_err* error = nullptr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)
                    error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (error == nullptr || error->ee_origin != SO_EE_ORIGIN_ICMP6)
                continue;
            // The quoted echo must be ours: an echo request with this sequence number to
            // this destination (the kernel matched the identifier already).
            if (static_cast<std::size_t>(size) < HeaderSize || buffer[0] != Type6EchoRequest ||
                ReadBig16(&buffer[SequenceOffset]) != sequence ||
                !FromDestination6(received.from6, request))
                continue;
            const std::optional<IP_STATUS> status = ErrorStatus6(error->ee_type, error->ee_code);
            if (!status)
                continue;
            sockaddr_in6 offender{};
            std::memcpy(&offender, SO_EE_OFFENDER(error), sizeof offender);
            EchoAnswer answer;
            if (offender.sin6_family == AF_INET6)
                answer.address6 = AddressOf(offender);
            answer.status = *status;
            answer.roundTripTime = deadline.ElapsedMs();
            answer.ttl = ReceivedHopLimit(message).value_or(0);
            return answer;
        }
        return std::nullopt;
    }

    // The echo reply to this request; other replies (late ones of earlier requests) are
    // dropped.
    std::optional<EchoAnswer> ReadReplies(const EchoRequest& request, std::uint16_t sequence,
                                          const Deadline& deadline,
                                          std::vector<std::uint8_t>& buffer) {
        for (int replies = 0; replies < MaxReadsPerWake; ++replies) {
            ReceivedMessage reply;
            const ssize_t size = Receive(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reply);
            if (size < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return std::nullopt;
                continue; // a pending socket error, reported once; its entry is queued
            }
            if (static_cast<std::size_t>(size) < HeaderSize || buffer[0] != Type6EchoReply ||
                ReadBig16(&buffer[SequenceOffset]) != sequence ||
                !FromDestination6(reply.from6, request))
                continue;
            EchoAnswer answer;
            answer.address6 = AddressOf(reply.from6);
            answer.status = IP_SUCCESS;
            answer.roundTripTime = deadline.ElapsedMs();
            answer.ttl = ReceivedHopLimit(reply.header).value_or(0);
            const std::size_t received = static_cast<std::size_t>(size) < buffer.size()
                                             ? static_cast<std::size_t>(size)
                                             : buffer.size();
            answer.data.assign(buffer.begin() + HeaderSize,
                               buffer.begin() + static_cast<long>(received));
            return answer;
        }
        return std::nullopt;
    }

    static constexpr int MaxReadsPerWake = 64;
    const int fd_;
    std::uint16_t sequence_;
};

} // namespace

std::unique_ptr<EchoChannel> NewDatagramChannel6(int fd) {
    const int on = 1;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on) != 0 ||
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0)
        return CloseFailedSocket(fd);
    return std::make_unique<DatagramChannel6>(fd);
}

} // namespace win32::icmp
