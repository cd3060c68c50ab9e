// Test doubles behind the win32 platform seam: a scripted echo engine, a table resolver, a
// recording sleeper, a module table, a WinSock stack and a recording shell, installed
// together for the length of a test.
#pragma once

#include "echo/EchoEngine.h"
#include "win32/Kernel32.h"
#include "win32/Module.h"
#include "win32/Platform.h"
#include "win32/Resolver.h"
#include "win32/ShellAPI.h"
#include "win32/WinSock.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win32::testing {

IPAddr Address(const std::string& dotted);
std::string Dotted(IPAddr address);
// An IPv6 address text (any standard form) and its bytes; its compressed text.
IPv6Address Address6(const std::string& text);
std::string Text6(const IPv6Address& address);
// Whether an address text of the tests is an IPv6 one.
bool IsIPv6Text(const std::string& text);

// Answers each request through a responder function; records every request. Channels for
// IPv6 (Open6) answer through the same responder: the request's destination6 tells them
// apart.
class ScriptedEchoEngine : public EchoEngine {
public:
    using Responder = std::function<EchoAnswer(const EchoRequest&)>;

    void SetResponder(Responder responder);
    // Open fails with this system error (ERROR_SUCCESS: Open works).
    void SetOpenError(DWORD error);

    std::unique_ptr<EchoChannel> Open(DWORD& error) override;
    std::unique_ptr<EchoChannel> Open6(DWORD& error) override;

    std::vector<EchoRequest> Requests() const;
    // The TTLs probed, in order, each run of requests with one TTL counted once.
    std::vector<int> ProbedTtls() const;
    int OpenChannels() const;

    // Answers that tests compose; an IPv6 text as address makes an answer to an IPv6
    // request (address6; Expired then is IP_HOP_LIMIT_EXCEEDED, the same number).
    static EchoAnswer Reply(const std::string& from, ULONG ms, UCHAR ttl);
    static EchoAnswer Expired(const std::string& router, ULONG ms, UCHAR ttl);
    static EchoAnswer TimedOut(DWORD waited);

private:
    friend class ScriptedChannel;
    EchoAnswer Answer(const EchoRequest& request);
    void Closed();

    mutable std::mutex mutex_;
    Responder responder_;
    DWORD openError_ = ERROR_SUCCESS;
    std::vector<EchoRequest> requests_;
    int open_ = 0;
};

// Forward and reverse tables; unknown names and addresses are not found. Addresses may be
// of either family: gethostbyname sees a host's IPv4 ones (a host with IPv6 addresses only
// has no data for it), getaddrinfo all of them in the order given.
class TableResolver : public Resolver {
public:
    // A host with its official name and addresses; every address maps back to the name.
    void AddHost(const std::string& name, const std::vector<std::string>& addresses);
    // A name that resolves to an address without a reverse entry.
    void AddForwardOnly(const std::string& name, const std::string& address);
    // A host whose forward answers rotate, as round-robin DNS does: each look-up of the
    // name lists the addresses starting one further on.
    void AddRotatingHost(const std::string& name, const std::vector<std::string>& addresses);

    int ByName(const std::string& name, HostData& host) override;
    int ByAddress(IPAddr address, HostData& host) override;
    int Addresses(const std::string& name, int family, AddressData& host) override;
    int ByAddress6(const IPv6Address& address, std::string& name) override;

    int Lookups() const;

private:
    void AddForward(const std::string& name, const std::vector<std::string>& addresses);

    mutable std::mutex mutex_;
    std::map<std::string, HostData> byName_;
    std::map<IPAddr, HostData> byAddress_;
    std::map<std::string, AddressData> allByName_;
    std::map<IPv6Address, std::string> byAddress6_;
    std::map<std::string, std::size_t> rotations_; // look-ups so far of each rotating name
    int lookups_ = 0;
};

// Holds a responder (and so a probe in flight) until the test opens it; waits are bounded.
class EchoGate {
public:
    // Called by the responder: tells the test it arrived, then waits for Open (10 s at most).
    void Arrive();
    // Called by the test: true once the responder has arrived (10 s at most).
    bool WaitArrived();
    void Open();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

class RecordingSleeper : public Sleeper {
public:
    void Sleep(DWORD milliseconds) override;
    std::vector<DWORD> Sleeps() const;

private:
    mutable std::mutex mutex_;
    std::vector<DWORD> sleeps_;
};

// Records the URLs ShellExecuteA hands over instead of opening them.
class RecordingShell : public Shell {
public:
    bool OpenUrl(const std::string& url) override;
    std::vector<std::string> Urls() const;
    void Clear();
    // Whether the shell reports the URLs as taken (the default) or refused.
    void SetTakes(bool takes);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
    bool takes_ = true;
};

// Puts its parts in place on construction and the previous ones back on destruction. The
// module table starts with the built-in modules and the WinSock stack as the system's; a
// test changes them in place.
class ScriptedPlatform {
public:
    ScriptedPlatform();

    ScriptedEchoEngine engine;
    TableResolver resolver;
    RecordingSleeper sleeper;
    ModuleTable modules;
    WinSockStack winsock = SystemWinSockStack();
    RecordingShell shell;

private:
    ScopedPlatform installed_;
};

} // namespace win32::testing
