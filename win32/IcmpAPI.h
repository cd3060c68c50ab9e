// The ICMP library's echo calls (IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle) with the
// Windows records and IP_STATUS numbers, on Linux ICMP sockets (see EchoEngine.h).
#pragma once

#include "win32/WinTypes.h"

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

// The entry points' types, for GetProcAddress.
using PIcmpCreateFile = HANDLE (*)();
using PIcmpCloseHandle = BOOL (*)(HANDLE);
using PIcmpSendEcho = DWORD (*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD,
                                DWORD);

} // namespace win32
