/*
 * Starts a program with fork and execvp and sends the child's standard streams to the test, to
 * /dev/null, to pipes or to one given descriptor. The object keeps the pid and the read ends of
 * the pipes. Wait and End poll waitpid and drain the pipes in the meantime, so a child blocked on
 * a full pipe can still finish. ReadErrorLine and ReadOutputToEnd block in poll up to a deadline.
 * Output collects in output_ and errors_, and errorsTaken_ marks how much of errors_ ReadErrorLine
 * has already handed out. Once the child is reaped or released, pid_ is -1, so Wait, Signal and
 * Kill do nothing and the destructor only closes the pipes.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the end, at least 0.
int LeftUntil(Clock::time_point end) {
    // A past deadline clamps to 0, because a negative poll timeout would wait forever.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Whatever is there to read now, without waiting.
void DrainFd(int fd, std::string& into) {
    if (fd < 0)
        return;
    pollfd watch{fd, POLLIN, 0};
    char buffer[4096];
    // With a zero timeout the loop stops as soon as nothing is readable. A closed pipe still polls
    // as ready, so a read of 0 must end the loop instead.
    while (poll(&watch, 1, 0) > 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        into.append(buffer, static_cast<std::size_t>(n));
    }
}

// Reads once, waiting until the end; false when nothing more can come in time.
bool ReadSome(int fd, std::string& into, Clock::time_point end) {
    const int left = LeftUntil(end);
    pollfd watch{fd, POLLIN, 0};
    // Returns false on a timeout, on a deadline already past, and on end of file, since the read
    // then gives 0.
    if (left <= 0 || poll(&watch, 1, left) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

int ExitStatus(int status) {
    // A child killed by a signal also reports -1, so callers cannot tell that apart from a
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In the child: the stream on the descriptor as the set-up asks.
void Direct(ChildProcess::Stream stream, int target, int pipeEnd) {
    switch (stream) {
    case ChildProcess::Stream::Inherit:
        break;
    case ChildProcess::Stream::Null:
        // If /dev/null cannot be opened, the child keeps the inherited stream.
        if (const int null = open("/dev/null", O_RDWR); null >= 0)
            dup2(null, target);
        break;
    case ChildProcess::Stream::Pipe:
        if (pipeEnd >= 0)
            dup2(pipeEnd, target);
        break;
    }
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Setup{}) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Setup& setup) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // The pipes carry O_CLOEXEC so that no program exec'd later inherits them; the child's dup2
    // copies lack that flag, so only they survive exec. On failure every end already made is
    // closed and pid_ stays -1.
    if ((setup.out == Stream::Pipe && pipe2(out, O_CLOEXEC) != 0) ||
        (setup.err == Stream::Pipe && pipe2(err, O_CLOEXEC) != 0)) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                close(fd);
        return;
    }
    // Everything the child needs is made before the fork: a child of a threaded test may
    // only make async-signal-safe calls.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The parent's pid is taken before the fork: if the parent died before PR_SET_PDEATHSIG took
    // effect, getppid no longer matches and the child exits at once.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Makes the child lead its own group, so that kill(-pid) in ReapChild also reaches
        // whatever the child starts.
        if (setup.ownGroup)
            setpgid(0, 0);
        if (setup.diesWithTest) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
        }
        // inAndOut takes precedence over in and out; standard error is still directed separately.
        if (setup.inAndOut >= 0) {
            dup2(setup.inAndOut, STDIN_FILENO);
            dup2(setup.inAndOut, STDOUT_FILENO);
        } else {
            Direct(setup.in, STDIN_FILENO, -1);
            Direct(setup.out, STDOUT_FILENO, out[1]);
        }
        Direct(setup.err, STDERR_FILENO, err[1]);
        if (setup.beforeExec && !setup.beforeExec())
            _exit(126);
        // execvp returns only on failure. _exit then skips atexit handlers and does not flush
        // stdio buffers copied from the test.
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent closes the write ends, so a read sees end of file once the child and its
    // descendants have closed theirs.
    for (int fd : {out[1], err[1]})
        if (fd >= 0)
            close(fd);
    outFd_ = out[0];
    errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0)
        Kill();
    for (int fd : {outFd_, errFd_})
        if (fd >= 0)
            close(fd);
}

bool ChildProcess::Running() {
    if (pid_ <= 0)
        return false;
    // A reaped child and a waitpid error both return nonzero, and both count as ended.
    if (waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Signal(int number) const {
    if (pid_ > 0)
        kill(pid_, number);
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0)
        return -1;
    const auto end = Clock::now() + limit;
    int status = 0;
    pid_t done = 0;
    // Draining in the loop keeps the pipes from filling up while the child is still writing.
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < end) {
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // On timeout the child keeps running and stays this object's to wait for or kill.
    if (done == 0)
        return -1;
    pid_ = -1;
    Drain();
    return done > 0 ? ExitStatus(status) : -1;
}

int ChildProcess::End(std::chrono::milliseconds limit) {
    const int status = Wait(limit);
    if (pid_ > 0)
        Kill();
    return status;
}

pid_t ChildProcess::Release() {
    const pid_t pid = pid_;
    pid_ = -1;
    return pid;
}

std::string ChildProcess::ReadErrorLine(std::chrono::milliseconds limit) {
    if (errFd_ < 0)
        return {};
    const auto end = Clock::now() + limit;
    std::size_t lineEnd;
    // The search starts at errorsTaken_, so a partial line stays in errors_ for the next call. A
    // timeout returns empty without consuming anything.
    while ((lineEnd = errors_.find('\n', errorsTaken_)) == std::string::npos)
        if (!ReadSome(errFd_, errors_, end))
            return {};
    std::string line = errors_.substr(errorsTaken_, lineEnd + 1 - errorsTaken_);
    errorsTaken_ = lineEnd + 1;
    return line;
}

void ChildProcess::ReadOutputToEnd(std::chrono::milliseconds limit) {
    if (outFd_ < 0)
        return;
    const auto end = Clock::now() + limit;
    while (ReadSome(outFd_, output_, end)) {
    }
}

void ChildProcess::Drain() {
    DrainFd(outFd_, output_);
    DrainFd(errFd_, errors_);
}

void ChildProcess::Kill() {
    // A zero limit makes ReapChild kill the child at once unless it has already ended.
    ReapChild(pid_, std::chrono::milliseconds(0));
    pid_ = -1;
}

int ReapChild(pid_t pid, std::chrono::milliseconds limit) {
    if (pid <= 0)
        return -1;
    const auto end = Clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return ExitStatus(status);
        if (done < 0)
            return -1;
        if (Clock::now() >= end) {
            // kill(-pid) reaches a group only when the child leads one; otherwise only the next
            // kill takes effect.
            kill(-pid, SIGKILL); // with whatever it started in its process group
            kill(pid, SIGKILL);
            // The blocking waitpid after SIGKILL reaps the child, so no zombie is left behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
