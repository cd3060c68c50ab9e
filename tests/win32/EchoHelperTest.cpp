// The echo helper as a process: copies of it with cap_net_raw (as the set-up gives it) or
// set-user-id root (the fallback), run as nobody, over a socket pair in place of a pipe.
// Needs root for setcap, for becoming nobody and for network namespaces; skipped otherwise.
// Echo requests go to loopback only.
#include "echo/EchoHelper.h"
#include "echo/EchoProtocol.h"

#include "ChildProcess.h"
#include "OwnNetworkNamespace.h"
#include "TempFolder.h"

#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the program with its output discarded; its exit status, or -1.
int RunQuietly(const std::vector<std::string>& args) {
    ChildProcess::Setup setup;
    setup.out = ChildProcess::Stream::Null;
    setup.err = ChildProcess::Stream::Null;
    return ChildProcess(args, setup).End(std::chrono::seconds(60));
}

// Starts the program with the socket as its standard input and output, after the step that
// prepares the child (false ends it with status 126); its pid, for the caller to reap.
pid_t Spawn(const std::string& path, int socket, const std::function<bool()>& prepare) {
    ChildProcess::Setup setup;
    setup.inAndOut = socket;
    setup.beforeExec = prepare;
    return ChildProcess({path}, setup).Release();
}

uid_t NobodyUid() {
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

// Starts the program as nobody.
pid_t SpawnAsNobody(const std::string& path, int socket) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    return Spawn(path, socket, [uid, gid] {
        return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
    });
}

// Starts the program as root, with the system call failing with the error number.
pid_t SpawnWithFailingCall(const std::string& path, int socket, int call, int error) {
    return Spawn(path, socket, [call, error] {
        sock_filter steps[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1),
            BPF_STMT(BPF_RET | BPF_K,
                     SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog filter{static_cast<unsigned short>(std::size(steps)), steps};
        return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
    });
}

// The helper started as nobody, its standard input and output one end of a socket pair.
struct Helper {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;

    void Start(const std::string& path) {
        Start([&path](int socket) { return SpawnAsNobody(path, socket); });
    }

    void Start(const std::function<pid_t(int socket)>& spawn) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        pid = spawn(pair[1]);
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

// How a copy of the helper holds its privilege: a file capability as the set-up gives it,
// set-user-id root where the file system keeps no capabilities, or none.
enum class Privilege { FileCapability, SetuidRoot, None };

void PrintTo(Privilege privilege, std::ostream* out) {
    *out << (privilege == Privilege::FileCapability ? "FileCapability"
             : privilege == Privilege::SetuidRoot   ? "SetuidRoot"
                                                    : "None");
}

// Copies of the build's helper in a folder that every user may enter; copies carry no file
// capability, whatever the build's helper has.
class HelperCopies {
public:
    HelperCopies() {
        if (folder_.Ok())
            fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
    }

    // The path of a new copy with the privilege; empty when it cannot be given.
    std::string Copy(const std::string& name, Privilege privilege) const {
        if (!folder_.Ok())
            return {};
        const std::string path = folder_.Path(name);
        fs::copy_file(ECHO_HELPER, path);
        if (privilege == Privilege::FileCapability &&
            RunQuietly({"setcap", "cap_net_raw+ep", path}) != 0)
            return {};
        if (privilege == Privilege::SetuidRoot &&
            (chown(path.c_str(), 0, 0) != 0 || chmod(path.c_str(), 04755) != 0))
            return {};
        return path;
    }

private:
    TempFolder folder_{"tracemap-echo-test"};
};

class EchoHelper : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give a copy of the helper cap_net_raw and run it "
                            "as nobody";
        withCapability = copies.Copy("tracemap-echo", Privilege::FileCapability);
        without = copies.Copy("tracemap-echo-without", Privilege::None);
        ASSERT_FALSE(without.empty());
        if (withCapability.empty())
            GTEST_SKIP() << "setcap (libcap2-bin) missing, or the file system under /tmp "
                            "keeps no file capabilities";
    }

    HelperCopies copies;
    std::string withCapability;
    std::string without;
};

