#include "echo/IcmpSocket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace win32::icmp {

namespace {

// The codes of an ICMPv6 destination unreachable message that the C library names none of
// (RFC 4443): the source address failed an ingress or egress policy, and a reject route.
constexpr std::uint8_t Dest6UnreachablePolicy = 5;
constexpr std::uint8_t Dest6UnreachableRejectRoute = 6;

std::int64_t NowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

std::optional<IP_STATUS> ErrorStatus(std::uint8_t type, std::uint8_t code) {
    switch (type) {
    case TypeTimeExceeded:
        return code == ICMP_EXC_TTL ? IP_TTL_EXPIRED_TRANSIT : IP_GENERAL_FAILURE;
    case TypeDestUnreachable:
        switch (code) {
        case ICMP_NET_UNREACH:
            return IP_DEST_NET_UNREACHABLE;
        case ICMP_HOST_UNREACH:
            return IP_DEST_HOST_UNREACHABLE;
        case ICMP_PROT_UNREACH:
            return IP_DEST_PROT_UNREACHABLE;
        case ICMP_PORT_UNREACH:
            return IP_DEST_PORT_UNREACHABLE;
        default:
            return IP_GENERAL_FAILURE;
        }
    case TypeParameterProblem:
        return IP_GENERAL_FAILURE;
    default:
        return std::nullopt;
    }
}

std::optional<IP_STATUS> ErrorStatus6(std::uint8_t type, std::uint8_t code) {
    switch (type) {
    case Type6TimeExceeded:
        return code == ICMP6_TIME_EXCEED_TRANSIT      ? IP_HOP_LIMIT_EXCEEDED
               : code == ICMP6_TIME_EXCEED_REASSEMBLY ? IP_REASSEMBLY_TIME_EXCEEDED
                                                      : IP_TIME_EXCEEDED;
    case Type6DestUnreachable:
        switch (code) {
        case ICMP6_DST_UNREACH_NOROUTE:
            return IP_DEST_NO_ROUTE;
        case ICMP6_DST_UNREACH_ADMIN:
        case Dest6UnreachablePolicy:
        case Dest6UnreachableRejectRoute:
            return IP_DEST_PROHIBITED;
        case ICMP6_DST_UNREACH_BEYONDSCOPE:
            return IP_DEST_SCOPE_MISMATCH;
        case ICMP6_DST_UNREACH_ADDR:
            return IP_DEST_ADDR_UNREACHABLE;
        case ICMP6_DST_UNREACH_NOPORT:
            return IP_DEST_PORT_UNREACHABLE;
        default:
            return IP_DEST_UNREACHABLE;
        }
    case Type6PacketTooBig:
        return IP_PACKET_TOO_BIG;
    case Type6ParameterProblem:
        return IP_PARAMETER_PROBLEM;
    default:
        return std::nullopt;
    }
}

IP_STATUS SendFailureStatus(int error) {
    switch (error) {
    case ENETUNREACH:
        return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
        return IP_DEST_HOST_UNREACHABLE;
    default:
        return IP_GENERAL_FAILURE;
    }
}

DWORD SystemError(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
    case ENOBUFS:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

std::uint16_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2 != 0)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16 != 0)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

namespace {

// The echo header (type, identifier, sequence number; code and checksum 0) and the data.
std::vector<std::uint8_t> EchoMessage(std::uint8_t type, std::uint16_t identifier,
                                      std::uint16_t sequence, const std::vector<BYTE>& data) {
    std::vector<std::uint8_t> packet(HeaderSize + data.size(), 0);
    packet[0] = type;
    packet[IdentifierOffset] = static_cast<std::uint8_t>(identifier >> 8);
    packet[IdentifierOffset + 1] = static_cast<std::uint8_t>(identifier);
    packet[SequenceOffset] = static_cast<std::uint8_t>(sequence >> 8);
    packet[SequenceOffset + 1] = static_cast<std::uint8_t>(sequence);
    for (std::size_t i = 0; i < data.size(); ++i)
        packet[HeaderSize + i] = data[i];
    return packet;
}

} // namespace

std::vector<std::uint8_t> EchoPacket(std::uint16_t identifier, std::uint16_t sequence,
                                     const std::vector<BYTE>& data) {
    std::vector<std::uint8_t> packet = EchoMessage(TypeEchoRequest, identifier, sequence, data);
    const std::uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);
    return packet;
}

std::vector<std::uint8_t> Echo6Packet(std::uint16_t identifier, std::uint16_t sequence,
                                      const std::vector<BYTE>& data) {
    return EchoMessage(Type6EchoRequest, identifier, sequence, data);
}

std::size_t IpHeaderLength(const std::uint8_t* packet, std::size_t size) {
    if (size < IpMinHeaderSize)
        return 0;
    const std::size_t length = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    if (length < IpMinHeaderSize || size < length + HeaderSize)
        return 0;
    return length;
}

std::uint16_t ReadBig16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

IPv6Address AddressOf(const sockaddr_in6& socketAddress) {
    IPv6Address address{};
    std::memcpy(address.data(), &socketAddress.sin6_addr, address.size());
    return address;
}

