#include "netgeo/FileWatch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace netgeo {

namespace {

// A file being written in several steps is read once it has been quiet this long.
constexpr int quietMilliseconds = 100;
constexpr std::uint64_t stopValue = std::uint64_t{1} << 40;

} // namespace

FileWatch::FileWatch(const std::string& path, std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
    const std::filesystem::path file(path);
    fileName_ = file.filename().string();
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd_ < 0 ||
        ::inotify_add_watch(inotifyFd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        problem_ = "cannot watch " + folder + " for a new database: " + std::strerror(errno);
    thread_ = std::thread([this] { run(); });
}

FileWatch::~FileWatch() {
    const std::uint64_t value = stopValue;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &value, sizeof value);
    thread_.join();
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
    ::close(wakeFd_);
}

void FileWatch::trigger() {
    const std::uint64_t value = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &value, sizeof value);
}

void FileWatch::run() {
    bool changed = false; // a new version has appeared and waits for quiet
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
        const int ready = ::poll(fds, inotifyFd_ >= 0 ? 2 : 1, changed ? quietMilliseconds : -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready == 0 && changed) {
            changed = false;
            onChange_();
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t value = 0;
            if (::read(wakeFd_, &value, sizeof value) == sizeof value) {
                if (value >= stopValue)
                    return;
                changed = false;
                onChange_();
            }
        }
        if (inotifyFd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_Q_OVERFLOW) != 0 ||
                    (event->len > 0 && fileName_ == event->name))
                    changed = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
}

} // namespace netgeo
