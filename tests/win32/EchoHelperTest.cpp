// The echo helper as a process: a copy of it with cap_net_raw (as the set-up gives it), run
// as nobody, over a socket pair in place of a pipe. Needs root for setcap and for becoming
// nobody; skipped otherwise. Echo requests go to loopback only.
#include "win32/EchoHelper.h"
#include "win32/EchoProtocol.h"

#include "ChildProcess.h"
#include "TempFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

int RunQuietly(const std::vector<std::string>& args) {
    ChildProcess::Setup quiet;
    quiet.out = ChildProcess::Stream::Null;
    quiet.err = ChildProcess::Stream::Null;
    ChildProcess child(args, quiet);
    return child.End(std::chrono::seconds(60));
}

// Starts the program as nobody with the socket as its standard input and output.
pid_t SpawnAsNobody(const std::string& path, int socket) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    ChildProcess::Setup asNobody;
    asNobody.inAndOut = socket;
    asNobody.beforeExec = [uid, gid] {
        return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
    };
    ChildProcess child({path}, asNobody);
    return child.Release();
}

// The helper started as nobody, its standard input and output one end of a socket pair.
struct Helper {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;

    void Start(const std::string& path) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        pid = SpawnAsNobody(path, pair[1]);
        close(pair[1]);
        fd = pair[0];
    }

    void Send(const std::string& text) const {
        ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }

    // The next line without "\n"; "<none>" when nothing came within 10 s or the helper ended.
    std::string Line() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            pollfd watch{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) <= 0)
                return "<none>";
            char buffer[512];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return "<none>";
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Closes its input: the helper ends; its exit status.
    int Finish() {
        close(fd);
        fd = -1;
        const int status = ReapChild(pid, std::chrono::seconds(10));
        pid = -1;
        return status;
    }

    ~Helper() {
        if (fd >= 0)
            close(fd);
        ReapChild(pid, std::chrono::milliseconds(0));
    }
};

std::map<std::string, std::string> Status(pid_t pid) {
    std::map<std::string, std::string> fields;
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::size_t value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

class EchoHelper : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give a copy of the helper cap_net_raw and run it "
                            "as nobody";
        ASSERT_TRUE(folder.Ok());
        const fs::path& directory = folder.Path();
        fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
        withCapability = (directory / "tracemap-echo").string();
        without = (directory / "tracemap-echo-without").string();
        // Copies carry no file capability, whatever the build's helper has.
        fs::copy_file(ECHO_HELPER, withCapability);
        fs::copy_file(ECHO_HELPER, without);
        if (RunQuietly({"setcap", "cap_net_raw+ep", withCapability}) != 0)
            GTEST_SKIP() << "setcap (libcap2-bin) missing, or the file system under /tmp "
                            "keeps no file capabilities";
    }

    TempFolder folder{"tracemap-echo-test"};
    std::string withCapability;
    std::string without;
};

TEST_F(EchoHelper, RunAsNobodyItKeepsNoPrivilegeAndEchoes) {
    Helper helper;
    helper.Start(withCapability);
    ASSERT_EQ(helper.Line(), "READY");

    const auto status = Status(helper.pid);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(status.at(set), "0000000000000000") << set;
    EXPECT_EQ(status.at("NoNewPrivs"), "1");
    // Not dumpable: its /proc files belong to root although it runs as nobody.
    EXPECT_EQ(status.at("Uid").substr(0, status.at("Uid").find('\t')),
              std::to_string(getpwnam("nobody")->pw_uid));
    struct stat info {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(helper.pid) + "/status").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);

    helper.Send("ECHO 127.0.0.1 64 2000\n");
    const auto answer = win32::echo::ParseAnswer(helper.Line());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, win32::IP_SUCCESS);
    EXPECT_EQ(win32::echo::Dotted(answer->address), "127.0.0.1");
    EXPECT_EQ(answer->ttl, 64);

    EXPECT_EQ(helper.Finish(), 0);
}

