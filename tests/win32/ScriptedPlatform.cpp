// The C library's headers first: WinSock.h defines AF_INET only where they have not.
#include <arpa/inet.h>

#include "ScriptedPlatform.h"

#include "win32/Module.h"

#include <algorithm>
#include <chrono>

namespace win32::testing {

IPAddr Address(const std::string& dotted) {
    ::in_addr parsed{};
    ::inet_pton(AF_INET, dotted.c_str(), &parsed);
    return parsed.s_addr;
}

std::string Dotted(IPAddr address) {
    ::in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

IPv6Address Address6(const std::string& text) {
    IPv6Address address{};
    ::inet_pton(AF_INET6, text.c_str(), address.data());
    return address;
}

std::string Text6(const IPv6Address& address) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, address.data(), text, sizeof text);
    return text;
}

bool IsIPv6Text(const std::string& text) {
    return text.find(':') != std::string::npos;
}

namespace {

HostAddress HostAddressOf(const std::string& text) {
    HostAddress address;
    if (IsIPv6Text(text)) {
        address.family = AF_INET6;
        address.address6 = Address6(text);
    } else {
        address.family = AF_INET;
        address.address = Address(text);
    }
    return address;
}

} // namespace

class ScriptedChannel : public EchoChannel {
public:
    explicit ScriptedChannel(ScriptedEchoEngine& engine) : engine_(engine) {}
    ~ScriptedChannel() override { engine_.Closed(); }
    EchoAnswer Echo(const EchoRequest& request) override { return engine_.Answer(request); }
    std::string Kind() const override { return "scripted"; }

private:
    ScriptedEchoEngine& engine_;
};

void ScriptedEchoEngine::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void ScriptedEchoEngine::SetOpenError(DWORD error) {
    std::lock_guard lock(mutex_);
    openError_ = error;
}

std::unique_ptr<EchoChannel> ScriptedEchoEngine::Open(DWORD& error) {
    std::lock_guard lock(mutex_);
    if (openError_ != ERROR_SUCCESS) {
        error = openError_;
        return nullptr;
    }
    ++open_;
    return std::make_unique<ScriptedChannel>(*this);
}

std::unique_ptr<EchoChannel> ScriptedEchoEngine::Open6(DWORD& error) {
    return Open(error);
}

EchoAnswer ScriptedEchoEngine::Answer(const EchoRequest& request) {
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        responder = responder_;
    }
    // Outside the lock: a responder may block to hold a probe in flight.
    return responder ? responder(request) : TimedOut(request.timeout);
}

void ScriptedEchoEngine::Closed() {
    std::lock_guard lock(mutex_);
    --open_;
}

std::vector<EchoRequest> ScriptedEchoEngine::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<int> ScriptedEchoEngine::ProbedTtls() const {
    std::vector<int> ttls;
    for (const EchoRequest& request : Requests())
        if (ttls.empty() || ttls.back() != request.ttl)
            ttls.push_back(request.ttl);
    return ttls;
}

int ScriptedEchoEngine::OpenChannels() const {
    std::lock_guard lock(mutex_);
    return open_;
}

EchoAnswer ScriptedEchoEngine::Reply(const std::string& from, ULONG ms, UCHAR ttl) {
    EchoAnswer answer;
    if (IsIPv6Text(from))
        answer.address6 = Address6(from);
    else
        answer.address = Address(from);
    answer.status = IP_SUCCESS;
    answer.roundTripTime = ms;
    answer.ttl = ttl;
    return answer;
}

EchoAnswer ScriptedEchoEngine::Expired(const std::string& router, ULONG ms, UCHAR ttl) {
    EchoAnswer answer = Reply(router, ms, ttl);
    answer.status = IP_TTL_EXPIRED_TRANSIT;
    return answer;
}

EchoAnswer ScriptedEchoEngine::TimedOut(DWORD waited) {
    EchoAnswer answer;
    answer.address = 0;
    answer.status = IP_REQ_TIMED_OUT;
    answer.roundTripTime = waited;
    answer.ttl = 0;
    return answer;
}

