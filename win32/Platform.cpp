#include "win32/Platform.h"

#include <mutex>
#include <type_traits>

namespace win32 {

namespace {

// A probe thread may still take the platform while the program exits: neither the lock nor
// the installed parts have a destructor that could run under it.
std::mutex platformMutex;
static_assert(std::is_trivially_destructible_v<std::mutex>);
static_assert(std::is_trivially_destructible_v<Platform>);

Platform& Installed() {
    static Platform platform = SystemPlatform();
    return platform;
}

} // namespace

Platform SystemPlatform() {
    static const WinSockStack stack = SystemWinSockStack();
    Platform platform;
    platform.resolver = &SystemResolver();
    platform.echo = &SocketEchoEngine();
    platform.sleeper = &SystemSleeper();
    platform.modules = &SystemModules();
    platform.winsock = &stack;
    return platform;
}

Platform CurrentPlatform() {
    std::lock_guard lock(platformMutex);
    return Installed();
}

ScopedPlatform::ScopedPlatform(const Platform& parts) {
    std::lock_guard lock(platformMutex);
    previous_ = Installed();
    Installed() = parts;
}

ScopedPlatform::~ScopedPlatform() {
    std::lock_guard lock(platformMutex);
    Installed() = previous_;
}

} // namespace win32