// The helper in each privileged form, run as nobody in a network namespace of the test's
// own: what it keeps, whose its socket is, and how long it lives.
class PrivilegedHelper : public OwnNetworkNamespace,
                         public ::testing::WithParamInterface<Privilege> {
protected:
    void SetUp() override {
        OwnNetworkNamespace::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        path = copies.Copy("tracemap-echo", GetParam());
        if (path.empty())
            GTEST_SKIP() << "setcap (libcap2-bin) missing, or the file system under /tmp "
                            "keeps no file capabilities";
    }

    // The owners of the raw sockets of this namespace, as /proc/net/raw (or raw6, for the
    // IPv6 ones) lists them.
    static std::vector<std::string> RawSocketOwners(const std::string& name = "raw") {
        std::vector<std::string> owners;
        std::ifstream table("/proc/self/net/" + name);
        std::string line;
        std::getline(table, line); // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i <= 7 && fields >> field; ++i) {
            }
            owners.push_back(field); // the eighth column: uid
        }
        return owners;
    }

    HelperCopies copies;
    std::string path;
};

TEST_P(PrivilegedHelper, RunAsNobodyItKeepsNoPrivilegeAndItsSocketIsNobodys) {
    Helper helper;
    helper.Start(path);
    ASSERT_EQ(helper.Line(), win32::echo::Ready);

    const auto status = Status(helper.pid);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(status.at(set), "0000000000000000") << set;
    EXPECT_EQ(status.at("NoNewPrivs"), "1");
    const std::string nobody = std::to_string(NobodyUid());
    EXPECT_EQ(status.at("Uid"), nobody + "\t" + nobody + "\t" + nobody + "\t" + nobody);
    // Not dumpable: its /proc files belong to root although it runs as nobody.
    struct stat info {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(helper.pid) + "/status").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    // Per-user network rules see its sockets as nobody's.
    EXPECT_EQ(RawSocketOwners(), std::vector<std::string>{nobody});
    EXPECT_EQ(RawSocketOwners("raw6"), std::vector<std::string>{nobody});

    helper.Send("ECHO 127.0.0.1 64 2000\n");
    const auto answer = win32::echo::ParseAnswer(helper.Line());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, win32::IP_SUCCESS);
    EXPECT_EQ(win32::echo::Dotted(answer->address), "127.0.0.1");
    EXPECT_EQ(answer->ttl, 64);

    helper.Send("ECHO6 ::1 64 2000\n");
    const auto answer6 = win32::echo::ParseAnswer(helper.Line(), win32::echo::Family::IPv6);
    ASSERT_TRUE(answer6);
    EXPECT_EQ(answer6->status, win32::IP_SUCCESS);
    EXPECT_EQ(win32::echo::IPv6Text(answer6->address6), "::1");
    EXPECT_EQ(answer6->ttl, 64);

    EXPECT_EQ(helper.Finish(), 0);
}

// A routing rule that bars nobody's packets bars the helper's, which nobody started.
TEST_P(PrivilegedHelper, ARoutingRuleForTheUserAppliesToItsProbes) {
    Helper helper;
    helper.Start(path);
    ASSERT_EQ(helper.Line(), win32::echo::Ready);
    helper.Send("ECHO 127.0.0.1 64 2000\n");
    const auto before = win32::echo::ParseAnswer(helper.Line());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, win32::IP_SUCCESS);

    // The rule goes before the table of local addresses, which is consulted first otherwise.
    const std::string nobody = std::to_string(NobodyUid());
    ASSERT_EQ(RunQuietly({"ip", "rule", "add", "pref", "100", "lookup", "local"}), 0);
    ASSERT_EQ(RunQuietly({"ip", "rule", "del", "pref", "0", "lookup", "local"}), 0);
    ASSERT_EQ(RunQuietly({"ip", "rule", "add", "pref", "10", "uidrange", nobody + "-" + nobody,
                          "prohibit"}),
              0);
    helper.Send("ECHO 127.0.0.1 64 2000\n");
    const auto after = win32::echo::ParseAnswer(helper.Line());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, win32::IP_GENERAL_FAILURE);
}

