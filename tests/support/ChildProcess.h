// A program run by a test as a child process, without a shell; its standard streams where
// the test wants them, and no child left running after the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Where a standard stream of the child goes.
    enum class Stream {
        Inherit, // the test's own
        Null,    // /dev/null
        Pipe,    // a pipe that the test reads (standard output and error only)
    };

    struct Setup {
        Stream in = Stream::Inherit;
        Stream out = Stream::Inherit;
        Stream err = Stream::Inherit;
        // A descriptor given to the child as its standard input and output instead.
        int inAndOut = -1;
        // Killed when the test process dies (SIGKILL, even before it could ask for that).
        bool diesWithTest = false;
        // Leads a process group of its own, which killing it ends as a whole.
        bool ownGroup = false;
        // Runs in the child just before the program starts; false ends the child (status 126).
        std::function<bool()> beforeExec;
    };

    // A first argument without a "/" is looked up in PATH. A child that cannot start ends
    // with status 127.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ChildProcess(const std::vector<std::string>& argv, const Setup& setup);
    // Kills (with its process group when it leads one) and reaps a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // -1 when it could not be started.
    pid_t Pid() const { return pid_; }
    // False once it has ended (and has been reaped).
    bool Running();
    void Signal(int number) const;

    // Its exit status once it has ended; -1 when it died of a signal, or is still running
    // after the time (and goes on).
    int Wait(std::chrono::milliseconds limit);
    // Like Wait, but a child still running at the end of the time is killed: -1 then.
    int End(std::chrono::milliseconds limit);
    // The child is no longer this object's to wait for or to kill; its pid.
    pid_t Release();

    // Reads standard error up to and including the next line break, waiting at most the
    // time; empty when none came.
    std::string ReadErrorLine(std::chrono::milliseconds limit);
    // Reads standard output until the child and whatever it started have closed it, at
    // most for the time.
    void ReadOutputToEnd(std::chrono::milliseconds limit);
    // What the child wrote to its piped streams, as far as read.
    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errors_; }

private:
    void Drain();
    void Kill();

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string output_;
    std::string errors_;
    std::size_t errorsTaken_ = 0;
};

// Waits at most the time for a child process to end, and kills it (with its process group
// when it leads one) at the end of it; its exit status, or -1.
int ReapChild(pid_t pid, std::chrono::milliseconds limit);
