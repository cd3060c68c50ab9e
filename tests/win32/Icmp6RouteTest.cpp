// The ICMPv6 channels on real sockets, in network namespaces of the test's own (as root;
// skipped otherwise): the test's namespace is the client 2001:db8:1::2, behind a router
// 2001:db8:1::1 that forwards to a host 2001:db8:2::2, holds 2001:db8:3::/64 unreachable and
// 2001:db8:4::/64 prohibited, and drops what goes to 2001:db8:5::/64.
#include "echo/EchoProtocol.h"
#include "echo/IcmpSocket.h"
#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"

#include "OwnNetworkNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/icmp6.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win32;

int Run6(const std::vector<std::string>& argv) {
    ChildProcess::Setup setup;
    setup.in = ChildProcess::Stream::Null;
    setup.out = ChildProcess::Stream::Null;
    setup.diesWithTest = true;
    return ChildProcess(argv, setup).End(std::chrono::seconds(30));
}

IPv6Address Address6(const std::string& text) {
    const auto address = echo::ParseIPv6(text);
    EXPECT_TRUE(address) << text;
    return address.value_or(IPv6Address{});
}

void SetPingGroupRange(bool open) {
    ASSERT_EQ(Run6({"sysctl", "-q", "-w",
                    std::string("net.ipv4.ping_group_range=") + (open ? "0 2147483647" : "1 0")}),
              0);
}

constexpr const char* Stem = "t6e";

// Removes the namespaces that runs of these tests which did not get to their end left behind
// (their process is gone).
void SweepLeftNamespaces() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(Stem, 0) != 0)
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(Stem)));
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            Run6({"ip", "netns", "del", name});
    }
}

class Icmp6Route : public OwnNetworkNamespace {
protected:
    void SetUp() override {
        OwnNetworkNamespace::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static std::once_flag swept;
        std::call_once(swept, SweepLeftNamespaces);
        static std::atomic<int> counter{0};
        const std::string prefix =
            Stem + std::to_string(getpid()) + "-" + std::to_string(counter++);
        router_ = prefix + "-r";
        host_ = prefix + "-h";
        const std::string& r = router_;
        const std::string& h = host_;
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "netns", "add", r},
            {"ip", "netns", "add", h},
            {"ip", "link", "add", "e0", "type", "veth", "peer", "name", "e0", "netns", r},
            {"ip", "-n", r, "link", "add", "e1", "type", "veth", "peer", "name", "e0", "netns", h},
            {"ip", "addr", "add", "2001:db8:1::2/64", "dev", "e0", "nodad"},
            {"ip", "link", "set", "e0", "up"},
            {"ip", "-6", "route", "add", "default", "via", "2001:db8:1::1", "dev", "e0"},
            {"ip", "-n", r, "link", "set", "lo", "up"},
            {"ip", "-n", r, "addr", "add", "2001:db8:1::1/64", "dev", "e0", "nodad"},
            {"ip", "-n", r, "addr", "add", "2001:db8:2::1/64", "dev", "e1", "nodad"},
            {"ip", "-n", r, "link", "set", "e0", "up"},
            {"ip", "-n", r, "link", "set", "e1", "up"},
            {"ip", "-n", r, "-6", "route", "add", "unreachable", "2001:db8:3::/64"},
            {"ip", "-n", r, "-6", "route", "add", "prohibit", "2001:db8:4::/64"},
            {"ip", "-n", r, "-6", "route", "add", "blackhole", "2001:db8:5::/64"},
            {"ip", "netns", "exec", r, "sysctl", "-q", "-w", "net.ipv6.conf.all.forwarding=1",
             "net.ipv6.icmp.ratelimit=0"},
            {"ip", "-n", h, "link", "set", "lo", "up"},
            {"ip", "-n", h, "addr", "add", "2001:db8:2::2/64", "dev", "e0", "nodad"},
            {"ip", "-n", h, "link", "set", "e0", "up"},
            {"ip", "-n", h, "-6", "route", "add", "default", "via", "2001:db8:2::1", "dev", "e0"},
        };
        for (const auto& step : steps)
            ASSERT_EQ(Run6(step), 0) << step.back();
    }

    void TearDown() override {
        for (const std::string& name : {router_, host_})
            if (!name.empty())
                Run6({"ip", "netns", "del", name});
        OwnNetworkNamespace::TearDown();
    }

    static EchoRequest Request(const std::string& to, UCHAR hopLimit, DWORD timeout = 3000) {
        EchoRequest request;
        request.destination6 = Address6(to);
        request.ttl = hopLimit;
        request.timeout = timeout;
        return request;
    }

    const std::string& HostNamespace() const { return host_; }

