// WinSock as the route probe uses it: start-up with version negotiation, the address text
// routines, the WinSock 1.1 resolver calls with their per-thread host entry, and the
// protocol-independent calls of WinSock 2 (getaddrinfo, getnameinfo) for IPv6.
//
// The socket address records (sockaddr, sockaddr_in6) and the address families are the C
// library's: AF_INET6 has its Linux number here.
#pragma once

#include "wintypes/WinTypes.h"

#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>

#ifndef AF_INET
#define AF_INET 2
#endif
#ifndef AF_INET6
#define AF_INET6 10
#endif
#ifndef AF_UNSPEC
#define AF_UNSPEC 0
#endif
#ifndef INADDR_NONE
#define INADDR_NONE 0xffffffffU
#endif

namespace win32 {

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

inline constexpr int SOCKET_ERROR = -1;

inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;
inline constexpr int WSATYPE_NOT_FOUND = 10109;

// 0 when started (lpWSAData then says the granted version: the requested one, or the
// highest this stack has when that is lower); otherwise an error code (WSAVERNOTSUPPORTED
// when the request is below the lowest version this stack has).
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// 0, or SOCKET_ERROR (WSANOTINITIALISED) without a start-up to match.
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// The C library's record, which has WinSock's member: s_addr, the address in network byte
// order. One record, so that code that sees both headers names one type.
using ::in_addr;
static_assert(sizeof(in_addr::s_addr) == sizeof(ULONG));

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

// The address of a dotted text ("a.b.c.d" and the shorter BSD forms, parts in decimal,
// octal or hex), in network byte order; INADDR_NONE for anything else, blank or empty.
ULONG inet_addr(const char* cp);
// Dotted-decimal text in a buffer of the calling thread, valid until its next call.
char* inet_ntoa(in_addr in);

// The address of a text of the given family: a strict dotted-decimal IPv4 address, or an
// IPv6 address in any of its standard texts (compressed, with a dotted tail; no zone). 1
// with the address (4 or 16 bytes, network order) in addressBuffer, 0 for any other text,
// -1 for another family (WSAEAFNOSUPPORT) or a null pointer (WSAEFAULT).
INT inet_pton(INT family, LPCSTR addressText, PVOID addressBuffer);
// The text of a 4- or 16-byte address: dotted decimal, or for IPv6 the compressed text
// (RFC 5952: lower-case hex without leading zeros, the longest run of two or more zero
// groups, the first of equal runs, as "::", an IPv4-mapped address with a dotted tail).
// The buffer, or null when it is too small (WSAEINVAL) or the family is another
// (WSAEAFNOSUPPORT). INET6_ADDRSTRLEN bytes hold every IPv6 text.
LPCSTR inet_ntop(INT family, const void* address, LPSTR buffer, std::size_t bufferSize);

// The calling thread's host entry, overwritten by its next look-up; null when nothing is
// found (WSAGetLastError says why). A dotted address given as name yields itself.
hostent* gethostbyname(const char* name);
// Reverse look-up of a 4-byte address of family AF_INET.
hostent* gethostbyaddr(const char* addr, int len, int type);

// The flags of getaddrinfo and getnameinfo, with the C library's numbers, so that a file
// that includes <netdb.h> as well reads the same.
#ifndef AI_PASSIVE
#define AI_PASSIVE 0x0001
#endif
#ifndef AI_CANONNAME
#define AI_CANONNAME 0x0002
#endif
#ifndef AI_NUMERICHOST
#define AI_NUMERICHOST 0x0004
#endif
#ifndef NI_NUMERICHOST
#define NI_NUMERICHOST 1
#endif
#ifndef NI_NUMERICSERV
#define NI_NUMERICSERV 2
#endif
#ifndef NI_NAMEREQD
#define NI_NAMEREQD 8
#endif
#ifndef NI_MAXHOST
#define NI_MAXHOST 1025
#endif
#ifndef NI_MAXSERV
#define NI_MAXSERV 32
#endif

// ADDRINFOA, with its members in the Windows order.
struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    std::size_t ai_addrlen;
    char* ai_canonname;
    sockaddr* ai_addr;
    addrinfo* ai_next;
};
using ADDRINFOA = addrinfo;
using PADDRINFOA = addrinfo*;

// The addresses of a host (a name, or an address text of either family, which yields
// itself without a look-up), one record each, in the name service's order; hints (or none)
// choose the family (AF_UNSPEC, AF_INET, AF_INET6), the socket type and protocol copied into
// the records, and the flags AI_CANONNAME (the first record names the host's official name)
// and AI_NUMERICHOST (address texts only). The service is none or a port number. 0 with the
// list in *result, to be released with freeaddrinfo; or a WinSock error (WSAHOST_NOT_FOUND,
// WSANO_DATA, WSATRY_AGAIN, WSAEAFNOSUPPORT, WSATYPE_NOT_FOUND, WSANOTINITIALISED, ...).
int getaddrinfo(LPCSTR nodeName, LPCSTR serviceName, const ADDRINFOA* hints, PADDRINFOA* result);
void freeaddrinfo(PADDRINFOA addressInfo);
// The host and service texts of an IPv4 or IPv6 socket address: the host's name by a
// reverse look-up, or its address text when it has none (or for NI_NUMERICHOST); with
// NI_NAMEREQD a host without a name is an error (WSAHOST_NOT_FOUND). The service is the port
// number. 0, or a WinSock error (WSAEFAULT: a buffer too small or an address record too
// short; WSAEAFNOSUPPORT: another family).
int getnameinfo(const sockaddr* address, socklen_t addressLength, LPSTR host, DWORD hostLength,
                LPSTR service, DWORD serviceLength, INT flags);

// The WinSock stack behind WSAStartup: which versions it offers and whether it is ready.
struct WinSockStack {
    WORD lowestVersion;
    WORD highestVersion;
    bool ready;
};
WinSockStack SystemWinSockStack();
// Start-ups not yet matched by a clean-up, over the whole process.
int WSAStartupCount();

} // namespace win32
