// Pieces shared by the two socket channels of the socket echo engine (internal to echo/).
#pragma once

#include "echo/EchoEngine.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdint>
#include <optional>

namespace win32::icmp {

inline constexpr std::uint8_t TypeEchoReply = ICMP_ECHOREPLY;
inline constexpr std::uint8_t TypeDestUnreachable = ICMP_DEST_UNREACH;
inline constexpr std::uint8_t TypeEchoRequest = ICMP_ECHO;
inline constexpr std::uint8_t TypeTimeExceeded = ICMP_TIME_EXCEEDED;
inline constexpr std::uint8_t TypeParameterProblem = ICMP_PARAMETERPROB;
inline constexpr std::size_t HeaderSize = 8;
// Fields of the ICMP echo header.
inline constexpr std::size_t IdentifierOffset = 4;
inline constexpr std::size_t SequenceOffset = 6;

// The IPv4 header in front of what a raw socket receives, and in front of the request an
// error message quotes: its fields' offsets.
inline constexpr std::size_t IpTtlOffset = 8;
inline constexpr std::size_t IpProtocolOffset = 9;
inline constexpr std::size_t IpSourceOffset = 12;
inline constexpr std::size_t IpDestinationOffset = 16;
inline constexpr std::uint8_t IpProtocolIcmp = IPPROTO_ICMP;
inline constexpr std::size_t IpMinHeaderSize = 20;
inline constexpr std::size_t IpMaxHeaderSize = 60;

// ICMPv6 (RFC 4443): the message types that answer an echo request, and the IPv6 header in
// front of the request that an error message quotes (a raw ICMPv6 socket receives no IP
// header of its own).
inline constexpr std::uint8_t Type6DestUnreachable = ICMP6_DST_UNREACH;
inline constexpr std::uint8_t Type6PacketTooBig = ICMP6_PACKET_TOO_BIG;
inline constexpr std::uint8_t Type6TimeExceeded = ICMP6_TIME_EXCEEDED;
inline constexpr std::uint8_t Type6ParameterProblem = ICMP6_PARAM_PROB;
inline constexpr std::uint8_t Type6EchoRequest = ICMP6_ECHO_REQUEST;
inline constexpr std::uint8_t Type6EchoReply = ICMP6_ECHO_REPLY;
inline constexpr std::size_t Ip6HeaderSize = 40;
inline constexpr std::size_t Ip6NextHeaderOffset = 6;
inline constexpr std::size_t Ip6DestinationOffset = 24;
inline constexpr std::uint8_t Ip6NextHeaderIcmp = IPPROTO_ICMPV6;
// The packet size every IPv6 link carries; no ICMPv6 error message is larger.
inline constexpr std::size_t Ip6MinMtu = 1280;

// Buffer sizes: the datagram size every IPv4 host must take whole (what an error message
// quotes fits in it), and the Ethernet MTU (what a stale packet is read into).
inline constexpr std::size_t MinDatagramSize = 576;
inline constexpr std::size_t EthernetMtu = 1500;

// The length of the IPv4 header that begins the bytes; 0 when they hold no valid header
// followed by an ICMP header.
std::size_t IpHeaderLength(const std::uint8_t* packet, std::size_t size);

// The IP_STATUS of an ICMP error answer; nullopt for a message that says nothing about
// the request's fate (source quench, redirect, ...), which the channels ignore.
std::optional<IP_STATUS> ErrorStatus(std::uint8_t type, std::uint8_t code);

// The same for an ICMPv6 error answer (RFC 4443 types and codes).
std::optional<IP_STATUS> ErrorStatus6(std::uint8_t type, std::uint8_t code);

// The IP_STATUS for an errno of a failed send (either family: the IPv6 statuses for no route
// and an unreachable address share their numbers with the IPv4 ones).
IP_STATUS SendFailureStatus(int error);

// A system error code for an errno of a failed socket call.
DWORD SystemError(int error);

std::uint16_t Checksum(const std::uint8_t* data, std::size_t size);

// Echo request header (and data) in network byte order, checksum filled in.
std::vector<std::uint8_t> EchoPacket(std::uint16_t identifier, std::uint16_t sequence,
                                     const std::vector<BYTE>& data);

// ICMPv6 echo request header and data; the kernel fills in the checksum (and, on a datagram
// socket, the identifier).
std::vector<std::uint8_t> Echo6Packet(std::uint16_t identifier, std::uint16_t sequence,
                                      const std::vector<BYTE>& data);

std::uint16_t ReadBig16(const std::uint8_t* at);

// The address of an IPv6 socket address, and whether it is the request's destination6.
IPv6Address AddressOf(const sockaddr_in6& socketAddress);
bool FromDestination6(const sockaddr_in6& socketAddress, const EchoRequest& request);

// A fresh echo identifier from the kernel's random source: every user can read a process id,
// so an identifier derived from it would let another user forge our answers.
std::optional<std::uint16_t> RandomIdentifier();

// The send time and the time-out of one request, on the monotonic clock.
class Deadline {
public:
    explicit Deadline(DWORD timeoutMs);
    // Waits until the socket has something to read (or an error queued) or the time is up;
    // false when the time is up.
    bool WaitReadable(int fd, bool errorQueue) const;
    ULONG ElapsedMs() const;

private:
    std::int64_t start_;
    std::int64_t end_;
};

// One received datagram or error-queue entry: its sender and its control messages; the
// bytes go to the caller's buffer. The header points into the object, so it stays put.
struct ReceivedMessage {
    ReceivedMessage() = default;
    ReceivedMessage(const ReceivedMessage&) = delete;
    ReceivedMessage& operator=(const ReceivedMessage&) = delete;

