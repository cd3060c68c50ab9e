// Three netgeod replicas behind HAProxy (packaging/haproxy/netgeod.cfg as it ships, its
// addresses given through its environment variables; HAProxy started as root drops to user
// haproxy in its chroot, as the configuration says), all on loopback, under a steady load
// of keep-alive clients: each replica restarted in turn (SIGTERM; started again once it has
// exited and HAProxy's checks have taken it out), one killed (SIGKILL) and started again, the
// database renamed over and every replica sent SIGHUP. Not one request may fail or get another
// answer than the one for its address. One client holding hundreds of connections through
// HAProxy leaves another served. Then one replica alone, restarted under the same load
// without HAProxy, shows what its clients lose.
#include "ChildProcess.h"
#include "TempFolder.h"
#include "TestClient.h"

#include "netgeo/Defaults.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace netgeo {
namespace {

using namespace std::chrono_literals;

// The load's bounds: it ends when the test says so, at the latest after so many requests or
// so much time.
constexpr long maxRequestsPerClient = 5'000'000;
constexpr auto maxLoadTime = 180s;
constexpr int loadClients = 4;
// Requests that must pass between two steps, so that each step meets a running load.
constexpr long requestsBetweenSteps = 300;

std::string findHaproxy() {
    std::vector<std::filesystem::path> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::istringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');)
            candidates.emplace_back(std::filesystem::path(folder) / "haproxy");
    }
    candidates.emplace_back("/usr/sbin/haproxy");
    for (const auto& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// A loopback port that was free a moment ago.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// One netgeod on a port of its own, which stays the same across restarts; behind HAProxy,
// it takes the PROXY protocol from 127.0.0.1, as the template unit's replicas do.
class Replica {
public:
    Replica(std::string database, std::uint16_t port, bool behindHaproxy = true)
        : database_(std::move(database)), port_(port), behindHaproxy_(behindHaproxy) {}

    std::uint16_t port() const { return port_; }
    ChildProcess& process() { return *process_; }

    // Starts it and waits for it to listen; false if it does not.
    bool start() {
        ChildProcess::Setup setup;
        setup.in = ChildProcess::Stream::Null;
        setup.out = ChildProcess::Stream::Null;
        setup.err = ChildProcess::Stream::Pipe;
        setup.diesWithTest = true;
        std::vector<std::string> argv{NETGEOD_PATH, "--listen",
                                      "127.0.0.1:" + std::to_string(port_), "--db", database_};
        for (const char* argument : {"--threads", "2", "--no-hostnames"})
            argv.emplace_back(argument);
        if (behindHaproxy_)
            argv.insert(argv.end(), {"--proxy-from", "127.0.0.1"});
        process_ = std::make_unique<ChildProcess>(argv, setup);
        return waitForLine("netgeod: listening on ");
    }

    // Waits for a line of its standard error that begins so (bounded in lines and time).
    bool waitForLine(std::string_view start) {
        const auto deadline = std::chrono::steady_clock::now() + test::hangBound;
        for (int line = 0; line < 100 && std::chrono::steady_clock::now() < deadline; ++line) {
            const std::string text =
                process_->ReadErrorLine(std::chrono::ceil<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()));
            if (text.starts_with(start))
                return true;
            if (text.empty())
                return false;
        }
        return false;
    }

private:
    std::string database_;
    std::uint16_t port_;
    bool behindHaproxy_;
    std::unique_ptr<ChildProcess> process_;
};

// What HAProxy's admin socket answers to one command.
std::string askHaproxy(const std::string& socketPath, const std::string& command) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + socketPath);
    socketPath.copy(address.sun_path, socketPath.size());
    std::string answer;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, (command + "\n").data(), command.size() + 1, MSG_NOSIGNAL) > 0) {
        const auto deadline = std::chrono::steady_clock::now() + test::hangBound;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline && answer.size() < 1'000'000) {
            pollfd poller{fd, POLLIN, 0};
            if (::poll(&poller, 1, 1000) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (fd >= 0)
        ::close(fd);
    return answer;
}

// The columns of HAProxy's "show stat" line for one server of the netgeod backend, or for
// the backend itself ("BACKEND"); none when HAProxy does not answer or has no such line.
std::vector<std::string> statLine(const std::string& socketPath, const std::string& server) {
    std::istringstream lines(askHaproxy(socketPath, "show stat"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        // pxname, svname, then the counters and the status.
        if (fields.size() > 17 && fields[0] == "netgeod" && fields[1] == server)
            return fields;
    }
    return {};
}

// The status column of one server ("UP", "DOWN 1/2", …); empty when HAProxy does not answer.
std::string serverStatus(const std::string& socketPath, const std::string& server) {
    const std::vector<std::string> fields = statLine(socketPath, server);
    return fields.empty() ? std::string() : fields[17];
}

// What HAProxy's netgeod backend counted: retries, redispatches, connection and response
// errors (columns wretr, wredis, econ, eresp).
std::string backendCounts(const std::string& socketPath) {
    const std::vector<std::string> fields = statLine(socketPath, "BACKEND");
    if (fields.empty())
        return "HAProxy gave no counts";
    return "HAProxy retried " + fields[15] + " times, redispatched " + fields[16] + ", saw " +
           fields[13] + " connection errors and " + fields[14] + " response errors";
}

// Waits until HAProxy's status of the server begins so ("UP" is exactly that).
bool waitForStatus(const std::string& socketPath, const std::string& server,
                   std::string_view status) {
    const auto deadline = std::chrono::steady_clock::now() + test::hangBound;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string now = serverStatus(socketPath, server);
        if (status == "UP" ? now == status : now.starts_with(status))
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Clients that keep asking one port for the addresses of a table, each on a kept-alive
// connection of its own, and check every reply against the address's answer.
class Load {
public:
    Load(std::uint16_t port, std::map<std::string, std::string> answers)
        : port_(port), answers_(std::move(answers)) {
        for (int i = 0; i < loadClients; ++i)
            threads_.emplace_back([this, i] { run(i); });
    }
    ~Load() { stop(); }

    void stop() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            if (thread.joinable())
                thread.join();
        }
    }

    long answered() const { return answered_; }
    long failed() const { return failed_; }
    long refused() const { return refused_; }

    // Waits until so many more requests have been answered; false if they are not in time.
    bool waitForMore(long count) {
        const long target = answered_ + count;
        const auto deadline = std::chrono::steady_clock::now() + test::hangBound;
        while (answered_ < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return answered_ >= target;
    }

    std::string failures() const {
        const std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& [kind, count] : failureKinds_)
            text += "  " + kind + ": " + std::to_string(count) + "\n";
        return text;
    }

private:
    void fail(const std::string& kind) {
        ++failed_;
        const std::lock_guard lock(mutex_);
        ++failureKinds_[kind];
    }

    void run(int client) {
        const auto deadline = std::chrono::steady_clock::now() + maxLoadTime;
        std::unique_ptr<test::TestConnection> connection;
        auto address = answers_.begin();
        std::advance(address, client % answers_.size());
        for (long i = 0;
             i < maxRequestsPerClient && !stop_ && std::chrono::steady_clock::now() < deadline;
             ++i) {
            if (!connection) {
                try {
                    connection = std::make_unique<test::TestConnection>(port_);
                } catch (const std::runtime_error&) {
                    // Nothing listens: the request cannot even be sent.
                    ++refused_;
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
            }
            const auto& [target, expected] = *address;
            if (++address == answers_.end())
                address = answers_.begin();
            if (!connection->send("GET " + test::lookupTarget(target) +
                                  " HTTP/1.1\r\nHost: netgeo\r\n\r\n")) {
                fail("connection closed before the request was sent");
                connection.reset();
                continue;
            }
            const std::optional<test::HttpResponse> response = connection->readResponse();
            if (!response) {
                fail("no reply or a cut one");
                connection.reset();
                continue;
            }
            if (response->status != 200)
                fail("status " + std::to_string(response->status));
            else if (!response->body.starts_with("TARGET: " + target + "\r\n"))
                fail("a reply for another address");
            else if (response->body != expected)
                fail("another answer for the address");
            else
                ++answered_;
            if (response->header("Connection") == "close")
                connection.reset();
        }
    }

    const std::uint16_t port_;
    const std::map<std::string, std::string> answers_;
    std::atomic<bool> stop_{false};
    std::atomic<long> answered_{0};
    std::atomic<long> failed_{0};
    std::atomic<long> refused_{0};
    mutable std::mutex mutex_;
    std::map<std::string, long> failureKinds_;
    std::vector<std::thread> threads_;
};

class Replicas : public testing::Test {
protected:
    void SetUp() override {
        haproxy_ = findHaproxy();
        if (haproxy_.empty())
            GTEST_SKIP() << "haproxy is not installed (apt-get install haproxy; "
                            "scripts/setup.sh installs it)";
        ASSERT_TRUE(folder_.Ok());
        // A copy of the database of its own, which the test replaces.
        std::filesystem::copy_file(defaultDatabasePath(), database_);
    }

    // HAProxy as the configuration runs it: started as root, then user haproxy in its
    // chroot. Skips without them.
    void needRootAndHaproxyUser() {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: HAProxy starts as root and runs on as user haproxy";
        const passwd* user = ::getpwnam("haproxy");
        if (user == nullptr)
            GTEST_SKIP() << "no user haproxy (the haproxy package makes it)";
        haproxyUser_ = user->pw_uid;
        // The package makes the chroot too; made here as it does, where it is missing.
        std::error_code ec;
        std::filesystem::create_directories("/var/lib/haproxy", ec);
        ASSERT_FALSE(ec) << "/var/lib/haproxy: " << ec.message();
    }

    // Starts HAProxy in front of the replicas, with the configuration's variables set (and
    // more from environment), and waits for every replica to be up.
    std::unique_ptr<ChildProcess>
    startHaproxy(const std::vector<std::unique_ptr<Replica>>& replicas, std::uint16_t front,
                 const std::string& socket, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv{"env",
                                      "NETGEO_HAPROXY_BIND=127.0.0.1:" + std::to_string(front),
                                      "NETGEO_HAPROXY_SOCKET=" + socket};
        argv.insert(argv.end(), environment.begin(), environment.end());
        for (std::size_t i = 0; i < replicas.size(); ++i)
            argv.push_back("NETGEOD_SERVER" + std::to_string(i + 1) +
                           "=127.0.0.1:" + std::to_string(replicas[i]->port()));
        for (const std::string& argument :
             {haproxy_, std::string("-db"), std::string("-f"), std::string(HAPROXY_CONFIG)})
            argv.push_back(argument);
        ChildProcess::Setup setup;
        setup.in = ChildProcess::Stream::Null;
        setup.out = ChildProcess::Stream::Null;
        setup.diesWithTest = true;
        auto haproxy = std::make_unique<ChildProcess>(argv, setup);
        for (std::size_t i = 0; i < replicas.size(); ++i)
            EXPECT_TRUE(waitForStatus(socket, serverName(i), "UP"))
                << serverName(i) << " never came up";
        return haproxy;
    }

    // The user that the process runs as, and the root it sees, from /proc.
    static std::pair<uid_t, std::string> userAndRoot(pid_t pid) {
        struct stat status {};
        const std::string folder = "/proc/" + std::to_string(pid);
        if (::stat(folder.c_str(), &status) != 0)
            return {static_cast<uid_t>(-1), {}};
        std::error_code ec;
        return {status.st_uid, std::filesystem::read_symlink(folder + "/root", ec).string()};
    }

    static std::string serverName(std::size_t i) { return "netgeod" + std::to_string(i + 1); }

    // The answer of each address of the table, as a replica gives it to a client that asks
    // it directly (from 127.0.0.9: 127.0.0.1 is HAProxy's, whose connections the replicas
    // behind it take only with a PROXY header).
    std::map<std::string, std::string> answersFrom(std::uint16_t port) {
        std::map<std::string, std::string> answers;
        for (const char* address : {"8.8.8.8", "1.1.1.1", "193.99.144.80", "80.67.169.12",
                                    "203.0.113.9", "10.20.30.40"}) {
            test::TestConnection connection(port, "127.0.0.9");
            connection.send("GET " + test::lookupTarget(address) +
                            " HTTP/1.1\r\nHost: netgeo\r\n\r\n");
            const auto response = connection.readResponse();
            EXPECT_TRUE(response && response->status == 200) << address;
            answers[address] = response ? response->body : std::string();
        }
        return answers;
    }

    // Renames a fresh copy of the database over the one in use.
    void replaceDatabase() {
        const std::string fresh = database_ + ".new";
        std::filesystem::copy_file(defaultDatabasePath(), fresh);
        std::filesystem::rename(fresh, database_);
    }

    static void report(const std::string& title, const Load& load) {
        std::cout << title << ": " << load.answered() << " answered correctly, " << load.failed()
                  << " failed or wrong, " << load.refused() << " connections refused\n"
                  << load.failures();
    }

    std::string haproxy_;
    uid_t haproxyUser_ = 0;
    TempFolder folder_{"netgeo-replicas"};
    std::string database_ = folder_.Path("city.mmdb");
};

TEST_F(Replicas, RestartsKillsAndReloadsBehindHaproxyLoseNoRequest) {
    needRootAndHaproxyUser();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::vector<std::unique_ptr<Replica>> replicas;
    for (int i = 0; i < 3; ++i) {
        replicas.push_back(std::make_unique<Replica>(database_, freePort()));
        ASSERT_TRUE(replicas.back()->start()) << "replica " << i + 1;
    }
    const std::uint16_t front = freePort();
    const std::string socket = folder_.Path("haproxy.sock");
    // The load's four clients share one address and ask as fast as they can: far beyond one
    // client's request rate, which is lifted here.
    const auto haproxyProcess =
        startHaproxy(replicas, front, socket, {"NETGEO_CLIENT_REQUESTS=1000000000"});
    ChildProcess& haproxy = *haproxyProcess;
    ASSERT_FALSE(HasFailure());
    // Run as user haproxy, confined to its chroot.
    const auto [user, root] = userAndRoot(haproxy.Pid());
    EXPECT_EQ(user, haproxyUser_);
    EXPECT_EQ(root, "/var/lib/haproxy");

    Load load(front, answersFrom(replicas[0]->port()));
    ASSERT_TRUE(load.waitForMore(requestsBetweenSteps)) << load.failures();

    for (std::size_t i = 0; i < replicas.size(); ++i) {
        SCOPED_TRACE("restart of " + serverName(i));
        replicas[i]->process().Signal(SIGTERM);
        EXPECT_EQ(replicas[i]->process().Wait(test::hangBound), 0);
        // The load goes on while the replica is gone, until its checks take it out.
        EXPECT_TRUE(load.waitForMore(requestsBetweenSteps));
        EXPECT_TRUE(waitForStatus(socket, serverName(i), "DOWN"));
        ASSERT_TRUE(replicas[i]->start());
        ASSERT_TRUE(waitForStatus(socket, serverName(i), "UP"));
        EXPECT_TRUE(load.waitForMore(requestsBetweenSteps));
    }

    {
        SCOPED_TRACE("kill of netgeod2");
        replicas[1]->process().Signal(SIGKILL);
        EXPECT_EQ(replicas[1]->process().Wait(test::hangBound), -1);
        EXPECT_TRUE(load.waitForMore(requestsBetweenSteps));
        ASSERT_TRUE(replicas[1]->start());
        ASSERT_TRUE(waitForStatus(socket, serverName(1), "UP"));
        EXPECT_TRUE(load.waitForMore(requestsBetweenSteps));
    }

    {
        SCOPED_TRACE("database renamed over, SIGHUP to all");
        replaceDatabase();
        for (auto& replica : replicas)
            replica->process().Signal(SIGHUP);
        for (auto& replica : replicas)
            EXPECT_TRUE(replica->waitForLine("netgeod: database reloaded from " + database_));
        EXPECT_TRUE(load.waitForMore(requestsBetweenSteps));
    }

    load.stop();
    report("three replicas behind HAProxy", load);
    std::cout << backendCounts(socket) << '\n';
    EXPECT_GT(load.answered(), 6 * requestsBetweenSteps);
    EXPECT_EQ(load.failed(), 0) << load.failures();
    EXPECT_EQ(load.refused(), 0);
    EXPECT_TRUE(haproxy.Running());
}

// One client (127.0.0.2) opens 450 connections through HAProxy, with requests waiting on
// each; another (127.0.0.3) asks once every 100 ms on a new connection and is served every
// time, and every replica stays up.
TEST_F(Replicas, OneClientHoldingHundredsOfConnectionsLeavesAnotherServed) {
    needRootAndHaproxyUser();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::vector<std::unique_ptr<Replica>> replicas;
    for (int i = 0; i < 3; ++i) {
        replicas.push_back(std::make_unique<Replica>(database_, freePort()));
        ASSERT_TRUE(replicas.back()->start()) << "replica " << i + 1;
    }
    const std::uint16_t front = freePort();
    const std::string socket = folder_.Path("haproxy.sock");
    const auto haproxy = startHaproxy(replicas, front, socket);
    ASSERT_FALSE(HasFailure());
    const std::map<std::string, std::string> answers = answersFrom(replicas[0]->port());

    // Each of its connections sends 40 requests at once (pipelined) and reads no reply, so
    // that as many requests as it has connections wait for a replica at any time.
    constexpr int held = 450;
    constexpr int pipelined = 40;
    std::string requests;
    for (int i = 0; i < pipelined; ++i)
        requests += "GET " + test::lookupTarget("8.8.8.8") + " HTTP/1.1\r\nHost: netgeo\r\n\r\n";
    std::vector<std::unique_ptr<test::TestConnection>> attacker;
    for (int i = 0; i < held; ++i) {
        try {
            attacker.push_back(std::make_unique<test::TestConnection>(front, "127.0.0.2"));
        } catch (const std::runtime_error&) {
            continue;
        }
        attacker.back()->send(requests);
    }

    int served = 0;
    constexpr int asked = 20;
    for (int i = 0; i < asked; ++i) {
        const auto& [target, expected] = *std::next(answers.begin(), i % answers.size());
        test::TestConnection connection(front, "127.0.0.3");
        connection.send("GET " + test::lookupTarget(target) + " HTTP/1.1\r\nHost: netgeo\r\n\r\n");
        const auto response = connection.readResponse();
        if (response && response->status == 200 && response->body == expected)
            ++served;
        else
            ADD_FAILURE() << "request " << i << ": "
                          << (response ? std::to_string(response->status) : "no reply");
        std::this_thread::sleep_for(100ms);
    }
    std::cout << "the other client: " << served << " of " << asked << " answered\n";
    EXPECT_EQ(served, asked);
    // HAProxy kept only the attacker's share of its connections.
    int attackerServed = 0;
    for (auto& connection : attacker) {
        const auto response = connection->readResponse();
        attackerServed += response && response->status == 200;
    }
    std::cout << "one client: " << attacker.size() << " connections, " << attackerServed
              << " of them answered\n";
    EXPECT_GT(attackerServed, 0);
    EXPECT_LT(attackerServed, held);
    for (std::size_t i = 0; i < replicas.size(); ++i)
        EXPECT_EQ(serverStatus(socket, serverName(i)), "UP") << serverName(i);
    EXPECT_TRUE(haproxy->Running());
}

// The same load on one replica without HAProxy, restarted once: what its clients lose is
// printed, not asserted (a client that happens to ask at none of the wrong moments loses
// nothing), but every answer that comes must be right.
TEST_F(Replicas, OneReplicaAloneRestartedUnderLoad) {
    Replica replica(database_, freePort(), false);
    ASSERT_TRUE(replica.start());
    Load load(replica.port(), answersFrom(replica.port()));
    ASSERT_TRUE(load.waitForMore(requestsBetweenSteps)) << load.failures();
    replica.process().Signal(SIGTERM);
    EXPECT_EQ(replica.process().Wait(test::hangBound), 0);
    ASSERT_TRUE(replica.start());
    EXPECT_TRUE(load.waitForMore(requestsBetweenSteps));
    load.stop();
    report("one replica alone, restarted", load);
    EXPECT_GT(load.answered(), 2 * requestsBetweenSteps);
    std::istringstream kinds(load.failures());
    for (std::string line; std::getline(kinds, line);)
        EXPECT_TRUE(line.find("no reply or a cut one") != std::string::npos ||
                    line.find("closed before") != std::string::npos)
            << "a wrong answer: " << line;
}

} // namespace
} // namespace netgeo