TEST_F(EchoHelper, HostileLinesAreRefusedOneByOneAndTheHelperGoesOn) {
    Helper helper;
    helper.Start(withCapability);
    ASSERT_EQ(helper.Line(), win32::echo::Ready);
    const std::pair<std::string, std::string> exchanges[] = {
        {std::string(100000, 'E') + "\n", "ERROR request"},
        {"ECHO 255.255.255.255 64 1000\n", "ERROR destination"},
        {"ECHO 224.0.0.1 64 1000\n", "ERROR destination"},
        {"ECHO 127.0.0.1 -1 1000\n", "ERROR request"},
        {"ECHO 127.0.0.1 64 86400000\n", "ERROR request"},
        {std::string("\0\xff\n", 3), "ERROR request"},
        {"ECHO6 :: 64 1000\n", "ERROR destination"},
        {"ECHO6 ff02::1 64 1000\n", "ERROR destination"},
        {"ECHO6 ::ffff:7f00:1 64 1000\n", "ERROR destination"},
        {"ECHO6 ::ffff:127.0.0.1 64 1000\n", "ERROR request"},
        {"ECHO6 0:0:0:0:0:0:0:1 64 1000\n", "ERROR request"},
        {"ECHO6 ::1%lo 64 1000\n", "ERROR request"},
        {"ECHO6 127.0.0.1 64 1000\n", "ERROR request"},
        {"ECHO6 ::1 0 1000\n", "ERROR request"},
        {"ECHO6 " + std::string(100000, '1') + " 64 1000\n", "ERROR request"},
    };
    for (const auto& [request, expected] : exchanges) {
        helper.Send(request);
        EXPECT_EQ(helper.Line(), expected) << request.substr(0, 40);
    }
    helper.Send("ECHO 127.0.0.1 64 2000\n");
    EXPECT_TRUE(win32::echo::ParseAnswer(helper.Line()));
    helper.Send("ECHO6 ::1 64 2000\n");
    const auto answer6 = win32::echo::ParseAnswer(helper.Line(), win32::echo::Family::IPv6);
    ASSERT_TRUE(answer6);
    EXPECT_EQ(answer6->status, win32::IP_SUCCESS);
}

TEST_F(EchoHelper, RequestsBeyondItsRateAreRefused) {
    Helper helper;
    helper.Start(withCapability);
    ASSERT_EQ(helper.Line(), win32::echo::Ready);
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

// ECHO6 draws on the same allowance as ECHO: after a burst of one family the other is
// refused too.
TEST_F(EchoHelper, BothFamiliesShareOneRate) {
    Helper helper;
    helper.Start(withCapability);
    ASSERT_EQ(helper.Line(), win32::echo::Ready);
    std::string burst;
    for (int i = 0; i < 10; ++i)
        burst += "ECHO 127.0.0.1 64 2000\n";
    for (int i = 0; i < 10; ++i)
        burst += "ECHO6 ::1 64 2000\n";
    helper.Send(burst);
    int answered = 0;
    for (int i = 0; i < 10; ++i)
        answered += win32::echo::ParseAnswer(helper.Line()).has_value();
    EXPECT_EQ(answered, 10); // the whole burst
    int refused6 = 0;
    for (int i = 0; i < 10; ++i)
        refused6 += helper.Line() == "ERROR rate";
    EXPECT_GE(refused6, 1);
}

TEST_F(EchoHelper, WithoutTheCapabilityItSaysSoAndEnds) {
    Helper helper;
    helper.Start(without);
    EXPECT_EQ(helper.Line(), win32::echo::NoSocket);
    EXPECT_EQ(helper.Finish(), 1);
}

// Its input stays open here, so only the end of the process that started it can end it.
TEST_P(PrivilegedHelper, ItEndsWhenItsParentEnds) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    Helper helper;
    int pair[2];
    int pids[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(pipe(pids), 0);
    helper.fd = pair[0];
    const pid_t parent = fork();
    if (parent == 0) {
        const pid_t started = SpawnAsNobody(path, pair[1]);
        if (write(pids[1], &started, sizeof started) != static_cast<ssize_t>(sizeof started))
            _exit(1);
        for (int i = 0; i < 600; ++i)
            pause();
        _exit(0);
    }
    close(pair[1]);
    close(pids[1]);
    ASSERT_EQ(read(pids[0], &helper.pid, sizeof helper.pid),
              static_cast<ssize_t>(sizeof helper.pid));
    close(pids[0]);
    ASSERT_EQ(helper.Line(), win32::echo::Ready);

    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    // Orphaned, it comes to this process (the subreaper), which reaps it once it has ended
    // (the bound is generous: it ends at once).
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

INSTANTIATE_TEST_SUITE_P(EchoHelper, PrivilegedHelper,
                         ::testing::Values(Privilege::FileCapability, Privilege::SetuidRoot),
                         [](const ::testing::TestParamInfo<Privilege>& privilege) {
                             std::ostringstream name;
                             PrintTo(privilege.param, &name);
                             return name.str();
                         });

// Starts the program as root in a kernel without IPv6 as far as it can tell: IPv6 sockets
// fail with EAFNOSUPPORT.
pid_t SpawnWithoutIPv6(const std::string& path, int socket) {
    return Spawn(path, socket, [] {
        sock_filter steps[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog filter{static_cast<unsigned short>(std::size(steps)), steps};
        return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
    });
}

// The helper as root, with one system call failing as on other kernels or under a stricter
// sandbox.
TEST(EchoHelperUnderFailures, WithoutCloseRangeItStillClosesWhatItInherited) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for the helper's raw socket";
    const int inherited = 20;
    ASSERT_EQ(dup2(STDERR_FILENO, inherited), inherited); // left open across exec
    Helper helper;
    helper.Start([](int socket) {
        return SpawnWithFailingCall(ECHO_HELPER, socket, SYS_close_range, ENOSYS);
    });
    close(inherited);
    ASSERT_EQ(helper.Line(), win32::echo::Ready);
    std::set<std::string> open;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(helper.pid) + "/fd"))
        open.insert(entry.path().filename().string());
    // The standard streams and its raw sockets (ICMP and ICMPv6).
    EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2", "3", "4"}));
}

