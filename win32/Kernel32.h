// Kernel32: the thread's last error and Sleep.
#pragma once

#include "wintypes/WinTypes.h"

namespace win32 {

// The calling thread's last error code, as the layer's calls leave it.
DWORD GetLastError();
void SetLastError(DWORD error);

// Suspends the calling thread for the given milliseconds (through the current sleeper).
void Sleep(DWORD milliseconds);

// Where Sleep goes. The system sleeper waits on the monotonic clock; tests put a
// recording one in its place.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(DWORD milliseconds) = 0;
};

Sleeper& SystemSleeper();

} // namespace win32
