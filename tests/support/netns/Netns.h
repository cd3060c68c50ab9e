// The namespace route of topology.sh for one test, and programs run inside it.
#pragma once

#include "TempFolder.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace netns {

struct Output {
    int status = -1; // exit status; -1 when killed or not started
    std::string out;
};

// Runs a program (no shell) and collects its standard output. The program and whatever it
// starts are killed after the time limit, and when the test process dies.
Output Run(const std::vector<std::string>& argv, int seconds);

// Why the namespace tests cannot run here, or empty.
std::string Unavailable();

class Topology {
public:
    // Builds the route under a name unique to this process and test; "loud" keeps r3's
    // time-exceeded messages.
    explicit Topology(bool loud = false);
    ~Topology();
    Topology(const Topology&) = delete;
    Topology& operator=(const Topology&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    std::string Client() const { return prefix_ + "-c"; }

    void SetPingGroupRange(bool open);
    // The probe helper that Helper and StartHelper run (the probe's suite sets it).
    void SetProbeHelper(const std::string& path) { probeHelper_ = path; }
    // The probe helper in the client namespace, as root or as the given user.
    Output Helper(const std::string& user, const std::vector<std::string>& args, int seconds = 30);
    // Any program in the client namespace, as root (no shell).
    Output InClient(const std::vector<std::string>& argv, int seconds = 60);
    // Starts the helper in the client namespace without waiting for it; it dies with the
    // test process.
    pid_t StartHelper(const std::vector<std::string>& args);
    static void Wait(pid_t pid, int seconds);

    // Removes namespaces that crashed runs of these tests left behind.
    static void Sweep();

private:
    std::string prefix_;
    std::string error_;
    std::string probeHelper_;
};

// A program of the build copied into a temporary installation, PREFIX/bin/NAME with the
// echo helper in PREFIX/libexec/tracemap/, open to every user; the helper given cap_net_raw
// as the set-up gives it, or left without.
class Installation {
public:
    Installation(const std::string& program, bool helperCapability);
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Program() const { return program_; }
    const std::string& Helper() const { return helper_; }

private:
    TempFolder folder_;
    std::string program_;
    std::string helper_;
    std::string error_;
};

// argv run as the given user (setpriv, no shell).
std::vector<std::string> AsUser(const std::string& user, std::vector<std::string> argv);

// The lines of helper output that begin with the key, without it.
std::vector<std::string> Values(const std::string& out, const std::string& key);

} // namespace netns
