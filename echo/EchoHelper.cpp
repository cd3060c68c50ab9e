#include "echo/EchoHelper.h"

#include "echo/EchoProtocol.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

namespace win32 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto GreetingTime = std::chrono::seconds(5);
constexpr auto AnswerSlack = std::chrono::seconds(2); // beyond the request's own time-out

// The helper's process and its end of the socket pair. The end is a socket rather than a
// pipe, so that writing to a helper that has gone fails with EPIPE (MSG_NOSIGNAL) instead of
// raising SIGPIPE in the program.
class HelperProcess {
public:
    HelperProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    ~HelperProcess() { End(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Running() const { return fd_ >= 0; }

    bool WriteLine(const std::string& text) {
        const std::string line = text + "\n";
        return fd_ >= 0 && send(fd_, line.data(), line.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(line.size());
    }

    // A line without its "\n", or empty when none came in time or the helper ended.
    std::string ReadLine(Clock::time_point deadline) {
        for (;;) {
            if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            if (pending_.size() >= echo::MaxLine || fd_ < 0)
                return {};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return {};
            pollfd watch{fd_, POLLIN, 0};
            const int ready = poll(&watch, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return {};
            char buffer[256];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return {};
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Ends the helper: it has nothing to finish.
    void End() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

private:
    pid_t pid_;
    int fd_;
    std::string pending_;
};

class HelperChannel : public EchoChannel {
public:
    HelperChannel(std::unique_ptr<HelperProcess> helper, echo::Family family)
        : helper_(std::move(helper)), family_(family) {}

    std::string Kind() const override { return "helper"; }

    EchoAnswer Echo(const EchoRequest& request) override {
        const auto start = Clock::now();
        EchoAnswer answer;
        answer.status = IP_GENERAL_FAILURE;
        const bool ipv6 = request.destination6.has_value();
        if (!helper_->Running() || !request.data.empty() || ipv6 != (family_ == echo::Family::IPv6))
            return Finished(answer, start);
        if (!helper_->WriteLine(echo::FormatRequest(request)))
            return Broken(answer, start);
        const DWORD timeout =
            request.timeout < echo::MaxTimeout ? request.timeout : echo::MaxTimeout;
        const std::string reply =
            helper_->ReadLine(start + std::chrono::milliseconds(timeout) + AnswerSlack);
        if (reply.empty())
            return Broken(answer, start);
        if (const auto read = echo::ParseAnswer(reply, family_))
            return *read;
        return Finished(answer, start); // refused: the helper goes on
    }

private:
    static EchoAnswer Finished(EchoAnswer answer, Clock::time_point start) {
        answer.roundTripTime = static_cast<ULONG>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        return answer;
    }

    // The helper went silent or away: it is ended, and later requests fail at once.
    EchoAnswer Broken(const EchoAnswer& answer, Clock::time_point start) {
        helper_->End();
        return Finished(answer, start);
    }

    std::unique_ptr<HelperProcess> helper_;
    const echo::Family family_;
};

// Probes in flight through a helper of protocol version 3.
class HelperProbeChannel : public ProbeChannel {
public:
    HelperProbeChannel(std::unique_ptr<HelperProcess> helper, const ProbeTarget& target)
        : helper_(std::move(helper)), target_(target),
          family_(target.destination6 ? echo::Family::IPv6 : echo::Family::IPv4) {}

    std::string Kind() const override { return "helper"; }

    std::optional<ProbeAnswer> Send(std::uint16_t sequence, UCHAR ttl) override {
        EchoRequest request;
        request.destination = target_.destination;
        request.destination6 = target_.destination6;
        request.ttl = ttl;
        if (helper_->WriteLine(echo::FormatProbe(sequence, request)))
            return std::nullopt;
        helper_->End();
        ProbeAnswer failed;
        failed.sequence = sequence;
        failed.status = IP_GENERAL_FAILURE;
        return failed;
    }

    std::optional<ProbeAnswer> Next(int waitMs) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (helper_->Running()) {
            const std::string line = helper_->ReadLine(deadline);
            if (line.empty())
                return std::nullopt;
            if (const auto read = echo::ParseProbeLine(line, family_))
                return read->answer;
            // "ERROR request" answers a line that the helper did not take: it has no sequence
            // number, and the probe it stood for stays unanswered.
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<HelperProcess> helper_;
    const ProbeTarget target_;
    const echo::Family family_;
};

// Starts the helper and reads its greeting: the running helper, or null with the error.
std::unique_ptr<HelperProcess> StartHelper(const std::string& path, DWORD& error,
                                           echo::Family family) {
    error = ERROR_ACCESS_DENIED;
    if (access(path.c_str(), X_OK) != 0)
        return nullptr;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = ERROR_GEN_FAILURE;
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char* environment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environment);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        error = ERROR_GEN_FAILURE;
        return nullptr;
    }
    auto helper = std::make_unique<HelperProcess>(pid, ends[0]);
    // The first line: the greeting (echo/EchoProtocol.h).
    switch (echo::ReadGreeting(helper->ReadLine(Clock::now() + GreetingTime))) {
    case echo::Greeting::Serves:
        error = ERROR_SUCCESS;
        return helper;
    case echo::Greeting::ServesIPv4Only:
        if (family == echo::Family::IPv4) {
            error = ERROR_SUCCESS;
            return helper;
        }
        error = ERROR_NOT_SUPPORTED;
        return nullptr;
    case echo::Greeting::CannotOpenSocket:
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    case echo::Greeting::OtherVersion:
        error = ERROR_REVISION_MISMATCH;
        return nullptr;
    case echo::Greeting::CannotDropPrivileges:
    case echo::Greeting::Unknown:
        break;
    }
    error = ERROR_GEN_FAILURE;
    return nullptr;
}

} // namespace

std::string EchoHelperPath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = program.parent_path();
    const std::filesystem::path installed =
        folder.parent_path() / ECHO_HELPER_LIBEXEC / ECHO_HELPER_NAME;
    for (const std::filesystem::path& place : {installed, folder / ECHO_HELPER_NAME})
        if (access(place.c_str(), X_OK) == 0)
            return place.string();
    return installed.string();
}

std::unique_ptr<EchoChannel> OpenEchoHelper(const std::string& path, DWORD& error,
                                            echo::Family family) {
    std::unique_ptr<HelperProcess> helper = StartHelper(path, error, family);
    if (!helper)
        return nullptr;
    return std::make_unique<HelperChannel>(std::move(helper), family);
}

std::unique_ptr<ProbeChannel> OpenProbeHelper(const std::string& path, const ProbeTarget& target,
                                              DWORD& error) {
    const echo::Family family = target.destination6 ? echo::Family::IPv6 : echo::Family::IPv4;
    std::unique_ptr<HelperProcess> helper = StartHelper(path, error, family);
    if (!helper)
        return nullptr;
    // A helper of version 1 or 2 refuses the switch ("ERROR request"); one that ends or says
    // nothing is no helper to use either.
    const std::string confirmed = helper->WriteLine(std::string(echo::ProbesRequest))
                                      ? helper->ReadLine(Clock::now() + GreetingTime)
                                      : std::string();
    if (confirmed == echo::ProbesReady) {
        error = ERROR_SUCCESS;
        return std::make_unique<HelperProbeChannel>(std::move(helper), target);
    }
    error = confirmed == echo::RefusedRequest ? ERROR_REVISION_MISMATCH : ERROR_GEN_FAILURE;
    return nullptr;
}

} // namespace win32
