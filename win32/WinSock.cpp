// WinSock start-up, clean-up and the last error.
#include "win32/WinSock.h"
#include "win32/Platform.h"

#include "win32/Kernel32.h"

#include <atomic>
#include <cstring>

namespace win32 {

namespace {

// Offers the versions of a WinSock 2 stack, as Windows does.
constexpr WinSockStack System{MAKEWORD(1, 0), MAKEWORD(2, 2), true};

std::atomic<int> startups{0};

// Versions order by major, then minor number.
int Order(WORD version) {
    return LOBYTE(version) << 8 | HIBYTE(version);
}

} // namespace

WinSockStack SystemWinSockStack() {
    return System;
}

int WSAStartupCount() {
    return startups.load();
}

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    const WinSockStack stack = *CurrentPlatform().winsock;
    if (!stack.ready)
        return WSASYSNOTREADY;
    if (lpWSAData == nullptr)
        return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof(WSADATA));
    lpWSAData->wHighVersion = stack.highestVersion;
    if (Order(wVersionRequested) < Order(stack.lowestVersion)) {
        lpWSAData->wVersion = stack.highestVersion;
        return WSAVERNOTSUPPORTED;
    }
    lpWSAData->wVersion = Order(wVersionRequested) <= Order(stack.highestVersion)
                              ? wVersionRequested
                              : stack.highestVersion;
    std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    startups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int count = startups.load();
    while (count > 0 && !startups.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) {
        WSASetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError() {
    return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

} // namespace win32