bool FromDestination6(const sockaddr_in6& socketAddress, const EchoRequest& request) {
    return socketAddress.sin6_family == AF_INET6 && request.destination6 &&
           AddressOf(socketAddress) == *request.destination6;
}

std::optional<std::uint16_t> RandomIdentifier() {
    std::uint16_t identifier = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t got = getrandom(&identifier, sizeof identifier, 0);
        if (got == static_cast<ssize_t>(sizeof identifier))
            return identifier;
        if (got >= 0 || errno != EINTR)
            break;
    }
    return std::nullopt;
}

Deadline::Deadline(DWORD timeoutMs)
    : start_(NowMicros()), end_(start_ + static_cast<std::int64_t>(timeoutMs) * 1000) {}

bool Deadline::WaitReadable(int fd, bool errorQueue) const {
    const std::int64_t left = end_ - NowMicros();
    if (left <= 0)
        return false;
    pollfd watch{fd, static_cast<short>(POLLIN | (errorQueue ? POLLERR : 0)), 0};
    const timespec wait{static_cast<time_t>(left / 1000000),
                        static_cast<long>(left % 1000000) * 1000};
    const int ready = ppoll(&watch, 1, &wait, nullptr);
    // An interrupted wait counts as readable: the caller reads nothing and waits again.
    return ready != 0;
}

ULONG Deadline::ElapsedMs() const {
    return static_cast<ULONG>((NowMicros() - start_) / 1000);
}

std::optional<EchoAnswer> SendEcho(int fd, const EchoRequest& request,
                                   const std::vector<std::uint8_t>& packet,
                                   const Deadline& deadline) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = request.destination;
    if (!SetTtl(fd, request.ttl))
        return Failure(IP_GENERAL_FAILURE, deadline);
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) <
        0)
        return Failure(SendFailureStatus(errno), deadline);
    return std::nullopt;
}

std::optional<EchoAnswer> SendEcho6(int fd, const EchoRequest& request,
                                    const std::vector<std::uint8_t>& packet,
                                    const Deadline& deadline) {
    if (!request.destination6)
        return Failure(IP_GENERAL_FAILURE, deadline);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    std::memcpy(&to.sin6_addr, request.destination6->data(), sizeof to.sin6_addr);
    const int hops = request.ttl;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops) != 0)
        return Failure(IP_GENERAL_FAILURE, deadline);
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) <
        0)
        return Failure(SendFailureStatus(errno), deadline);
    return std::nullopt;
}

void DrainStale(int fd, bool errorQueue) {
    constexpr int MaxDrain = 1024;
    std::uint8_t scratch[EthernetMtu];
    if (errorQueue)
        for (int i = 0; i < MaxDrain; ++i) {
            ReceivedMessage received;
            if (Receive(fd, scratch, sizeof scratch, MSG_ERRQUEUE | MSG_DONTWAIT, received) < 0)
                break;
        }
    for (int i = 0; i < MaxDrain; ++i)
        // On a socket with an error queue a read fails once for the pending error it left.
        if (recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) < 0 && (!errorQueue || errno == EAGAIN))
            break;
    if (errorQueue) {
        int pending = 0;
        socklen_t length = sizeof pending;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length);
    }
}

ssize_t Receive(int fd, std::uint8_t* buffer, std::size_t size, int flags, ReceivedMessage& into) {
    into.from6 = {};
    into.data = {buffer, size};
    into.header = {};
    into.header.msg_name = &into.from6;
    into.header.msg_namelen = sizeof into.from6;
    into.header.msg_iov = &into.data;
    into.header.msg_iovlen = 1;
    into.header.msg_control = into.control;
    into.header.msg_controllen = sizeof into.control;
    return recvmsg(fd, &into.header, flags);
}

std::unique_ptr<EchoChannel> CloseFailedSocket(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
}

namespace {

// The value of the one-int control message of this level and type, if there is one.
std::optional<UCHAR> ReceivedByte(msghdr& message, int level, int type) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == level && c->cmsg_type == type &&
            c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int value = 0;
            std::memcpy(&value, CMSG_DATA(c), sizeof value);
            return static_cast<UCHAR>(value);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<UCHAR> ReceivedTtl(msghdr& message) {
    return ReceivedByte(message, SOL_IP, IP_TTL);
}

std::optional<UCHAR> ReceivedHopLimit(msghdr& message) {
    return ReceivedByte(message, IPPROTO_IPV6, IPV6_HOPLIMIT);
}

EchoAnswer TimedOut(const Deadline& deadline) {
    return Failure(IP_REQ_TIMED_OUT, deadline);
}

EchoAnswer Failure(IP_STATUS status, const Deadline& deadline) {
    EchoAnswer answer;
    answer.address = 0;
    answer.status = status;
    answer.roundTripTime = deadline.ElapsedMs();
    answer.ttl = 0;
    return answer;
}

bool SetTtl(int fd, UCHAR ttl) {
    const int value = ttl;
    return setsockopt(fd, SOL_IP, IP_TTL, &value, sizeof value) == 0;
}

int OpenDatagramSocket() {
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int OpenRawSocket() {
    return socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int OpenDatagramSocket6() {
    return socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6);
}

int OpenRawSocket6() {
    return socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
}

} // namespace win32::icmp
