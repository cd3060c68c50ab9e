// The echo channel on a raw ICMPv6 socket (needs CAP_NET_RAW).
//
// The socket receives the ICMPv6 messages that reach the machine without their IPv6 header
// (the sender comes with each) and computes the checksum of what it sends. A filter lets only
// echo replies and the errors that can concern an echo request through; each is matched
// against this request: an echo reply with our identifier and sequence number from the
// destination, or an error whose quoted packet is our echo request to the destination.
#include "win32/IcmpSocket.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace win32::icmp {

namespace {

class RawChannel6 : public EchoChannel {
public:
    RawChannel6(int fd, std::uint16_t identifier)
        : fd_(fd), identifier_(identifier),
          sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}
    ~RawChannel6() override { close(fd_); }

    std::string Kind() const override { return "raw"; }

    EchoAnswer Echo(const EchoRequest& request) override {
        DrainStale(fd_, false); // packets that came in since the last request
        const std::uint16_t sequence = ++sequence_;
        const std::vector<std::uint8_t> packet = Echo6Packet(identifier_, sequence, request.data);
        const Deadline deadline(request.timeout);
        if (auto failed = SendEcho6(fd_, request, packet, deadline))
            return *failed;

        std::vector<std::uint8_t> buffer(HeaderSize + request.data.size() + Ip6MinMtu);
        while (deadline.WaitReadable(fd_, false)) {
            for (int reads = 0; reads < MaxReadsPerWake; ++reads) {
                ReceivedMessage received;
                const ssize_t size =
                    Receive(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, received);
                if (size < 0)
                    break;
                const std::size_t length = static_cast<std::size_t>(size) < buffer.size()
                                               ? static_cast<std::size_t>(size)
                                               : buffer.size();
                if (received.from6.sin6_family != AF_INET6)
                    continue;
                if (auto answer = Match(request, sequence, received.from6, buffer.data(), length)) {
                    answer->roundTripTime = deadline.ElapsedMs();
                    answer->ttl = ReceivedHopLimit(received.header).value_or(0);
                    return *answer;
                }
            }
        }
        return TimedOut(deadline);
    }

private:
    // The answer that the ICMPv6 message from the sender gives to this request, if it is one.
    std::optional<EchoAnswer> Match(const EchoRequest& request, std::uint16_t sequence,
                                    const sockaddr_in6& from, const std::uint8_t* icmp,
                                    std::size_t size) const {
        if (size < HeaderSize)
            return std::nullopt;
        EchoAnswer answer;
        answer.address6 = AddressOf(from);

        if (icmp[0] == Type6EchoReply) {
            if (!Ours(icmp, sequence) || !FromDestination6(from, request))
                return std::nullopt;
            answer.status = IP_SUCCESS;
            answer.data.assign(icmp + HeaderSize, icmp + size);
            return answer;
        }

        const std::optional<IP_STATUS> status = ErrorStatus6(icmp[0], icmp[1]);
        if (!status || size < HeaderSize + Ip6HeaderSize + HeaderSize)
            return std::nullopt;
        // The quoted IPv6 header (our requests carry no extension header) and the first 8
        // bytes of our echo request.
        const std::uint8_t* quoted = icmp + HeaderSize;
        const std::uint8_t* echo = quoted + Ip6HeaderSize;
        if (quoted[Ip6NextHeaderOffset] != Ip6NextHeaderIcmp || !request.destination6 ||
            std::memcmp(quoted + Ip6DestinationOffset, request.destination6->data(),
                        request.destination6->size()) != 0 ||
            echo[0] != Type6EchoRequest || !Ours(echo, sequence))
            return std::nullopt;
        answer.status = *status;
        return answer;
    }

    // Whether the echo header carries this channel's identifier and the sequence number.
    bool Ours(const std::uint8_t* echo, std::uint16_t sequence) const {
        return ReadBig16(echo + IdentifierOffset) == identifier_ &&
               ReadBig16(echo + SequenceOffset) == sequence;
    }

    static constexpr int MaxReadsPerWake = 64;
    const int fd_;
    const std::uint16_t identifier_;
    std::uint16_t sequence_;
};

} // namespace

std::unique_ptr<EchoChannel> NewRawChannel6(int fd) {
    // Only the message types that can answer an echo request reach the socket.
    icmp6_filter filter{};
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (const std::uint8_t type : {Type6EchoReply, Type6DestUnreachable, Type6PacketTooBig,
                                    Type6TimeExceeded, Type6ParameterProblem})
        ICMP6_FILTER_SETPASS(type, &filter);
    const int on = 1;
    if (setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0 ||
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0)
        return CloseFailedSocket(fd);
    const std::optional<std::uint16_t> identifier = RandomIdentifier();
    if (!identifier)
        return CloseFailedSocket(fd);
    return std::make_unique<RawChannel6>(fd, *identifier);
}

} // namespace win32::icmp
