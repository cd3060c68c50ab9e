/*
 * Runs a program as a child process with its standard output and error on pipes, for tests that
 * watch a process. The constructor forks and execs. readErrorLine takes standard error one line at
 * a time, keeping bytes not yet taken in errors_ with errorsTaken_ as the cursor. wait and the
 * destructor reap the child. wait drains both pipes while it polls, and drain reads only what is
 * ready, so it never blocks.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace netgeo::test {

Process::Process(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    // O_CLOEXEC closes all four pipe ends in the child at exec. The copies that dup2 makes onto
    // standard output and error lack the flag and survive.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // argv is built before the fork. Its pointers refer into program and arguments, and it ends
    // with the null entry execv needs.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
}

Process::~Process() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(outFd_);
    ::close(errFd_);
}

void Process::drain(int fd, std::string& into) {
    pollfd poller{fd, POLLIN, 0};
    char buffer[4096];
    while (::poll(&poller, 1, 0) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        into.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string Process::readErrorLine(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    std::size_t end;
    while ((end = errors_.find('\n', errorsTaken_)) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poller{errFd_, POLLIN, 0};
        // Returns an empty string on timeout or when standard error is closed. Bytes past the line
        // stay in errors_ for the next call.
        if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buffer[4096];
        const ssize_t n = ::read(errFd_, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        errors_.append(buffer, static_cast<std::size_t>(n));
    }
    std::string line = errors_.substr(errorsTaken_, end + 1 - errorsTaken_);
    errorsTaken_ = end + 1;
    return line;
}

void Process::signal(int number) {
    ::kill(pid_, number);
}

int Process::wait(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    int status = 0;
    pid_t done = 0;
    // Draining while waiting stops a child that writes more than a pipe holds from blocking before
    // it exits.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        drain(outFd_, output_);
        drain(errFd_, errors_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done != pid_)
        return -1;
    // Setting pid_ to -1 marks the child reaped, so the destructor neither kills nor waits again.
    // A last drain takes what was written just before the exit.
    pid_ = -1;
    drain(outFd_, output_);
    drain(errFd_, errors_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace netgeo::test