void TableResolver::AddHost(const std::string& name, const std::vector<std::string>& addresses) {
    AddForward(name, addresses);
    std::lock_guard lock(mutex_);
    const HostData& host = byName_[name];
    for (IPAddr address : host.addresses) {
        HostData reverse = host;
        reverse.addresses = {address};
        byAddress_[address] = reverse;
    }
    for (const std::string& address : addresses)
        if (IsIPv6Text(address))
            byAddress6_[Address6(address)] = name;
}

void TableResolver::AddForwardOnly(const std::string& name, const std::string& address) {
    AddForward(name, {address});
}

void TableResolver::AddForward(const std::string& name, const std::vector<std::string>& addresses) {
    HostData host;
    host.name = name;
    AddressData all;
    all.canonicalName = name;
    for (const std::string& address : addresses) {
        all.addresses.push_back(HostAddressOf(address));
        if (!IsIPv6Text(address))
            host.addresses.push_back(Address(address));
    }
    std::lock_guard lock(mutex_);
    byName_[name] = host;
    allByName_[name] = all;
}

void TableResolver::AddRotatingHost(const std::string& name,
                                    const std::vector<std::string>& addresses) {
    AddHost(name, addresses);
    std::lock_guard lock(mutex_);
    rotations_[name] = 0;
}

int TableResolver::ByName(const std::string& name, HostData& host) {
    std::lock_guard lock(mutex_);
    ++lookups_;
    // A dotted address names itself, as the system resolver has it.
    if (IPAddr address = 0; ::inet_pton(AF_INET, name.c_str(), &address) == 1) {
        host.name = name;
        host.addresses = {address};
        return 0;
    }
    const auto found = byName_.find(name);
    if (found == byName_.end())
        return WSAHOST_NOT_FOUND;
    host = found->second;
    if (const auto rotating = rotations_.find(name);
        rotating != rotations_.end() && !host.addresses.empty()) {
        std::vector<IPAddr>& addresses = host.addresses;
        std::rotate(addresses.begin(),
                    addresses.begin() + static_cast<long>(rotating->second++ % addresses.size()),
                    addresses.end());
    }
    return 0;
}

int TableResolver::ByAddress(IPAddr address, HostData& host) {
    std::lock_guard lock(mutex_);
    ++lookups_;
    const auto found = byAddress_.find(address);
    if (found == byAddress_.end())
        return WSAHOST_NOT_FOUND;
    host = found->second;
    return 0;
}

int TableResolver::Addresses(const std::string& name, int family, AddressData& host) {
    std::lock_guard lock(mutex_);
    ++lookups_;
    const auto found = allByName_.find(name);
    if (found == allByName_.end())
        return WSAHOST_NOT_FOUND;
    host.canonicalName = found->second.canonicalName;
    for (const HostAddress& address : found->second.addresses)
        if (family == AF_UNSPEC || address.family == family)
            host.addresses.push_back(address);
    if (host.addresses.empty())
        return WSANO_DATA;
    if (const auto rotating = rotations_.find(name); rotating != rotations_.end()) {
        std::vector<HostAddress>& addresses = host.addresses;
        std::rotate(addresses.begin(),
                    addresses.begin() + static_cast<long>(rotating->second++ % addresses.size()),
                    addresses.end());
    }
    return 0;
}

int TableResolver::ByAddress6(const IPv6Address& address, std::string& name) {
    std::lock_guard lock(mutex_);
    ++lookups_;
    const auto found = byAddress6_.find(address);
    if (found == byAddress6_.end())
        return WSAHOST_NOT_FOUND;
    name = found->second;
    return 0;
}

int TableResolver::Lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
}

void EchoGate::Arrive() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
}

bool EchoGate::WaitArrived() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_; });
}

void EchoGate::Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

void RecordingSleeper::Sleep(DWORD milliseconds) {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(milliseconds);
}

std::vector<DWORD> RecordingSleeper::Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

bool RecordingShell::OpenUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    return takes_;
}

std::vector<std::string> RecordingShell::Urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

void RecordingShell::Clear() {
    std::lock_guard lock(mutex_);
    urls_.clear();
}

void RecordingShell::SetTakes(bool takes) {
    std::lock_guard lock(mutex_);
    takes_ = takes;
}

ScriptedPlatform::ScriptedPlatform()
    : installed_(Platform{&resolver, &engine, &sleeper, &modules, &winsock, &shell}) {}

} // namespace win32::testing
