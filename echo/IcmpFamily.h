// What differs between ICMP and ICMPv6 for the socket channels, one type per family, so that
// each kind of channel is written once (internal to echo/).
#pragma once

#include "echo/IcmpSocket.h"

#include <linux/errqueue.h>
#include <netinet/in.h>

namespace win32::icmp {

struct IPv4Family {
    using SocketAddress = sockaddr_in;
    static constexpr int Level = SOL_IP;
    static constexpr int RecvErrOption = IP_RECVERR;
    static constexpr int RecvTtlOption = IP_RECVTTL;
    static constexpr std::uint8_t ErrorOrigin = SO_EE_ORIGIN_ICMP;
    static constexpr std::uint8_t EchoRequestType = TypeEchoRequest;
    static constexpr std::uint8_t EchoReplyType = TypeEchoReply;
    // Room beyond the request for what comes back: an IP header and what an error quotes.
    static constexpr std::size_t ReceiveRoom = IpMaxHeaderSize + MinDatagramSize;

    static std::vector<std::uint8_t> Packet(std::uint16_t identifier, std::uint16_t sequence,
                                            const std::vector<BYTE>& data) {
        return EchoPacket(identifier, sequence, data);
    }
    static std::optional<EchoAnswer> Send(int fd, const EchoRequest& request,
                                          const std::vector<std::uint8_t>& packet,
                                          const Deadline& deadline) {
        return SendEcho(fd, request, packet, deadline);
    }
    static std::optional<IP_STATUS> Status(std::uint8_t type, std::uint8_t code) {
        return ErrorStatus(type, code);
    }
    static const SocketAddress& Sender(const ReceivedMessage& message) { return message.from; }
    static bool IsDestination(const SocketAddress& address, const EchoRequest& request) {
        return address.sin_family == AF_INET && address.sin_addr.s_addr == request.destination;
    }
    static void SetAddress(EchoAnswer& answer, const SocketAddress& address) {
        answer.address = address.sin_family == AF_INET ? address.sin_addr.s_addr : 0;
    }
    static std::optional<UCHAR> Ttl(msghdr& message) { return ReceivedTtl(message); }
    static std::optional<EchoAnswer> Match(const EchoRequest& request, std::uint16_t identifier,
                                           std::uint16_t sequence, const ReceivedMessage&,
                                           const std::uint8_t* packet, std::size_t size) {
        return MatchAnswer(request, identifier, sequence, packet, size);
    }
};

struct IPv6Family {
    using SocketAddress = sockaddr_in6;
    static constexpr int Level = IPPROTO_IPV6;
    static constexpr int RecvErrOption = IPV6_RECVERR;
    static constexpr int RecvTtlOption = IPV6_RECVHOPLIMIT;
    static constexpr std::uint8_t ErrorOrigin = SO_EE_ORIGIN_ICMP6;
    static constexpr std::uint8_t EchoRequestType = Type6EchoRequest;
    static constexpr std::uint8_t EchoReplyType = Type6EchoReply;
    // No IP header comes with what the sockets receive; no error message is larger.
    static constexpr std::size_t ReceiveRoom = Ip6MinMtu;

    static std::vector<std::uint8_t> Packet(std::uint16_t identifier, std::uint16_t sequence,
                                            const std::vector<BYTE>& data) {
        return Echo6Packet(identifier, sequence, data);
    }
    static std::optional<EchoAnswer> Send(int fd, const EchoRequest& request,
                                          const std::vector<std::uint8_t>& packet,
                                          const Deadline& deadline) {
        return SendEcho6(fd, request, packet, deadline);
    }
    static std::optional<IP_STATUS> Status(std::uint8_t type, std::uint8_t code) {
        return ErrorStatus6(type, code);
    }
    static const SocketAddress& Sender(const ReceivedMessage& message) { return message.from6; }
    static bool IsDestination(const SocketAddress& address, const EchoRequest& request) {
        return FromDestination6(address, request);
    }
    static void SetAddress(EchoAnswer& answer, const SocketAddress& address) {
        answer.address6 = address.sin6_family == AF_INET6 ? AddressOf(address) : IPv6Address{};
    }
    static std::optional<UCHAR> Ttl(msghdr& message) { return ReceivedHopLimit(message); }
    static std::optional<EchoAnswer> Match(const EchoRequest& request, std::uint16_t identifier,
                                           std::uint16_t sequence, const ReceivedMessage& message,
                                           const std::uint8_t* icmp, std::size_t size) {
        return MatchAnswer6(request, identifier, sequence, message.from6, icmp, size);
    }
};

} // namespace win32::icmp
