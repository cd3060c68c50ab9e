// tracemap-echo: sends ICMP echo requests with a chosen TTL for a user who may open neither
// an ICMP datagram socket (net.ipv4.ping_group_range) nor a raw one, the way mtr-packet
// serves mtr; ICMPv6 echo requests likewise. It holds cap_net_raw as a file capability (or,
// where the file system keeps none, runs set-user-id root), opens its raw ICMP socket and,
// where the kernel has IPv6, its raw ICMPv6 socket as the user who started it, gives up every
// privilege, and then answers the line protocol of echo/EchoProtocol.h on standard input
// and output; on request it switches to probes in flight together (version 3). It ends at
// the end of its input, when its parent ends, or after MaxRequests requests.
#include "echo/EchoProtocol.h"
#include "echo/IcmpSocket.h"
#include "echo/ProbeSocket.h"
#include "echo/helper/Privileges.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

namespace {

constexpr long MaxRequests = 100000;
constexpr double Burst = 10;         // requests at once
constexpr double RatePerSecond = 10; // requests per second after the burst

bool WriteLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Lines of standard input, each at most echo::MaxLine bytes with its "\n"; a longer one is
// read to its end and reported as too long, so memory stays bounded whatever comes in.
class LineReader {
public:
    enum class Result { Line, TooLong, End };