TEST(EchoHelperUnderFailures, WithoutIPv6ItServesIPv4AndRefusesIPv6Requests) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for the helper's raw socket";
    Helper helper;
    helper.Start([](int socket) { return SpawnWithoutIPv6(ECHO_HELPER, socket); });
    ASSERT_EQ(helper.Line(), win32::echo::Ready);
    helper.Send("ECHO6 ::1 64 2000\nECHO 127.0.0.1 64 2000\nECHO6 ::1 64 2000\n");
    EXPECT_EQ(helper.Line(), win32::echo::RefusedFamily);
    const auto answer = win32::echo::ParseAnswer(helper.Line());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, win32::IP_SUCCESS);
    EXPECT_EQ(helper.Line(), win32::echo::RefusedFamily);
    EXPECT_EQ(helper.Finish(), 0);
}

TEST(EchoHelperUnderFailures, WhenItCannotGiveUpItsPrivilegesItSaysSoAndEnds) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for the helper's raw socket";
    Helper helper;
    helper.Start(
        [](int socket) { return SpawnWithFailingCall(ECHO_HELPER, socket, SYS_capset, EPERM); });
    EXPECT_EQ(helper.Line(), win32::echo::PrivilegesKept);
    EXPECT_EQ(helper.Finish(), 1);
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
        if (to.find(':') != std::string::npos)
            request.destination6 = *win32::echo::ParseIPv6(to);
        else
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
        {Script("privileges-kept", "echo 'ERROR privileges'"), win32::ERROR_GEN_FAILURE},
        {Script("unversioned", "echo READY"), win32::ERROR_REVISION_MISMATCH},
        {Script("next-version", "echo 'READY 3'; exec /bin/sleep 30"),
         win32::ERROR_REVISION_MISMATCH},
        {Script("babbling", "echo hello"), win32::ERROR_GEN_FAILURE},
        {Script("mute", "exit 0"), win32::ERROR_GEN_FAILURE},
    };
    for (const auto& [path, expected] : cases) {
        win32::DWORD error = 0;
        EXPECT_EQ(win32::OpenEchoHelper(path, error), nullptr) << path;
        EXPECT_EQ(error, expected) << path;
    }
}

// A channel of each family against a scripted helper, which answers in turn: an expired
// request, an answer with an address of the other family, a refusal, a reply; then silence.
struct ChannelFamily {
    const char* name;
    win32::echo::Family family;
    const char* destination;
    const char* router; // the address that answers the expired request
    win32::IP_STATUS expired;
    const char* requestLine; // what the channel sends for the first request
    const char* otherFamily; // an address of the other family
};

void PrintTo(const ChannelFamily& family, std::ostream* out) {
    *out << family.name;
}

class HelperChannelFamily : public HelperChannel,
                            public ::testing::WithParamInterface<ChannelFamily> {
protected:
    static std::string AddressText(const win32::EchoAnswer& answer, win32::echo::Family family) {
        return family == win32::echo::Family::IPv6 ? win32::echo::IPv6Text(answer.address6)
                                                   : win32::echo::Dotted(answer.address);
    }
};

