// Probe sockets: the raw and the datagram socket of each family with many requests in
// flight. What comes in is matched as the echo channels match it (RawEcho.cpp,
// DatagramEcho.cpp), against the remembered request whose sequence number it carries.
#include "echo/ProbeSocket.h"

#include "echo/EchoProtocol.h"
#include "echo/IcmpFamily.h"
#include "echo/IcmpFilter.h"

#include <netinet/icmp6.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace win32::icmp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxReadsPerCall = 64;

struct Pending {
    EchoRequest request;
    Clock::time_point sent;
};

// The requests in flight by sequence number.
class PendingRequests {
public:
    void Add(std::uint16_t sequence, const EchoRequest& request) {
        const auto now = Clock::now();
        // Forgets what can no longer be answered in time.
        for (auto at = pending_.begin(); at != pending_.end();)
            at = now - at->second.sent > std::chrono::milliseconds(echo::MaxTimeout)
                     ? pending_.erase(at)
                     : std::next(at);
        pending_[sequence] = Pending{request, now};
    }
    void Forget(std::uint16_t sequence) { pending_.erase(sequence); }
    const Pending* Find(std::uint16_t sequence) const {
        const auto at = pending_.find(sequence);
        return at == pending_.end() ? nullptr : &at->second;
    }
    // The answer for a found request, its round-trip time measured now; the request is
    // forgotten.
    ProbeAnswer Answered(std::uint16_t sequence, const EchoAnswer& answer) {
        ProbeAnswer probe;
        probe.sequence = sequence;
        probe.status = answer.status;
        probe.address = answer.address;
        probe.address6 = answer.address6;
        if (const Pending* found = Find(sequence))
            probe.roundTripMicroseconds = static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - found->sent)
                    .count());
        Forget(sequence);
        return probe;
    }

private:
    std::unordered_map<std::uint16_t, Pending> pending_;
};

ProbeAnswer SendFailed(std::uint16_t sequence, const EchoAnswer& failed) {
    ProbeAnswer answer;
    answer.sequence = sequence;
    answer.status = failed.status;
    return answer;
}

// The sequence number that a raw socket's message may answer: an echo reply's own, or that
// of the echo request an error quotes.
std::optional<std::uint16_t> QuotedSequence(IPv4Family, const std::uint8_t* packet,
                                            std::size_t size) {
    const std::size_t header = IpHeaderLength(packet, size);
    if (header == 0)
        return std::nullopt;
    const std::uint8_t* icmp = packet + header;
    if (icmp[0] == TypeEchoReply)
        return ReadBig16(icmp + SequenceOffset);
    const std::uint8_t* quoted = icmp + HeaderSize;
    const std::size_t quotedHeader = IpHeaderLength(quoted, size - header - HeaderSize);
    if (quotedHeader == 0)
        return std::nullopt;
    return ReadBig16(quoted + quotedHeader + SequenceOffset);
}

std::optional<std::uint16_t> QuotedSequence(IPv6Family, const std::uint8_t* icmp,
                                            std::size_t size) {
    if (size < HeaderSize)
        return std::nullopt;
    if (icmp[0] == Type6EchoReply)
        return ReadBig16(icmp + SequenceOffset);
    if (size < HeaderSize + Ip6HeaderSize + HeaderSize)
        return std::nullopt;
    return ReadBig16(icmp + HeaderSize + Ip6HeaderSize + SequenceOffset);
}

