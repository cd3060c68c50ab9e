// The echo channel on a raw ICMP or ICMPv6 socket (needs CAP_NET_RAW).
//
// The socket sees every ICMP message that reaches the machine (an ICMP socket with the IP
// header, an ICMPv6 one without it, its sender coming with each), so each one is matched
// against this request: an echo reply with our identifier and sequence number from the
// destination, or an error whose quoted packet is our echo request to the destination. A
// filter lets only echo replies and the errors that can concern an echo request through; an
// ICMPv6 socket computes the checksum of what it sends.
#include "echo/IcmpFamily.h"

#include "echo/IcmpFilter.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace win32::icmp {

namespace {

std::uint32_t ReadAddress(const std::uint8_t* at) {
    std::uint32_t address = 0; // kept in network byte order
    std::memcpy(&address, at, sizeof address);
    return address;
}

// Whether the echo header carries the identifier and the sequence number.
bool Carries(const std::uint8_t* echo, std::uint16_t identifier, std::uint16_t sequence) {
    return ReadBig16(echo + IdentifierOffset) == identifier &&
           ReadBig16(echo + SequenceOffset) == sequence;
}

template <class Family> class RawChannel : public EchoChannel {
public:
    RawChannel(int fd, std::uint16_t identifier)
        : fd_(fd), identifier_(identifier),
          sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}
    ~RawChannel() override { close(fd_); }

    std::string Kind() const override { return "raw"; }

    EchoAnswer Echo(const EchoRequest& request) override {
        DrainStale(fd_, false); // packets that came in since the last request
        const std::uint16_t sequence = ++sequence_;
        const std::vector<std::uint8_t> packet =
            Family::Packet(identifier_, sequence, request.data);
        const Deadline deadline(request.timeout);
        if (auto failed = Family::Send(fd_, request, packet, deadline))
            return *failed;

        std::vector<std::uint8_t> buffer(HeaderSize + request.data.size() + Family::ReceiveRoom);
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
                if (auto answer = Family::Match(request, identifier_, sequence, received,
                                                buffer.data(), length)) {
                    answer->roundTripTime = deadline.ElapsedMs();
                    if (auto ttl = Family::Ttl(received.header))
                        answer->ttl = *ttl;
                    return *answer;
                }
            }
        }
        return TimedOut(deadline);
    }

private:
    static constexpr int MaxReadsPerWake = 64;
    const int fd_;
    const std::uint16_t identifier_;
    std::uint16_t sequence_;
};

template <class Family> std::unique_ptr<EchoChannel> NewChannel(int fd) {
    const std::optional<std::uint16_t> identifier = RandomIdentifier();
    if (!identifier)
        return CloseFailedSocket(fd);
    return std::make_unique<RawChannel<Family>>(fd, *identifier);
}

} // namespace

std::optional<EchoAnswer> MatchAnswer(const EchoRequest& request, std::uint16_t identifier,
                                      std::uint16_t sequence, const std::uint8_t* packet,
                                      std::size_t size) {
    const std::size_t headerLength = IpHeaderLength(packet, size);
    if (headerLength == 0)
        return std::nullopt;
    const std::uint8_t* icmp = packet + headerLength;
    const std::size_t icmpSize = size - headerLength;
    EchoAnswer answer;
    answer.address = ReadAddress(packet + IpSourceOffset);
    answer.ttl = packet[IpTtlOffset];

    if (icmp[0] == TypeEchoReply) {
        if (!Carries(icmp, identifier, sequence) || answer.address != request.destination)
            return std::nullopt;
        answer.status = IP_SUCCESS;
        answer.data.assign(icmp + HeaderSize, icmp + icmpSize);
        return answer;
    }

    const std::optional<IP_STATUS> status = ErrorStatus(icmp[0], icmp[1]);
    if (!status)
        return std::nullopt;
    // The quoted IP header and the first 8 bytes of our echo request.
    const std::uint8_t* quoted = icmp + HeaderSize;
    const std::size_t quotedHeader = IpHeaderLength(quoted, icmpSize - HeaderSize);
    if (quotedHeader == 0)
        return std::nullopt;
    const std::uint8_t* echo = quoted + quotedHeader;
    if (quoted[IpProtocolOffset] != IpProtocolIcmp ||
        ReadAddress(quoted + IpDestinationOffset) != request.destination ||
        echo[0] != TypeEchoRequest || !Carries(echo, identifier, sequence))
        return std::nullopt;
    answer.status = *status;
    return answer;
}

std::optional<EchoAnswer> MatchAnswer6(const EchoRequest& request, std::uint16_t identifier,
                                       std::uint16_t sequence, const sockaddr_in6& from,
                                       const std::uint8_t* icmp, std::size_t size) {
    if (size < HeaderSize || from.sin6_family != AF_INET6 || !request.destination6)
        return std::nullopt;
    EchoAnswer answer;
    answer.address6 = AddressOf(from);

    if (icmp[0] == Type6EchoReply) {
        if (!Carries(icmp, identifier, sequence) || !FromDestination6(from, request))
            return std::nullopt;
        answer.status = IP_SUCCESS;
        answer.data.assign(icmp + HeaderSize, icmp + size);
        return answer;
    }

    const std::optional<IP_STATUS> status = ErrorStatus6(icmp[0], icmp[1]);
    if (!status || size < HeaderSize + Ip6HeaderSize + HeaderSize)
        return std::nullopt;
    // The quoted IPv6 header (our requests carry no extension header) and the first 8 bytes
    // of our echo request.
    const std::uint8_t* quoted = icmp + HeaderSize;
    const std::uint8_t* echo = quoted + Ip6HeaderSize;
    if (quoted[Ip6NextHeaderOffset] != Ip6NextHeaderIcmp ||
        std::memcmp(quoted + Ip6DestinationOffset, request.destination6->data(),
                    request.destination6->size()) != 0 ||
        echo[0] != Type6EchoRequest || !Carries(echo, identifier, sequence))
        return std::nullopt;
    answer.status = *status;
    return answer;
}

std::unique_ptr<EchoChannel> NewRawChannel(int fd) {
    // Only the message types that can answer an echo request reach the socket.
    const std::uint32_t passed = (1u << TypeEchoReply) | (1u << TypeDestUnreachable) |
                                 (1u << TypeTimeExceeded) | (1u << TypeParameterProblem);
    const int on = 1;
    if (!SetIcmpFilter(fd, passed) || setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on) != 0)
        return CloseFailedSocket(fd);
    return NewChannel<IPv4Family>(fd);
}

std::unique_ptr<EchoChannel> NewRawChannel6(int fd) {
    icmp6_filter filter{};
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (const std::uint8_t type : {Type6EchoReply, Type6DestUnreachable, Type6PacketTooBig,
                                    Type6TimeExceeded, Type6ParameterProblem})
        ICMP6_FILTER_SETPASS(type, &filter);
    const int on = 1;
    if (setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0 ||
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0)
        return CloseFailedSocket(fd);
    return NewChannel<IPv6Family>(fd);
}

} // namespace win32::icmp