TEST_P(HelperChannelFamily, AnswersAreReadAndRefusalsOtherFamiliesAndSilenceAreFailures) {
    const ChannelFamily& c = GetParam();
    const fs::path got = directory / "got";
    const std::string helper = Script(
        "scripted", std::string("echo 'READY 2'\nread l; echo \"$l\" > ") + got.string() +
                        "\necho '11013 " + c.router + " 12 63'\nread l; echo '11013 " +
                        c.otherFamily + " 12 63'\nread l; echo 'ERROR rate'\nread l; echo '0 " +
                        c.destination + " 9 60'\nread l; exec /bin/sleep 30");
    win32::DWORD error = 0;
    auto channel = win32::OpenEchoHelper(helper, error, c.family);
    ASSERT_NE(channel, nullptr) << error;
    EXPECT_EQ(channel->Kind(), "helper");

    const win32::EchoAnswer expired = channel->Echo(Request(c.destination));
    EXPECT_EQ(expired.status, c.expired);
    EXPECT_EQ(AddressText(expired, c.family), c.router);
    EXPECT_EQ(expired.roundTripTime, 12u);
    EXPECT_EQ(expired.ttl, 63);
    std::string line;
    std::getline(std::ifstream(got), line);
    EXPECT_EQ(line, c.requestLine);

    // An answer with the other family's address, and a refusal: failures, and the helper
    // goes on.
    EXPECT_EQ(channel->Echo(Request(c.destination)).status, win32::IP_GENERAL_FAILURE);
    EXPECT_EQ(channel->Echo(Request(c.destination)).status, win32::IP_GENERAL_FAILURE);
    // A request of the other family is not sent.
    EXPECT_EQ(channel->Echo(Request(c.otherFamily)).status, win32::IP_GENERAL_FAILURE);
    const win32::EchoAnswer reply = channel->Echo(Request(c.destination));
    EXPECT_EQ(reply.status, win32::IP_SUCCESS);
    EXPECT_EQ(reply.roundTripTime, 9u);
    // Silent past its time-out: the helper is ended, and the next request fails at once.
    EXPECT_EQ(channel->Echo(Request(c.destination, 1)).status, win32::IP_GENERAL_FAILURE);
    EXPECT_EQ(channel->Echo(Request(c.destination)).status, win32::IP_GENERAL_FAILURE);
}

INSTANTIATE_TEST_SUITE_P(
    Families, HelperChannelFamily,
    ::testing::Values(ChannelFamily{"IPv4", win32::echo::Family::IPv4, "203.0.113.2", "192.0.2.6",
                                    win32::IP_TTL_EXPIRED_TRANSIT, "ECHO 203.0.113.2 3 5000",
                                    "2001:db8:0:1::1"},
                      ChannelFamily{"IPv6", win32::echo::Family::IPv6, "2001:db8:0:3::10",
                                    "2001:db8:0:1::1", win32::IP_HOP_LIMIT_EXCEEDED,
                                    "ECHO6 2001:db8:0:3::10 3 5000", "192.0.2.6"}),
    [](const ::testing::TestParamInfo<ChannelFamily>& family) { return family.param.name; });

// A helper left from an older installation, which knows ECHO alone.
TEST_F(HelperChannel, AHelperFromBeforeIPv6ServesIPv4AndOpensNoIPv6Channel) {
    const std::string helper =
        Script("version-1", "echo 'READY 1'\nread l; echo '0 203.0.113.2 4 60'\n"
                            "read l; exec /bin/sleep 30");
    win32::DWORD error = 0;
    EXPECT_EQ(win32::OpenEchoHelper(helper, error, win32::echo::Family::IPv6), nullptr);
    EXPECT_EQ(error, win32::ERROR_NOT_SUPPORTED);
    auto channel = win32::OpenEchoHelper(helper, error);
    ASSERT_NE(channel, nullptr) << error;
    EXPECT_EQ(channel->Echo(Request("203.0.113.2")).status, win32::IP_SUCCESS);
}

TEST_F(HelperChannel, AHelperThatHasGoneFailsTheRequestWithoutASignal) {
    win32::DWORD error = 0;
    const fs::path pidFile = directory / "gone.pid";
    auto channel = win32::OpenEchoHelper(
        Script("gone", "echo $$ > '" + pidFile.string() + "'\necho 'READY 2'"), error);
    ASSERT_NE(channel, nullptr);
    // It has ended before the first request: waited for, but left for the channel to reap.
    pid_t helper = 0;
    ASSERT_TRUE(std::ifstream(pidFile) >> helper);
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(helper), &ended, WEXITED | WNOWAIT), 0);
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

    auto channel6 = win32::OpenEchoHelper(ECHO_HELPER, error, win32::echo::Family::IPv6);
    ASSERT_NE(channel6, nullptr) << error;
    const win32::EchoAnswer reply6 = channel6->Echo(Request("::1", 2000));
    EXPECT_EQ(reply6.status, win32::IP_SUCCESS);
    EXPECT_EQ(win32::echo::IPv6Text(reply6.address6), "::1");
    EXPECT_EQ(channel6->Echo(Request("ff02::1", 2000)).status, win32::IP_GENERAL_FAILURE);
    EXPECT_EQ(channel6->Echo(Request("::1", 2000)).status, win32::IP_SUCCESS);
}

} // namespace
