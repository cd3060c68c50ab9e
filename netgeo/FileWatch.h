#pragma once

#include <functional>
#include <string>
#include <thread>

namespace netgeo {

// Runs onChange on a thread of its own whenever a new version of the file at path appears:
// written and closed in place, or renamed over it (the folder is watched, so a file that is
// replaced keeps being followed). Changes in quick succession give one call, once the file
// has been quiet for a moment. trigger() asks for a call at once, from any thread.
class FileWatch {
public:
    // problem() says why the folder cannot be watched; trigger() works all the same.
    FileWatch(const std::string& path, std::function<void()> onChange);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    void trigger();
    const std::string& problem() const { return problem_; }

private:
    void run();

    std::function<void()> onChange_;
    std::string fileName_;
    std::string problem_;
    int inotifyFd_ = -1;
    int wakeFd_ = -1; // eventfd: 1 asks for a call, a large value asks to stop
    std::thread thread_;
};

} // namespace netgeo
