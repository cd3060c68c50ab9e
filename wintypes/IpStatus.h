// The ICMP library's IPv4 address and the IP_STATUS numbers that an echo request ends with,
// shared by the echo engines (echo/) and the ICMP calls (win32/IcmpAPI.h).
#pragma once

#include "wintypes/WinTypes.h"

namespace win32 {

using IPAddr = ULONG; // IPv4 address in network byte order
using IP_STATUS = ULONG;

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

} // namespace win32
