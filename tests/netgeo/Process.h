#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace netgeo::test {

// A child process with its standard output and error on pipes. The destructor kills and
// reaps a child that is still running.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& arguments);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Reads standard error up to and including the next line break, waiting at most time.
    std::string readErrorLine(std::chrono::milliseconds time);
    void signal(int number);
    // Exit status, or -1 when the child has not ended within the time (or died of a signal).
    int wait(std::chrono::milliseconds time);

    // After wait(): everything the child wrote.
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    void drain(int fd, std::string& into);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string output_;
    std::string errors_;
    std::size_t errorsTaken_ = 0;
};

} // namespace netgeo::test