TEST_F(EchoHelper, HostileLinesAreRefusedOneByOneAndTheHelperGoesOn) {
    Helper helper;
    helper.Start(withCapability);
    ASSERT_EQ(helper.Line(), "READY");
    const std::pair<std::string, std::string> exchanges[] = {
        {std::string(100000, 'E') + "\n", "ERROR request"},
        {"ECHO 255.255.255.255 64 1000\n", "ERROR destination"},
        {"ECHO 224.0.0.1 64 1000\n", "ERROR destination"},
        {"ECHO 127.0.0.1 -1 1000\n", "ERROR request"},
        {"ECHO 127.0.0.1 64 86400000\n", "ERROR request"},
        {std::string("\0\xff\n", 3), "ERROR request"},
    };
    for (const auto& [request, expected] : exchanges) {
        helper.Send(request);
        EXPECT_EQ(helper.Line(), expected) << request.substr(0, 40);
    }
    helper.Send("ECHO 127.0.0.1 64 2000\n");
    EXPECT_TRUE(win32::echo::ParseAnswer(helper.Line()));
}

TEST_F(EchoHelper, RequestsBeyondItsRateAreRefused) {
    Helper helper;
    helper.Start(withCapability);
    ASSERT_EQ(helper.Line(), "READY");
    std::string burst;
    for (int i = 0; i < 40; ++i)
        burst += "ECHO 127.0.0.1 64 2000\n";
    helper.Send(burst);
    int answered = 0;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string line = helper.Line();
        answered += win32::echo::ParseAnswer(line).has_value();
        refused += line == "ERROR rate";
    }
    EXPECT_EQ(answered + refused, 40);
    EXPECT_GE(answered, 10); // the burst
    EXPECT_GE(refused, 1);
}

TEST_F(EchoHelper, WithoutTheCapabilityItSaysSoAndEnds) {
    Helper helper;
    helper.Start(without);
    EXPECT_EQ(helper.Line(), "ERROR socket");
    EXPECT_EQ(helper.Finish(), 1);
}

// Its input stays open here, so only the end of the process that started it can end it.
TEST_F(EchoHelper, ItEndsWhenItsParentEnds) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    Helper helper;
    int pair[2];
    int pids[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(pipe(pids), 0);
    helper.fd = pair[0];
    const pid_t parent = fork();
    if (parent == 0) {
        const pid_t started = SpawnAsNobody(withCapability, pair[1]);
        write(pids[1], &started, sizeof started);
        for (int i = 0; i < 600; ++i)
            pause();
        _exit(0);
    }
    close(pair[1]);
    close(pids[1]);
    ASSERT_EQ(read(pids[0], &helper.pid, sizeof helper.pid),
              static_cast<ssize_t>(sizeof helper.pid));
    close(pids[0]);
    ASSERT_EQ(helper.Line(), "READY");

    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    // Orphaned, it comes to this process (the subreaper), which reaps it once it has ended.
    const pid_t child = helper.pid;
    int status = 0;
    pid_t reaped = 0;
    for (int i = 0; i < 500 && reaped == 0; ++i) {
        reaped = waitpid(child, &status, WNOHANG);
        if (reaped == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    EXPECT_EQ(reaped, child);
    if (reaped == child)
        helper.pid = -1; // nothing left for the destructor to end
}

// In the build tree the helper lies next to the programs (an installation has it in
// libexec/tracemap/, as the namespace tests of the program lay it out).
TEST(EchoHelperPath, TheBuildTreesProgramsTakeTheHelperBesideThem) {
    EXPECT_EQ(win32::EchoHelperPath(), fs::path(ECHO_HELPER).string());
}

// The channel's side, against stand-ins for the helper that misbehave in each way.
class HelperChannel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Ok()); }

    std::string Script(const std::string& name, const std::string& body) {
        const fs::path path = directory / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    static win32::EchoRequest Request(const std::string& to, win32::DWORD timeout = 5000) {
        win32::EchoRequest request;
        request.destination = *win32::echo::ParseDotted(to);
        request.ttl = 3;
        request.timeout = timeout;
        return request;
    }

    TempFolder folder{"tracemap-echo-channel"};
    const fs::path& directory = folder.Path();
};

