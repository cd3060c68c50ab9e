#include "win32/Kernel32.h"
#include "win32/Platform.h"

#include <cerrno>
#include <ctime>

namespace win32 {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

class MonotonicSleeper : public Sleeper {
public:
    void Sleep(DWORD milliseconds) override {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += static_cast<time_t>(milliseconds / 1000);
        until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        // An absolute deadline: interruptions by signals resume without drifting.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
};

} // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD error) {
    lastError = error;
}

// Never destroyed: a probe thread may still pause while the program exits.
Sleeper& SystemSleeper() {
    static auto* sleeper = new MonotonicSleeper;
    return *sleeper;
}

void Sleep(DWORD milliseconds) {
    CurrentPlatform().sleeper->Sleep(milliseconds);
}

} // namespace win32