    Result Next(std::string& line) {
        line.clear();
        bool tooLong = false;
        for (;;) {
            if (start_ == end_) {
                const ssize_t n = read(STDIN_FILENO, buffer_, sizeof buffer_);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return Result::End; // an unfinished last line is dropped
                start_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const char c = buffer_[start_++];
            if (c == '\n')
                return tooLong ? Result::TooLong : Result::Line;
            if (line.size() + 1 >= win32::echo::MaxLine)
                tooLong = true;
            else
                line += c;
        }
    }

    // Whether bytes already read wait in the buffer (poll on the input cannot tell).
    bool Buffered() const { return start_ < end_; }

private:
    char buffer_[512];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// A token bucket on the monotonic clock.
class RateLimit {
public:
    RateLimit(double burst, double perSecond)
        : burst_(burst), perSecond_(perSecond), tokens_(burst) {}

    bool Take() {
        const double now = Seconds();
        tokens_ += (now - last_) * perSecond_;
        if (tokens_ > burst_)
            tokens_ = burst_;
        last_ = now;
        if (tokens_ < 1)
            return false;
        tokens_ -= 1;
        return true;
    }

private:
    static double Seconds() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    const double burst_;
    const double perSecond_;
    double tokens_;
    double last_ = Seconds();
};

std::string_view Refusal(win32::echo::Verdict verdict) {
    return verdict == win32::echo::Verdict::Destination ? win32::echo::RefusedDestination
                                                        : win32::echo::RefusedRequest;
}

// Version 3: probes in flight on the raw sockets (duplicates of the echo channels'), read
// and answered as they come, until the input ends or MaxRequests lines have come.
int ServeProbes(LineReader& reader, long requests, int fd, int fd6) {
    using namespace win32;
    std::unique_ptr<win32::icmp::ProbeSocket> sockets[2] = {
        fd >= 0 ? win32::icmp::NewRawProbeSocket(dup(fd), false) : nullptr,
        fd6 >= 0 ? win32::icmp::NewRawProbeSocket(dup(fd6), true) : nullptr};
    if (!sockets[0])
        return 1;
    RateLimit rate(echo::MaxProbeBurst, echo::MaxProbesPerSecond);
    std::string line;
    while (requests < MaxRequests) {
        pollfd watch[3] = {{STDIN_FILENO, POLLIN, 0},
                           {sockets[0]->Descriptor(), POLLIN, 0},
                           {sockets[1] ? sockets[1]->Descriptor() : -1, POLLIN, 0}};
        if (!reader.Buffered() && poll(watch, 3, -1) < 0 && errno != EINTR)
            return 1;
        for (int family = 0; family < 2; ++family)
            while (sockets[family] && (watch[family + 1].revents != 0))
                if (auto answer = sockets[family]->Read()) {
                    if (!WriteLine(echo::FormatProbeAnswer(
                            *answer, family == 1 ? echo::Family::IPv6 : echo::Family::IPv4)))
                        return 1;
                } else {
                    break;
                }
        if (!reader.Buffered() && watch[0].revents == 0)
            continue;
        ++requests;
        const LineReader::Result read = reader.Next(line);
        if (read == LineReader::Result::End)
            return 0;
        const echo::ParsedProbe parsed =
            read == LineReader::Result::Line ? echo::ParseProbe(line) : echo::ParsedProbe{};
        const bool ipv6 = parsed.request.destination6.has_value();
        const echo::Family family = ipv6 ? echo::Family::IPv6 : echo::Family::IPv4;
        std::string answer;
        if (parsed.verdict == echo::Verdict::Malformed)
            answer = echo::RefusedRequest;
        else if (parsed.verdict == echo::Verdict::Destination)
            answer = echo::FormatProbeRefusal(parsed.sequence, "destination");
        else if (!sockets[ipv6 ? 1 : 0])
            answer = echo::FormatProbeRefusal(parsed.sequence, "family");
        else if (!rate.Take())
            answer = echo::FormatProbeRefusal(parsed.sequence, "rate");
        else if (auto failed = sockets[ipv6 ? 1 : 0]->Send(parsed.request, parsed.sequence))
            answer = echo::FormatProbeAnswer(*failed, family);
        if (!answer.empty() && !WriteLine(answer))
            return 1;
    }
    return 0;
}

} // namespace

int main() {
    using namespace win32;
    const pid_t parent = getppid(); // the process that started the helper
    // Nothing inherited stays open but the three standard streams.
    echo_helper::CloseInheritedDescriptors();
    signal(SIGPIPE, SIG_DFL);

    const bool asUser = echo_helper::OpenAsRealUser();
    const int fd = asUser ? win32::icmp::OpenRawSocket() : -1;
    std::unique_ptr<EchoChannel> channel = fd >= 0 ? win32::icmp::NewRawChannel(fd) : nullptr;
    // Without IPv6 (switched off in this kernel) the helper serves IPv4 and refuses ECHO6.
    const int fd6 = asUser ? win32::icmp::OpenRawSocket6() : -1;
    std::unique_ptr<EchoChannel> channel6 = fd6 >= 0 ? win32::icmp::NewRawChannel6(fd6) : nullptr;
    const bool dropped = echo_helper::DropPrivileges();
    // The helper ends with the thread that started it. The kernel forgets this wish when
    // the effective ids change, so it comes after the drop; a parent that ended before it
    // leaves the helper to another process, which ends it here.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent)
        return 1;
    if (!asUser || !dropped) {
        WriteLine(echo::PrivilegesKept);
        return 1;
    }
    if (!channel) {
        WriteLine(echo::NoSocket);
        return 1;
    }
    if (!WriteLine(echo::Ready))
        return 1;

    LineReader reader;
    RateLimit rate(Burst, RatePerSecond);
    std::string line;
    for (long requests = 0; requests < MaxRequests; ++requests) {
        const LineReader::Result read = reader.Next(line);
        if (read == LineReader::Result::End)
            return 0;
        if (read == LineReader::Result::Line && line == echo::ProbesRequest) {
            if (!WriteLine(echo::ProbesReady))
                return 1;
            return ServeProbes(reader, requests + 1, fd, fd6);
        }
        const echo::ParsedRequest parsed =
            read == LineReader::Result::Line ? echo::ParseRequest(line) : echo::ParsedRequest{};
        const bool ipv6 = parsed.request.destination6.has_value();
        std::string answer;
        if (parsed.verdict != echo::Verdict::Accepted)
            answer = Refusal(parsed.verdict);
        else if (ipv6 && !channel6)
            answer = echo::RefusedFamily;
        else if (!rate.Take()) // one rate for both families
            answer = echo::RefusedRate;
        else if (ipv6)
            answer = echo::FormatAnswer(channel6->Echo(parsed.request), echo::Family::IPv6);
        else
            answer = echo::FormatAnswer(channel->Echo(parsed.request));
        if (!WriteLine(answer))
            return 1;
    }
    return 0;
}
