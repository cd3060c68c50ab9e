// Runs the event loop (and with it timers and window-system input) until a condition holds.
#pragma once

#include <QApplication>

#include <chrono>
#include <functional>
#include <thread>

// False when the condition still fails after the time limit (by default one that a loaded
// machine does not reach while the condition is on its way, and a hang does).
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs the event loop for the given time.
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, std::chrono::milliseconds(ms));
}