template <class Family> class RawProbeSocket : public ProbeSocket {
public:
    RawProbeSocket(int fd, std::uint16_t identifier) : fd_(fd), identifier_(identifier) {}
    ~RawProbeSocket() override { close(fd_); }

    int Descriptor() const override { return fd_; }

    std::optional<ProbeAnswer> Send(const EchoRequest& request, std::uint16_t sequence) override {
        pending_.Add(sequence, request);
        const Deadline deadline(0);
        if (auto failed =
                Family::Send(fd_, request, Family::Packet(identifier_, sequence, {}), deadline)) {
            pending_.Forget(sequence);
            return SendFailed(sequence, *failed);
        }
        return std::nullopt;
    }

    std::optional<ProbeAnswer> Read() override {
        std::uint8_t buffer[HeaderSize + Family::ReceiveRoom];
        for (int reads = 0; reads < MaxReadsPerCall; ++reads) {
            ReceivedMessage received;
            const ssize_t size = Receive(fd_, buffer, sizeof buffer, MSG_DONTWAIT, received);
            if (size < 0)
                return std::nullopt;
            const std::size_t length = static_cast<std::size_t>(size) < sizeof buffer
                                           ? static_cast<std::size_t>(size)
                                           : sizeof buffer;
            const auto sequence = QuotedSequence(Family{}, buffer, length);
            const Pending* pending = sequence ? pending_.Find(*sequence) : nullptr;
            if (pending == nullptr)
                continue;
            if (auto answer = Family::Match(pending->request, identifier_, *sequence, received,
                                            buffer, length))
                return pending_.Answered(*sequence, *answer);
        }
        return std::nullopt;
    }

private:
    const int fd_;
    const std::uint16_t identifier_;
    PendingRequests pending_;
};

template <class Family> class DatagramProbeSocket : public ProbeSocket {
public:
    explicit DatagramProbeSocket(int fd) : fd_(fd) {}
    ~DatagramProbeSocket() override { close(fd_); }

    int Descriptor() const override { return fd_; }

    std::optional<ProbeAnswer> Send(const EchoRequest& request, std::uint16_t sequence) override {
        pending_.Add(sequence, request);
        const Deadline deadline(0);
        // The kernel puts in the identifier and the checksum.
        const std::vector<std::uint8_t> packet = Family::Packet(0, sequence, {});
        auto failed = Family::Send(fd_, request, packet, deadline);
        // An error message that arrived for an earlier probe leaves a pending socket error,
        // which the next call reports once, this send: it goes out on the second try.
        if (failed)
            failed = Family::Send(fd_, request, packet, deadline);
        if (failed) {
            pending_.Forget(sequence);
            return SendFailed(sequence, *failed);
        }
        return std::nullopt;
    }

    std::optional<ProbeAnswer> Read() override {
        if (auto answer = ReadErrorQueue())
            return answer;
        return ReadReplies();
    }

private:
    // Errors (time exceeded, unreachable) that quote one of our requests.
    std::optional<ProbeAnswer> ReadErrorQueue() {
        std::uint8_t buffer[HeaderSize + Family::ReceiveRoom];
        for (int entries = 0; entries < MaxReadsPerCall; ++entries) {
            ReceivedMessage received;
            const ssize_t size =
                Receive(fd_, buffer, sizeof buffer, MSG_ERRQUEUE | MSG_DONTWAIT, received);
            if (size < 0)
                return std::nullopt;
            msghdr& message = received.header;
            const sock_extended_err* error = nullptr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == Family::Level && c->cmsg_type == Family::RecvErrOption)
                    error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (error == nullptr || error->ee_origin != Family::ErrorOrigin ||
                static_cast<std::size_t>(size) < HeaderSize || buffer[0] != Family::EchoRequestType)
                continue;
            const std::uint16_t sequence = ReadBig16(&buffer[SequenceOffset]);
            const Pending* pending = pending_.Find(sequence);
            const std::optional<IP_STATUS> status = Family::Status(error->ee_type, error->ee_code);
            if (pending == nullptr || !status ||
                !Family::IsDestination(Family::Sender(received), pending->request))
                continue;
            typename Family::SocketAddress offender{};
            std::memcpy(&offender, SO_EE_OFFENDER(error), sizeof offender);
            EchoAnswer answer;
            Family::SetAddress(answer, offender);
            answer.status = *status;
            return pending_.Answered(sequence, answer);
        }
        return std::nullopt;
    }

    std::optional<ProbeAnswer> ReadReplies() {
        std::uint8_t buffer[HeaderSize + Family::ReceiveRoom];
        for (int replies = 0; replies < MaxReadsPerCall; ++replies) {
            ReceivedMessage reply;
            const ssize_t size = Receive(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reply);
            if (size < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return std::nullopt;
                continue; // a pending socket error, reported once; its entry is queued
            }
            if (static_cast<std::size_t>(size) < HeaderSize || buffer[0] != Family::EchoReplyType)
                continue;
            const std::uint16_t sequence = ReadBig16(&buffer[SequenceOffset]);
            const Pending* pending = pending_.Find(sequence);
            const typename Family::SocketAddress& from = Family::Sender(reply);
            if (pending == nullptr || !Family::IsDestination(from, pending->request))
                continue;
            EchoAnswer answer;
            Family::SetAddress(answer, from);
            answer.status = IP_SUCCESS;
            return pending_.Answered(sequence, answer);
        }
        return std::nullopt;
    }

    const int fd_;
    PendingRequests pending_;
};

