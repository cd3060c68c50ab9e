// The ICMP library's echo calls (IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle) with the
// Windows records and IP_STATUS numbers, on Linux ICMP sockets (see EchoEngine.h).
#pragma once

#include "win32/WinTypes.h"

// The C library's IPv6 socket address (<netinet/in.h>), which Icmp6SendEcho2 takes as Windows
// does. Only declared here: the full header would bring the C library's in_addr next to the
// layer's own into code that says `using namespace win32;`.
struct sockaddr_in6;

namespace win32 {

using IPAddr = ULONG; // IPv4 address in network byte order
using IP_STATUS = ULONG;

struct IP_OPTION_INFORMATION {
    UCHAR Ttl;
    UCHAR Tos;
    UCHAR Flags;
    UCHAR OptionsSize;
    PUCHAR OptionsData;
};
using PIP_OPTION_INFORMATION = IP_OPTION_INFORMATION*;

// The Windows record shape; with 64-bit pointers it is larger than the 28 bytes it has on
// 32-bit Windows, so sizes are always taken with sizeof.
struct ICMP_ECHO_REPLY {
    IPAddr Address;
    ULONG Status;
    ULONG RoundTripTime;
    USHORT DataSize;
    USHORT Reserved;
    PVOID Data;
    IP_OPTION_INFORMATION Options;
};
using PICMP_ECHO_REPLY = ICMP_ECHO_REPLY*;

inline constexpr IP_STATUS IP_SUCCESS = 0;
inline constexpr IP_STATUS IP_STATUS_BASE = 11000;
inline constexpr IP_STATUS IP_BUF_TOO_SMALL = 11001;
inline constexpr IP_STATUS IP_DEST_NET_UNREACHABLE = 11002;
inline constexpr IP_STATUS IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr IP_STATUS IP_DEST_PROT_UNREACHABLE = 11004;
inline constexpr IP_STATUS IP_DEST_PORT_UNREACHABLE = 11005;
inline constexpr IP_STATUS IP_REQ_TIMED_OUT = 11010;
inline constexpr IP_STATUS IP_TTL_EXPIRED_TRANSIT = 11013;
inline constexpr IP_STATUS IP_GENERAL_FAILURE = 11050;

// The IPv6 statuses (the numbers are shared with their IPv4 kin where Windows shares them).
inline constexpr IP_STATUS IP_DEST_NO_ROUTE = 11002;
inline constexpr IP_STATUS IP_DEST_ADDR_UNREACHABLE = 11003;
inline constexpr IP_STATUS IP_DEST_PROHIBITED = 11004;
inline constexpr IP_STATUS IP_PACKET_TOO_BIG = 11009;
inline constexpr IP_STATUS IP_HOP_LIMIT_EXCEEDED = 11013;
inline constexpr IP_STATUS IP_REASSEMBLY_TIME_EXCEEDED = 11014;
inline constexpr IP_STATUS IP_PARAMETER_PROBLEM = 11015;
inline constexpr IP_STATUS IP_DEST_UNREACHABLE = 11040;
inline constexpr IP_STATUS IP_TIME_EXCEEDED = 11041;
inline constexpr IP_STATUS IP_BAD_HEADER = 11042;
inline constexpr IP_STATUS IP_UNRECOGNIZED_NEXT_HEADER = 11043;
inline constexpr IP_STATUS IP_ICMP_ERROR = 11044;
inline constexpr IP_STATUS IP_DEST_SCOPE_MISMATCH = 11045;

// The IPv6 reply record: the answering address as Windows packs it (sin6_addr as eight
// 16-bit words in network order), the status and the round-trip time.
#pragma pack(push, 1)
struct IPV6_ADDRESS_EX {
    USHORT sin6_port;
    ULONG sin6_flowinfo;
    USHORT sin6_addr[8];
    ULONG sin6_scope_id;
};
#pragma pack(pop)
struct ICMPV6_ECHO_REPLY {
    IPV6_ADDRESS_EX Address;
    ULONG Status;
    unsigned int RoundTripTime;
};
using PICMPV6_ECHO_REPLY = ICMPV6_ECHO_REPLY*;
using PIO_APC_ROUTINE = void (*)(PVOID, PVOID, ULONG);

// INVALID_HANDLE_VALUE when no ICMP socket can be opened; GetLastError then tells why
// (ERROR_ACCESS_DENIED: the kernel allows neither an ICMP datagram socket to this group,
// see net.ipv4.ping_group_range, nor a raw socket to this process, see CAP_NET_RAW, and the
// echo helper lacks its cap_net_raw, see EchoHelper.h).
HANDLE IcmpCreateFile();
BOOL IcmpCloseHandle(HANDLE icmpHandle);
// Sends one echo request with the option block's TTL and waits up to timeout ms, measured
// from the send. Writes one reply record to the buffer whenever the buffer holds one
// (ReplySize at least sizeof(ICMP_ECHO_REPLY) + RequestSize): the answer's address, status,
// round-trip time and TTL, or for a time-out address 0.0.0.0, the waited time and TTL 0.
// The reply data (the echoed request data) follows the record in the buffer.
// Returns 1 when the record's status is IP_SUCCESS, else 0 with the status (or a system
// error when no record could be written) as the last error.
DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destinationAddress, LPVOID requestData,
                   WORD requestSize, PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer,
                   DWORD replySize, DWORD timeout);

// IPv6: as IcmpCreateFile, for ICMPv6 echo requests (an ICMPv6 datagram socket, a raw one or
// the echo helper, as for IPv4; ERROR_NOT_SUPPORTED where the kernel has no IPv6).
HANDLE Icmp6CreateFile();
// Sends one ICMPv6 echo request with the option block's TTL as hop limit (128 without one)
// and waits up to timeout ms; synchronous only (Event and ApcRoutine must be null, else
// ERROR_NOT_SUPPORTED); SourceAddress may be null or the unspecified address (else
// ERROR_NOT_SUPPORTED: the route picks the source). The reply buffer must hold an
// ICMPV6_ECHO_REPLY, the request data and 8 bytes more (else IP_BUF_TOO_SMALL, nothing
// written). The record holds the answering address (:: for a time-out), the status and the
// round-trip time; the echoed data of a reply follows it. Returns 1 when the record's status
// is IP_SUCCESS, else 0 with the status as the last error, as IcmpSendEcho does; a handle
// that IcmpCreateFile opened fails with ERROR_INVALID_PARAMETER (and IcmpSendEcho on one that
// Icmp6CreateFile opened alike). IcmpCloseHandle closes either kind.
DWORD Icmp6SendEcho2(HANDLE IcmpHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                     sockaddr_in6* SourceAddress, sockaddr_in6* DestinationAddress,
                     LPVOID RequestData, WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                     LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout);

// The entry points' types, for GetProcAddress.
using PIcmpCreateFile = HANDLE (*)();
using PIcmpCloseHandle = BOOL (*)(HANDLE);
using PIcmpSendEcho = DWORD (*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD,
                                DWORD);
using PIcmp6CreateFile = HANDLE (*)();
using PIcmp6SendEcho2 = DWORD (*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, sockaddr_in6*,
                                  sockaddr_in6*, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID,
                                  DWORD, DWORD);

} // namespace win32