    union {
        sockaddr_in from;
        sockaddr_in6 from6{}; // for an IPv6 socket
    };
    alignas(cmsghdr) char control[512];
    iovec data{};
    msghdr header{};
};

// Reads one message into buffer; the byte count, or -1 with errno.
ssize_t Receive(int fd, std::uint8_t* buffer, std::size_t size, int flags, ReceivedMessage& into);

// Closes a socket whose set-up failed, keeping the errno that tells why; returns null.
std::unique_ptr<EchoChannel> CloseFailedSocket(int fd);

// The TTL of a received packet from its IP_TTL control message, if there is one.
std::optional<UCHAR> ReceivedTtl(msghdr& message);

// The hop limit of a received packet from its IPV6_HOPLIMIT control message, if there is one.
std::optional<UCHAR> ReceivedHopLimit(msghdr& message);

// The answer when nobody answered in time: address 0.0.0.0, the waited time, TTL 0.
EchoAnswer TimedOut(const Deadline& deadline);
EchoAnswer Failure(IP_STATUS status, const Deadline& deadline);

bool SetTtl(int fd, UCHAR ttl);

// Sends an echo packet to the request's destination with the request's TTL; the answer that
// reports the failure when it cannot be sent, nothing when it went out.
std::optional<EchoAnswer> SendEcho(int fd, const EchoRequest& request,
                                   const std::vector<std::uint8_t>& packet,
                                   const Deadline& deadline);

// The same for an ICMPv6 echo request to the request's destination6, with the request's TTL
// as hop limit.
std::optional<EchoAnswer> SendEcho6(int fd, const EchoRequest& request,
                                    const std::vector<std::uint8_t>& packet,
                                    const Deadline& deadline);

// Reads and drops what is queued on the socket: datagrams, and with errorQueue the error
// queue's entries and the pending socket error they leave.
void DrainStale(int fd, bool errorQueue);

// Opens each kind of socket; -1 with errno when the kernel refuses it.
int OpenDatagramSocket();
int OpenRawSocket();
int OpenDatagramSocket6();
int OpenRawSocket6();

// The channels on those sockets, which they take over (null with errno when the socket cannot
// be set up; it is closed then).
std::unique_ptr<EchoChannel> NewDatagramChannel(int fd);
std::unique_ptr<EchoChannel> NewRawChannel(int fd);
std::unique_ptr<EchoChannel> NewDatagramChannel6(int fd);
std::unique_ptr<EchoChannel> NewRawChannel6(int fd);

// The answer that a packet (IP header first, as a raw ICMP socket receives it) gives to the
// echo request with this identifier and sequence number, if it is one: an echo reply from the
// destination, or an error that quotes the request to the destination. The round-trip time is
// left to the caller.
std::optional<EchoAnswer> MatchAnswer(const EchoRequest& request, std::uint16_t identifier,
                                      std::uint16_t sequence, const std::uint8_t* packet,
                                      std::size_t size);
// The same for an ICMPv6 message from the sender (as a raw ICMPv6 socket receives it, without
// IP header); the hop limit is left to the caller too.
std::optional<EchoAnswer> MatchAnswer6(const EchoRequest& request, std::uint16_t identifier,
                                       std::uint16_t sequence, const sockaddr_in6& from,
                                       const std::uint8_t* icmp, std::size_t size);

} // namespace win32::icmp