private:
    std::string router_;
    std::string host_;
};

// Each kind of socket channel, opened as root (the datagram socket with the ping group range
// open to every group, root's included).
enum class Kind { Raw, Datagram };

void PrintTo(Kind kind, std::ostream* out) {
    *out << (kind == Kind::Raw ? "Raw" : "Datagram");
}

class Icmp6Channel : public Icmp6Route, public ::testing::WithParamInterface<Kind> {
protected:
    std::unique_ptr<EchoChannel> Open() {
        if (GetParam() == Kind::Raw) {
            const int fd = win32::icmp::OpenRawSocket6();
            return fd >= 0 ? win32::icmp::NewRawChannel6(fd) : nullptr;
        }
        SetPingGroupRange(true);
        const int fd = win32::icmp::OpenDatagramSocket6();
        return fd >= 0 ? win32::icmp::NewDatagramChannel6(fd) : nullptr;
    }
};

TEST_P(Icmp6Channel, EachAnswerNamesWhoGaveItAndWhatItSays) {
    const auto channel = Open();
    ASSERT_NE(channel, nullptr) << errno;
    struct Case {
        std::string to;
        UCHAR hopLimit;
        IP_STATUS status;
        std::string from;
    };
    const Case cases[] = {
        {"::1", 1, IP_SUCCESS, "::1"},
        {"2001:db8:2::2", 1, IP_HOP_LIMIT_EXCEEDED, "2001:db8:1::1"},
        {"2001:db8:2::2", 2, IP_SUCCESS, "2001:db8:2::2"},
        {"2001:db8:3::9", 64, IP_DEST_NO_ROUTE, "2001:db8:1::1"},
        {"2001:db8:4::9", 64, IP_DEST_PROHIBITED, "2001:db8:1::1"},
        {"2001:db8:2::2", 1, IP_HOP_LIMIT_EXCEEDED, "2001:db8:1::1"}, // again, after the others
    };
    for (const Case& c : cases) {
        const EchoAnswer answer = channel->Echo(Request(c.to, c.hopLimit));
        EXPECT_EQ(answer.status, c.status) << c.to << " " << int(c.hopLimit);
        EXPECT_EQ(echo::IPv6Text(answer.address6), c.from) << c.to << " " << int(c.hopLimit);
    }
}

TEST_P(Icmp6Channel, AReplyCarriesTheDataAndTheHostsHopLimit) {
    const auto channel = Open();
    ASSERT_NE(channel, nullptr) << errno;
    EchoRequest request = Request("2001:db8:2::2", 2);
    request.data = {'r', 'o', 'u', 't', 'e'};
    const EchoAnswer answer = channel->Echo(request);
    ASSERT_EQ(answer.status, IP_SUCCESS);
    EXPECT_EQ(answer.data, request.data);
    EXPECT_EQ(answer.ttl, 63); // the host's 64, less the router's hop
}

TEST_P(Icmp6Channel, SilenceIsATimeOutFromTheUnspecifiedAddress) {
    const auto channel = Open();
    ASSERT_NE(channel, nullptr) << errno;
    const EchoAnswer answer = channel->Echo(Request("2001:db8:5::9", 64, 300));
    EXPECT_EQ(answer.status, IP_REQ_TIMED_OUT);
    EXPECT_EQ(echo::IPv6Text(answer.address6), "::");
    EXPECT_EQ(answer.ttl, 0);
    EXPECT_GE(answer.roundTripTime, 300u);
    // The next request is answered as if nothing had been.
    EXPECT_EQ(channel->Echo(Request("2001:db8:2::2", 2)).status, IP_SUCCESS);
}

// Stands in for the host 2001:db8:2::2, whose kernel answers no echo request then: a thread
// in the host's namespace that takes the requests in turn and answers each as the test says.
class Responder {
public:
    struct Request {
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
        std::vector<std::uint8_t> data;
    };
    // What it does with one request: the messages to send back (ICMPv6, checksum left to the
    // kernel) and the wait before each.
    using Script =
        std::function<std::vector<std::pair<int, std::vector<std::uint8_t>>>(const Request&)>;

