// WinSock 1.1 as the route probe uses it: start-up with version negotiation, the address
// text routines, and the resolver calls with their per-thread host entry.
#pragma once

#include "win32/WinTypes.h"

#ifndef AF_INET
#define AF_INET 2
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
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// 0 when started (lpWSAData then says the granted version: the requested one, or the
// highest this stack has when that is lower); otherwise an error code (WSAVERNOTSUPPORTED
// when the request is below the lowest version this stack has).
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// 0, or SOCKET_ERROR (WSANOTINITIALISED) without a start-up to match.
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

struct in_addr {
    ULONG s_addr; // network byte order
};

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

// The calling thread's host entry, overwritten by its next look-up; null when nothing is
// found (WSAGetLastError says why). A dotted address given as name yields itself.
hostent* gethostbyname(const char* name);
// Reverse look-up of a 4-byte address of family AF_INET.
hostent* gethostbyaddr(const char* addr, int len, int type);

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
