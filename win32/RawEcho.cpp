// The echo channel on a raw ICMP socket (needs CAP_NET_RAW).
//
// The socket sees every ICMP message that reaches the machine, IP header included, so
// each one is matched against this request: an echo reply with our identifier and sequence
// number from the destination, or an error whose quoted header is our echo request to the
// destination.
#include "win32/IcmpSocket.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace win32::icmp {

namespace {

std::uint32_t ReadAddress(const std::uint8_t* at) {
    std::uint32_t address = 0; // kept in network byte order
    std::memcpy(&address, at, sizeof address);
    return address;
}

class RawChannel : public EchoChannel {
public:
    RawChannel(int fd, std::uint16_t identifier)
        : fd_(fd), identifier_(identifier),
          sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}
    ~RawChannel() override { close(fd_); }

    std::string Kind() const override { return "raw"; }

    EchoAnswer Echo(const EchoRequest& request) override {
        DrainStale(fd_, false); // packets that came in since the last request
        const std::uint16_t sequence = ++sequence_;
        const std::vector<std::uint8_t> packet = EchoPacket(identifier_, sequence, request.data);
        const Deadline deadline(request.timeout);
        if (auto failed = SendEcho(fd_, request, packet, deadline))
            return *failed;

        std::vector<std::uint8_t> buffer(IpMaxHeaderSize + HeaderSize + request.data.size() +
                                         MinDatagramSize);
        while (deadline.WaitReadable(fd_, false)) {
            for (int reads = 0; reads < MaxReadsPerWake; ++reads) {
                ReceivedMessage received;
                const ssize_t size =
                    Receive(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, received);
                msghdr& message = received.header;
                if (size < 0)
                    break;
                const std::size_t length = static_cast<std::size_t>(size) < buffer.size()
                                               ? static_cast<std::size_t>(size)
                                               : buffer.size();
                if (auto answer = Match(request, sequence, buffer.data(), length)) {
                    answer->roundTripTime = deadline.ElapsedMs();
                    if (auto ttl = ReceivedTtl(message))
                        answer->ttl = *ttl;
                    return *answer;
                }
            }
        }
        return TimedOut(deadline);
    }

private:
    // The answer that the packet (IP header first) gives to this request, if it is one.
    std::optional<EchoAnswer> Match(const EchoRequest& request, std::uint16_t sequence,
                                    const std::uint8_t* packet, std::size_t size) const {
        const std::size_t headerLength = IpHeaderLength(packet, size);
        if (headerLength == 0)
            return std::nullopt;
        const std::uint8_t* icmp = packet + headerLength;
        const std::size_t icmpSize = size - headerLength;
        EchoAnswer answer;
        answer.address = ReadAddress(packet + IpSourceOffset);
        answer.ttl = packet[IpTtlOffset];

        if (icmp[0] == TypeEchoReply) {
            if (!Ours(icmp, sequence) || answer.address != request.destination)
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
            echo[0] != TypeEchoRequest || !Ours(echo, sequence))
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

std::unique_ptr<EchoChannel> NewRawChannel(int fd) {
    // Only the message types that can answer an echo request reach the socket.
    icmp_filter filter{};
    filter.data = ~((1u << TypeEchoReply) | (1u << TypeDestUnreachable) | (1u << TypeTimeExceeded) |
                    (1u << TypeParameterProblem));
    const int on = 1;
    if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0 ||
        setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on) != 0)
        return CloseFailedSocket(fd);
    const std::optional<std::uint16_t> identifier = RandomIdentifier();
    if (!identifier)
        return CloseFailedSocket(fd);
    return std::make_unique<RawChannel>(fd, *identifier);
}

} // namespace win32::icmp