    Responder(const std::string& hostNamespace, std::vector<Script> scripts)
        : scripts_(std::move(scripts)) {
        ready_ = Run6({"ip", "netns", "exec", hostNamespace, "sysctl", "-q", "-w",
                       "net.ipv6.icmp.echo_ignore_all=1"}) == 0;
        const int ns = open(("/run/netns/" + hostNamespace).c_str(), O_RDONLY | O_CLOEXEC);
        if (!ready_ || ns < 0)
            return;
        // The namespace is the thread's own: the socket opens in the host's.
        std::promise<int> opened;
        auto socket = opened.get_future();
        thread_ = std::thread([this, ns, &opened] {
            const bool entered = setns(ns, CLONE_NEWNET) == 0;
            close(ns);
            const int fd = entered ? win32::icmp::OpenRawSocket6() : -1;
            opened.set_value(fd);
            if (fd >= 0)
                Serve(fd);
        });
        ready_ = socket.get() >= 0;
    }
    ~Responder() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool Ready() const { return ready_; }

    static std::vector<std::uint8_t> Reply(const Request& request, std::uint16_t sequence,
                                           const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> reply =
            win32::icmp::Echo6Packet(request.identifier, sequence, data);
        reply[0] = win32::icmp::Type6EchoReply;
        return reply;
    }
    // A time-exceeded message quoting an echo request from the client to the address.
    static std::vector<std::uint8_t> Expired(const Request& request, std::uint16_t sequence,
                                             const std::string& to) {
        std::vector<std::uint8_t> message{win32::icmp::Type6TimeExceeded, 0, 0, 0, 0, 0, 0, 0};
        const std::vector<std::uint8_t> echo =
            win32::icmp::Echo6Packet(request.identifier, sequence, request.data);
        std::vector<std::uint8_t> header(win32::icmp::Ip6HeaderSize, 0);
        header[0] = 0x60;
        header[4] = static_cast<std::uint8_t>(echo.size() >> 8);
        header[5] = static_cast<std::uint8_t>(echo.size());
        header[win32::icmp::Ip6NextHeaderOffset] = win32::icmp::Ip6NextHeaderIcmp;
        header[7] = 1;
        const IPv6Address from = Address6("2001:db8:1::2");
        const IPv6Address destination = Address6(to);
        std::copy(from.begin(), from.end(), header.begin() + 8);
        std::copy(destination.begin(), destination.end(),
                  header.begin() + win32::icmp::Ip6DestinationOffset);
        message.insert(message.end(), header.begin(), header.end());
        message.insert(message.end(), echo.begin(), echo.end());
        return message;
    }

private:
    void Serve(int fd) {
        icmp6_filter filter{};
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(win32::icmp::Type6EchoRequest, &filter);
        setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
        for (std::size_t next = 0; next < scripts_.size() && !stop_;) {
            pollfd watch{fd, POLLIN, 0};
            if (poll(&watch, 1, 100) <= 0)
                continue;
            std::uint8_t packet[win32::icmp::Ip6MinMtu];
            sockaddr_in6 from{};
            socklen_t length = sizeof from;
            const ssize_t size =
                recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (size < static_cast<ssize_t>(win32::icmp::HeaderSize))
                continue;
            Request request;
            request.identifier = win32::icmp::ReadBig16(packet + win32::icmp::IdentifierOffset);
            request.sequence = win32::icmp::ReadBig16(packet + win32::icmp::SequenceOffset);
            request.data.assign(packet + win32::icmp::HeaderSize, packet + size);
            for (const auto& [wait, message] : scripts_[next++](request)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
                sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       sizeof from);
            }
        }
        close(fd);
    }

    std::vector<Script> scripts_;
    std::atomic<bool> stop_{false};
    bool ready_ = false;
    std::thread thread_;
};

