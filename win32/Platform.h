// The replaceable parts of the platform behind the layer's calls, in one place. The system's
// parts are the real ones (ICMP sockets, the C library's resolver, the monotonic clock, the
// built-in module table, the WinSock 2 stack, the desktop's URL handler); a test puts its
// own parts in place for a scope with ScopedPlatform.
#pragma once

#include "echo/EchoEngine.h"
#include "win32/Kernel32.h"
#include "win32/Module.h"
#include "win32/Resolver.h"
#include "win32/ShellAPI.h"
#include "win32/WinSock.h"

namespace win32 {

struct Platform {
    Resolver* resolver = nullptr;          // gethostbyname, gethostbyaddr, getaddrinfo, getnameinfo
    EchoEngine* echo = nullptr;            // IcmpCreateFile and the handles it opens
    Sleeper* sleeper = nullptr;            // Sleep
    ModuleTable* modules = nullptr;        // LoadLibraryA, GetProcAddress, FreeLibrary
    const WinSockStack* winsock = nullptr; // WSAStartup
    // ShellExecuteA. The system's is none: ShellExecuteA then uses the desktop shell, which
    // lives in the library win32_shell, so that this library needs no GUI toolkit.
    Shell* shell = nullptr;
};

Platform SystemPlatform();
// The parts in place now (a copy, taken under the platform's lock).
Platform CurrentPlatform();

// Puts the given parts in place for its lifetime and the previous ones back afterwards.
// The parts must outlive the installer.
class ScopedPlatform {
public:
    explicit ScopedPlatform(const Platform& parts);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform previous_;
};

} // namespace win32