TEST_F(HelperChannel, AHelperThatCannotServeOpensNoChannel) {
    const std::pair<std::string, win32::DWORD> cases[] = {
        {(directory / "missing").string(), win32::ERROR_ACCESS_DENIED},
        {Script("no-socket", "echo 'ERROR socket'"), win32::ERROR_ACCESS_DENIED},
        {Script("babbling", "echo hello"), win32::ERROR_GEN_FAILURE},
        {Script("mute", "exit 0"), win32::ERROR_GEN_FAILURE},
    };
    for (const auto& [path, expected] : cases) {
        win32::DWORD error = 0;
        EXPECT_EQ(win32::OpenEchoHelper(path, error), nullptr) << path;
        EXPECT_EQ(error, expected) << path;
    }
}

TEST_F(HelperChannel, AnswersAreReadAndRefusalsAndSilenceAreFailures) {
    const fs::path got = directory / "got";
    const std::string helper =
        Script("scripted", "echo READY\nread l; echo \"$l\" > " + got.string() +
                               "\necho '11013 192.0.2.6 12 63'\nread l; echo 'ERROR rate'\n"
                               "read l; exec /bin/sleep 30");
    win32::DWORD error = 0;
    auto channel = win32::OpenEchoHelper(helper, error);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->Kind(), "helper");

    const win32::EchoAnswer expired = channel->Echo(Request("203.0.113.2"));
    EXPECT_EQ(expired.status, win32::IP_TTL_EXPIRED_TRANSIT);
    EXPECT_EQ(win32::echo::Dotted(expired.address), "192.0.2.6");
    EXPECT_EQ(expired.roundTripTime, 12u);
    EXPECT_EQ(expired.ttl, 63);
    std::string line;
    std::getline(std::ifstream(got), line);
    EXPECT_EQ(line, "ECHO 203.0.113.2 3 5000");

    EXPECT_EQ(channel->Echo(Request("203.0.113.2")).status, win32::IP_GENERAL_FAILURE);
    // Silent past its time-out: the helper is ended, and the next request fails at once.
    EXPECT_EQ(channel->Echo(Request("203.0.113.2", 1)).status, win32::IP_GENERAL_FAILURE);
    EXPECT_EQ(channel->Echo(Request("203.0.113.2")).status, win32::IP_GENERAL_FAILURE);
}

TEST_F(HelperChannel, AHelperThatHasGoneFailsTheRequestWithoutASignal) {
    win32::DWORD error = 0;
    auto channel = win32::OpenEchoHelper(Script("gone", "echo READY"), error);
    ASSERT_NE(channel, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let it end first
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(channel->Echo(Request("203.0.113.2")).status, win32::IP_GENERAL_FAILURE);
}

// The real helper, run as root here (which holds CAP_NET_RAW without a file capability).
TEST_F(HelperChannel, TheRealHelperEchoesToOneHostOnlyAndCarriesNoData) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, which gives the build's helper its raw socket";
    win32::DWORD error = 0;
    auto channel = win32::OpenEchoHelper(ECHO_HELPER, error);
    ASSERT_NE(channel, nullptr) << error;
    const win32::EchoAnswer reply = channel->Echo(Request("127.0.0.1", 2000));
    EXPECT_EQ(reply.status, win32::IP_SUCCESS);
    EXPECT_EQ(win32::echo::Dotted(reply.address), "127.0.0.1");
    EXPECT_EQ(channel->Echo(Request("255.255.255.255", 2000)).status, win32::IP_GENERAL_FAILURE);
    win32::EchoRequest withData = Request("127.0.0.1", 2000);
    withData.data = {1, 2, 3};
    EXPECT_EQ(channel->Echo(withData).status, win32::IP_GENERAL_FAILURE);
    EXPECT_EQ(channel->Echo(Request("127.0.0.1", 2000)).status, win32::IP_SUCCESS);
}

} // namespace
