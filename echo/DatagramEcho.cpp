// The echo channel on an unprivileged ICMP or ICMPv6 datagram socket ("ping socket", which
// net.ipv4.ping_group_range allows for both families).
//
// The kernel assigns the echo identifier (the socket's port) and hands this socket only
// replies and errors that carry it. Echo replies arrive as datagrams holding the ICMP
// header; time-exceeded, unreachable and the other errors arrive on the error queue
// (IP_RECVERR, IPV6_RECVERR) with the router as offender, the quoted request's destination
// as sender and the quoted echo header as data.
#include "echo/IcmpFamily.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace win32::icmp {

namespace {

template <class Family> class DatagramChannel : public EchoChannel {
public:
    explicit DatagramChannel(int fd)
        : fd_(fd), sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}
    ~DatagramChannel() override { close(fd_); }

    std::string Kind() const override { return "datagram"; }

    EchoAnswer Echo(const EchoRequest& request) override {
        DrainStale(fd_, true); // answers that came after their request timed out
        const std::uint16_t sequence = ++sequence_;
        // The kernel puts in the identifier and the checksum.
        const std::vector<std::uint8_t> packet = Family::Packet(0, sequence, request.data);
        const Deadline deadline(request.timeout);
        if (auto failed = Family::Send(fd_, request, packet, deadline))
            return *failed;

        std::vector<std::uint8_t> buffer(HeaderSize + request.data.size() + Family::ReceiveRoom);
        while (deadline.WaitReadable(fd_, true)) {
            if (auto answer = ReadErrorQueue(request, sequence, deadline, buffer))
                return *answer;
            if (auto answer = ReadReplies(request, sequence, deadline, buffer))
                return *answer;
        }
        return TimedOut(deadline);
    }

private:
    // Errors about this request; other entries are dropped.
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
                if (c->cmsg_level == Family::Level && c->cmsg_type == Family::RecvErrOption)
                    error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (error == nullptr || error->ee_origin != Family::ErrorOrigin)
                continue;
            // The quoted echo must be ours: an echo request with this sequence number to
            // this destination (the kernel matched the identifier already).
            if (static_cast<std::size_t>(size) < HeaderSize ||
                buffer[0] != Family::EchoRequestType ||
                ReadBig16(&buffer[SequenceOffset]) != sequence ||
                !Family::IsDestination(Family::Sender(received), request))
                continue;
            const std::optional<IP_STATUS> status = Family::Status(error->ee_type, error->ee_code);
            if (!status)
                continue;
            typename Family::SocketAddress offender{};
            std::memcpy(&offender, SO_EE_OFFENDER(error), sizeof offender);
            EchoAnswer answer;
            Family::SetAddress(answer, offender);
            answer.status = *status;
            answer.roundTripTime = deadline.ElapsedMs();
            answer.ttl = Family::Ttl(message).value_or(0);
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
            const typename Family::SocketAddress& from = Family::Sender(reply);
            if (static_cast<std::size_t>(size) < HeaderSize || buffer[0] != Family::EchoReplyType ||
                ReadBig16(&buffer[SequenceOffset]) != sequence ||
                !Family::IsDestination(from, request))
                continue;
            EchoAnswer answer;
            Family::SetAddress(answer, from);
            answer.status = IP_SUCCESS;
            answer.roundTripTime = deadline.ElapsedMs();
            answer.ttl = Family::Ttl(reply.header).value_or(0);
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

template <class Family> std::unique_ptr<EchoChannel> NewChannel(int fd) {
    const int on = 1;
    if (setsockopt(fd, Family::Level, Family::RecvErrOption, &on, sizeof on) != 0 ||
        setsockopt(fd, Family::Level, Family::RecvTtlOption, &on, sizeof on) != 0)
        return CloseFailedSocket(fd);
    return std::make_unique<DatagramChannel<Family>>(fd);
}

} // namespace

std::unique_ptr<EchoChannel> NewDatagramChannel(int fd) {
    return NewChannel<IPv4Family>(fd);
}

std::unique_ptr<EchoChannel> NewDatagramChannel6(int fd) {
    return NewChannel<IPv6Family>(fd);
}

} // namespace win32::icmp
