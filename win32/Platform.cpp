#include "win32/Platform.h"

#include <mutex>

namespace win32 {

namespace {

std::mutex platformMutex;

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