// A late reply to an earlier request, replies and errors with another sequence number or
// about another destination: none is taken for the answer to this request.
TEST_P(Icmp6Channel, OnlyTheAnswerToThisVeryRequestCounts) {
    using R = Responder;
    const Responder::Script late = [](const R::Request& request) {
        return std::vector<std::pair<int, std::vector<std::uint8_t>>>{
            {600, R::Reply(request, request.sequence, request.data)}};
    };
    const Responder::Script forged = [](const R::Request& request) {
        const std::uint16_t other = static_cast<std::uint16_t>(request.sequence + 1);
        return std::vector<std::pair<int, std::vector<std::uint8_t>>>{
            {0, R::Reply(request, other, {'w', 'r', 'o', 'n', 'g'})},
            {0, R::Expired(request, other, "2001:db8:2::2")},
            {0, R::Expired(request, request.sequence, "2001:db8:2::3")},
            {700, R::Reply(request, request.sequence, request.data)}};
    };
    Responder responder(HostNamespace(), {late, forged});
    ASSERT_TRUE(responder.Ready());
    const auto channel = Open();
    ASSERT_NE(channel, nullptr) << errno;

    EchoRequest first = Request("2001:db8:2::2", 2, 300);
    first.data = {'f', 'i', 'r', 's', 't'};
    EXPECT_EQ(channel->Echo(first).status, IP_REQ_TIMED_OUT);
    // Its reply comes while the next request waits.
    EchoRequest second = Request("2001:db8:2::2", 2, 5000);
    second.data = {'s', 'e', 'c', 'o', 'n', 'd'};
    const EchoAnswer answer = channel->Echo(second);
    EXPECT_EQ(answer.status, IP_SUCCESS);
    EXPECT_EQ(answer.data, second.data);
    EXPECT_EQ(echo::IPv6Text(answer.address6), "2001:db8:2::2");
}

INSTANTIATE_TEST_SUITE_P(Icmp6, Icmp6Channel, ::testing::Values(Kind::Raw, Kind::Datagram),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                             return ::testing::PrintToString(kind.param);
                         });

// Runs with the effective user and group of nobody until its end (capabilities go with root).
class AsNobody {
public:
    AsNobody() {
        const passwd* nobody = getpwnam("nobody");
        ok_ = nobody != nullptr && setegid(nobody->pw_gid) == 0 && seteuid(nobody->pw_uid) == 0;
    }
    ~AsNobody() {
        if (seteuid(0) != 0 || setegid(0) != 0)
            std::abort(); // every later test would run with the wrong rights
    }
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Through the ICMPv6 calls: a user whom the ping group range admits gets the datagram
// socket, root outside it the raw one.
TEST_F(Icmp6Route, Icmp6CreateFileTakesTheDatagramSocketWhereAllowedElseTheRawOne) {
    SetPingGroupRange(false);
    HANDLE raw = Icmp6CreateFile();
    ASSERT_NE(raw, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(IcmpHandleKind(raw), "raw");

    SetPingGroupRange(true);
    HANDLE datagram = INVALID_HANDLE_VALUE;
    {
        AsNobody nobody;
        ASSERT_TRUE(nobody.Ok());
        datagram = Icmp6CreateFile();
    }
    ASSERT_NE(datagram, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(IcmpHandleKind(datagram), "datagram");

    for (HANDLE handle : {raw, datagram}) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        ASSERT_EQ(inet_pton(AF_INET6, "2001:db8:2::2", &to.sin6_addr), 1);
        IP_OPTION_INFORMATION options{};
        options.Ttl = 1;
        unsigned char buffer[sizeof(ICMPV6_ECHO_REPLY) + 8] = {};
        const auto* reply = reinterpret_cast<const ICMPV6_ECHO_REPLY*>(buffer);
        EXPECT_EQ(Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, nullptr, &to, nullptr, 0,
                                 &options, buffer, sizeof buffer, 3000),
                  0u);
        EXPECT_EQ(GetLastError(), IP_HOP_LIMIT_EXCEEDED);
        EXPECT_EQ(reply->Status, IP_HOP_LIMIT_EXCEEDED);
        IPv6Address from{};
        std::memcpy(from.data(), reply->Address.sin6_addr, from.size());
        EXPECT_EQ(echo::IPv6Text(from), "2001:db8:1::1");

        options.Ttl = 2;
        EXPECT_EQ(Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, nullptr, &to, nullptr, 0,
                                 &options, buffer, sizeof buffer, 3000),
                  1u);
        std::memcpy(from.data(), reply->Address.sin6_addr, from.size());
        EXPECT_EQ(echo::IPv6Text(from), "2001:db8:2::2");
        EXPECT_TRUE(IcmpCloseHandle(handle));
    }
}

} // namespace
