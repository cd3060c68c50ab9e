// The ICMP library's echo calls (IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle) with the
// Windows records and IP_STATUS numbers, on Linux ICMP sockets (see echo/EchoEngine.h).
#pragma once

#include "wintypes/IpStatus.h"
#include "wintypes/WinTypes.h"

#include <string>

// The C library's IPv6 socket address (<netinet/in.h>), which Icmp6SendEcho2 takes as Windows
// does. Only declared here: the full header would bring the C library's in_addr next to the
// layer's own into code that says `using namespace win32;`.
struct sockaddr_in6;

namespace win32 {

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

// The kind of channel behind an open ICMP handle ("datagram", "raw", "helper", ...; see
// echo/EchoEngine.h); empty for an invalid handle.
std::string IcmpHandleKind(HANDLE icmpHandle);

} // namespace win32