class SocketProbeChannel : public ProbeChannel {
public:
    SocketProbeChannel(std::unique_ptr<ProbeSocket> socket, const ProbeTarget& target,
                       std::string kind)
        : socket_(std::move(socket)), target_(target), kind_(std::move(kind)) {}

    std::optional<ProbeAnswer> Send(std::uint16_t sequence, UCHAR ttl) override {
        EchoRequest request;
        request.destination = target_.destination;
        request.destination6 = target_.destination6;
        request.ttl = ttl;
        request.timeout = echo::MaxTimeout;
        return socket_->Send(request, sequence);
    }

    std::optional<ProbeAnswer> Next(int waitMs) override {
        const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (auto answer = socket_->Read())
                return answer;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd watch{socket_->Descriptor(), POLLIN, 0};
            if (poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                return std::nullopt;
        }
    }

    std::string Kind() const override { return kind_; }

private:
    std::unique_ptr<ProbeSocket> socket_;
    const ProbeTarget target_;
    const std::string kind_;
};

// Closes a socket whose set-up failed, keeping the errno that tells why.
std::unique_ptr<ProbeSocket> Refused(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
}

} // namespace

std::unique_ptr<ProbeSocket> NewRawProbeSocket(int fd, bool ipv6) {
    const int on = 1;
    if (ipv6) {
        icmp6_filter filter{};
        ICMP6_FILTER_SETBLOCKALL(&filter);
        for (const std::uint8_t type : {Type6EchoReply, Type6DestUnreachable, Type6PacketTooBig,
                                        Type6TimeExceeded, Type6ParameterProblem})
            ICMP6_FILTER_SETPASS(type, &filter);
        if (setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0 ||
            setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0)
            return Refused(fd);
    } else {
        const std::uint32_t passed = (1u << TypeEchoReply) | (1u << TypeDestUnreachable) |
                                     (1u << TypeTimeExceeded) | (1u << TypeParameterProblem);
        if (!SetIcmpFilter(fd, passed))
            return Refused(fd);
    }
    const std::optional<std::uint16_t> identifier = RandomIdentifier();
    if (!identifier)
        return Refused(fd);
    if (ipv6)
        return std::make_unique<RawProbeSocket<IPv6Family>>(fd, *identifier);
    return std::make_unique<RawProbeSocket<IPv4Family>>(fd, *identifier);
}

std::unique_ptr<ProbeSocket> NewDatagramProbeSocket(int fd, bool ipv6) {
    const int on = 1;
    const int level = ipv6 ? IPv6Family::Level : IPv4Family::Level;
    const int option = ipv6 ? IPv6Family::RecvErrOption : IPv4Family::RecvErrOption;
    if (setsockopt(fd, level, option, &on, sizeof on) != 0)
        return Refused(fd);
    if (ipv6)
        return std::make_unique<DatagramProbeSocket<IPv6Family>>(fd);
    return std::make_unique<DatagramProbeSocket<IPv4Family>>(fd);
}

std::unique_ptr<ProbeChannel> NewSocketProbeChannel(std::unique_ptr<ProbeSocket> socket,
                                                    const ProbeTarget& target, std::string kind) {
    return std::make_unique<SocketProbeChannel>(std::move(socket), target, std::move(kind));
}

} // namespace win32::icmp
