#include "Netns.h"

#include "ChildProcess.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>

namespace netns {

namespace {

constexpr const char* Stem = "tmt";

// A run of the tests' own: it leads a process group, which a time limit ends as a whole,
// and it dies with the test.
ChildProcess::Setup TiedToTest(ChildProcess::Stream out) {
    ChildProcess::Setup setup;
    setup.in = ChildProcess::Stream::Null;
    setup.out = out;
    setup.diesWithTest = true;
    setup.ownGroup = true;
    return setup;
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
    const auto limit = std::chrono::seconds(seconds);
    const auto end = std::chrono::steady_clock::now() + limit;
    ChildProcess child(argv, TiedToTest(ChildProcess::Stream::Pipe));
    Output output;
    if (child.Pid() < 0)
        return output;
    child.ReadOutputToEnd(limit);
    output.status = child.End(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(end - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{})));
    output.out = child.Output();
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

Topology::Topology(bool loud) {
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
    ChildProcess child(HelperArgs(Client(), probeHelper_, "", args),
                       TiedToTest(ChildProcess::Stream::Null));
    return child.Release();
}

void Topology::Wait(pid_t pid, int seconds) {
    ReapChild(pid, std::chrono::seconds(seconds));
}

Installation::Installation(const std::string& program, bool helperCapability)
    : folder_("tracemap-installation") {
    namespace fs = std::filesystem;
    if (!folder_.Ok()) {
        error_ = "no temporary folder";
        return;
    }
    const std::string prefix = folder_.Path().string();
    program_ = prefix + "/bin/" + fs::path(program).filename().string();
    helper_ = prefix + "/libexec/tracemap/tracemap-echo";
    std::error_code error;
    fs::create_directories(prefix + "/bin", error);
    fs::create_directories(prefix + "/libexec/tracemap", error);
    fs::copy_file(program, program_, error);
    fs::copy_file(ECHO_HELPER, helper_, error);
    if (error) {
        error_ = "cannot copy into " + prefix + ": " + error.message();
        return;
    }
    Run({"chmod", "-R", "a+rX", prefix}, 10);
    if (helperCapability && Run({"setcap", "cap_net_raw+ep", helper_}, 10).status != 0)
        error_ = "setcap failed on " + helper_ + " (libcap2-bin missing, or no file capabilities)";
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
