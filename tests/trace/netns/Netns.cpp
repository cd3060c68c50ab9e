#include "Netns.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace netns {

namespace {

constexpr const char* Stem = "tmt";

std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// In a child after fork: it leads a process group of its own, which the limit ends as a
// whole, and it dies with the test (SIGKILL when the parent goes, even before the prctl).
void BindToParent(pid_t parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
}

int Reap(pid_t pid, std::chrono::steady_clock::time_point limit) {
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() > limit) {
            kill(-pid, SIGKILL); // with whatever the child started
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> HelperArgs(const std::string& ns, const std::string& helper,
                                    const std::string& user, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip", "netns", "exec", ns, helper};
    if (!user.empty()) {
        argv.push_back("--user");
        argv.push_back(user);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

} // namespace

Output Run(const std::vector<std::string>& argv, int seconds) {
    Output output;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return output;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return output;
    }
    if (pid == 0) {
        BindToParent(parent);
        dup2(pipeFds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        std::vector<char*> args = Argv(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              limit - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd watch{pipeFds[0], POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        output.out.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    output.status = Reap(pid, limit);
    return output;
}

std::string Unavailable() {
    if (geteuid() != 0)
        return "needs root to build network namespaces";
    if (Run({"ip", "-V"}, 10).status != 0)
        return "needs iproute2 (ip)";
    if (Run({"nft", "--version"}, 10).status != 0)
        return "needs nftables (nft)";
    return "";
}

Topology::Topology(bool loud) : probeHelper_(PROBE_HELPER) {
    static std::atomic<int> counter{0};
    prefix_ = std::string(Stem) + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::vector<std::string> argv{"bash", TOPOLOGY_SCRIPT, "up", prefix_};
    if (loud)
        argv.push_back("loud");
    if (Run(argv, 60).status != 0)
        error_ = "could not build the namespaces " + prefix_ + "-*";
}

Topology::~Topology() {
    Run({"bash", TOPOLOGY_SCRIPT, "down", prefix_}, 60);
}

void Topology::Sweep() {
    Run({"bash", TOPOLOGY_SCRIPT, "sweep", Stem}, 60);
}

void Topology::SetPingGroupRange(bool open) {
    Run({"ip", "netns", "exec", Client(), "sysctl", "-q", "-w",
         std::string("net.ipv4.ping_group_range=") + (open ? "0 2147483647" : "1 0")},
        10);
}

Output Topology::Helper(const std::string& user, const std::vector<std::string>& args,
                        int seconds) {
    return Run(HelperArgs(Client(), probeHelper_, user, args), seconds);
}

Output Topology::InClient(const std::vector<std::string>& argv, int seconds) {
    std::vector<std::string> full{"ip", "netns", "exec", Client()};
    full.insert(full.end(), argv.begin(), argv.end());
    return Run(full, seconds);
}

pid_t Topology::StartHelper(const std::vector<std::string>& args) {
    const std::vector<std::string> argv = HelperArgs(Client(), probeHelper_, "", args);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        BindToParent(parent);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> raw = Argv(argv);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    return pid;
}

void Topology::Wait(pid_t pid, int seconds) {
    if (pid > 0)
        Reap(pid, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

Installation::Installation(const std::string& program, bool helperCapability) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/tracemap-installation-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = "no temporary folder";
        return;
    }
    prefix_ = pattern;
    program_ = prefix_ + "/bin/" + fs::path(program).filename().string();
    helper_ = prefix_ + "/libexec/tracemap/tracemap-echo";
    std::error_code error;
    fs::create_directories(prefix_ + "/bin", error);
    fs::create_directories(prefix_ + "/libexec/tracemap", error);
    fs::copy_file(program, program_, error);
    fs::copy_file(ECHO_HELPER, helper_, error);
    if (error) {
        error_ = "cannot copy into " + prefix_ + ": " + error.message();
        return;
    }
    Run({"chmod", "-R", "a+rX", prefix_}, 10);
    if (helperCapability && Run({"setcap", "cap_net_raw+ep", helper_}, 10).status != 0)
        error_ = "setcap failed on " + helper_ + " (libcap2-bin missing, or no file capabilities)";
}

Installation::~Installation() {
    if (!prefix_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(prefix_, error);
    }
}

std::vector<std::string> AsUser(const std::string& user, std::vector<std::string> argv) {
    const passwd* entry = getpwnam(user.c_str());
    const std::string group = entry != nullptr ? std::to_string(entry->pw_gid) : user;
    std::vector<std::string> full{"setpriv", "--reuid",        user,         "--regid",
                                  group,     "--clear-groups", "--reset-env"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

std::vector<std::string> Values(const std::string& out, const std::string& key) {
    std::vector<std::string> values;
    std::istringstream lines(out);
    std::string line;
    const std::string prefix = key + " ";
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            values.push_back(line.substr(prefix.size()));
    return values;
}

} // namespace netns
