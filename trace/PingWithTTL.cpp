#include "trace/PingWithTTL.h"

#include "echo/EchoHelper.h"
#include "vcl/SysUtils.h"
#include "win32/Windows.h"

#include <cstring>

using namespace win32;

namespace {

constexpr DWORD EchoTimeout = 5000;
constexpr int Attempts = 3;
constexpr DWORD PauseBetweenAttempts = 200;

// The three kinds of probe line (see PingWithTTL.h).
std::string ResolutionLine(const std::string& address, const std::string& name) {
    return std::string(ResolutionKind) + ProbeLineDelimiter + address + ProbeLineDelimiter + name +
           ProbeLineDelimiter;
}

std::string ReplyLine(const std::string& address, const std::string& name, ULONG roundTrip,
                      const std::string& replyTtl) {
    return std::string(ReplyKind) + ProbeLineDelimiter + address + ProbeLineDelimiter + name +
           ProbeLineDelimiter + IntToStr(roundTrip) + " ms" + ProbeLineDelimiter + replyTtl +
           ProbeLineDelimiter;
}

std::string FailureLine(const std::string& message) {
    return std::string(FailureKind) + ProbeLineDelimiter + ProbeLineDelimiter + message;
}

void AddLine(TStringList* lines, const std::string& line) {
    if (lines != nullptr)
        lines->Add(line);
}

std::string AddressText(IPAddr address) {
    in_addr in{};
    in.s_addr = address;
    return inet_ntoa(in);
}

std::string AddressText6(const IPv6Address& address) {
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(AF_INET6, address.data(), text, sizeof text);
}

sockaddr_in6 SocketAddress6(const IPv6Address& address) {
    sockaddr_in6 socketAddress{};
    socketAddress.sin6_family = AF_INET6;
    std::memcpy(&socketAddress.sin6_addr, address.data(), address.size());
    return socketAddress;
}

// The reverse name of an IPv6 address; empty when it has none.
std::string ReverseName6(const IPv6Address& address) {
    const sockaddr_in6 socketAddress = SocketAddress6(address);
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, name,
                    sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return "";
    return name;
}

// An IPv6 address as destination: its reverse name, or the address itself. (The unspecified
// address, which a time-out reports as its source, is no destination.)
bool ResolveAddress6(const IPv6Address& address, TProbeDestination& destination) {
    if (address == IPv6Address{})
        return false;
    destination.IPv6 = true;
    destination.Address6 = address;
    destination.Name = ReverseName6(address);
    if (destination.Name.empty())
        destination.Name = AddressText6(address);
    return true;
}

// The first IPv6 address of a name and its official name. An address with a zone
// ("fe80::1%eth0"), which the name service would take, names no destination: the echoes
// go where the routing table sends them, in no zone of the user's choice.
bool ResolveName6(const std::string& host, TProbeDestination& destination) {
    if (host.find('%') != std::string::npos)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0)
        return false;
    sockaddr_in6 first{};
    std::memcpy(&first, result->ai_addr, sizeof first);
    destination.IPv6 = true;
    std::memcpy(destination.Address6.data(), &first.sin6_addr, destination.Address6.size());
    destination.Name = result->ai_canonname != nullptr ? result->ai_canonname : host;
    freeaddrinfo(result);
    return true;
}

// The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) carries.
bool MappedIPv4(const IPv6Address& address, IPAddr& mapped) {
    static constexpr BYTE Prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address.data(), Prefix, sizeof Prefix) != 0)
        return false;
    std::memcpy(&mapped, address.data() + sizeof Prefix, sizeof mapped);
    return true;
}

// The destination of a host text. A dotted address is looked up in reverse and names itself
// when it has no name; an IPv6 address likewise (an IPv4-mapped one is the IPv4 address it
// carries). A name is looked up for its IPv4 address first, as always, and only a name
// without one for its IPv6 addresses.
bool ResolveDestination(const std::string& host, TProbeDestination& destination) {
    ULONG hostAddress = inet_addr(host.c_str());
    bool dotted = hostAddress != INADDR_NONE;
    if (IPv6Address hostAddress6{};
        !dotted && inet_pton(AF_INET6, host.c_str(), hostAddress6.data()) == 1) {
        if (!MappedIPv4(hostAddress6, hostAddress))
            return ResolveAddress6(hostAddress6, destination);
        dotted = true;
    }
    hostent* phe = nullptr;
    if (dotted)
        phe = gethostbyaddr(reinterpret_cast<const char*>(&hostAddress), 4, AF_INET);
    else
        phe = gethostbyname(host.c_str());
    if (phe != nullptr) {
        // The host entry is the thread's and the reverse look-ups below overwrite it.
        std::memcpy(&destination.Address, phe->h_addr_list[0], sizeof destination.Address);
        destination.Name = phe->h_name;
        return true;
    }
    if (dotted && hostAddress != 0) {
        // No reverse name: the address names itself. (0.0.0.0, which a time-out reports as
        // its source, is no destination.)
        destination.Address = hostAddress;
        destination.Name = AddressText(hostAddress);
        return true;
    }
    return !dotted && ResolveName6(host, destination);
}

std::string NoIcmpHandleLine(DWORD error) {
    return FailureLine(IcmpRefusalText(error));
}

// The innermost search scope open on this thread.
thread_local TSearchDestination* currentSearch = nullptr;

} // namespace

std::string IcmpRefusalText(DWORD error) {
    if (error == ERROR_ACCESS_DENIED)
        return "ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep " + EchoHelperPath() +
               " (dem Echo-Hilfsprogramm fehlt CAP_NET_RAW, und "
               "net.ipv4.ping_group_range schließt die Gruppe des Benutzers vom "
               "ICMP-Socket aus)";
    if (error == ERROR_REVISION_MISMATCH)
        return "Das Echo-Hilfsprogramm " + EchoHelperPath() +
               " spricht eine andere Protokollversion als dieses Programm; es gehört "
               "zu einer anderen Installation";
    return "ICMP-Socket konnte nicht geöffnet werden (Systemfehler " + IntToStr(error) + ")";
}

bool ResolveProbeDestination(const std::string& host, TProbeDestination& destination) {
    return ResolveDestination(host, destination);
}

TSearchDestination::TSearchDestination() : outer_(currentSearch) {
    currentSearch = this;
}

TSearchDestination::~TSearchDestination() {
    currentSearch = outer_;
}

bool TSearchDestination::Find(const std::string& host, TProbeDestination& destination) {
    const TSearchDestination* search = currentSearch;
    if (search == nullptr || !search->kept_ || search->host_ != host)
        return false;
    destination = search->destination_;
    return true;
}

void TSearchDestination::Keep(const std::string& host, const TProbeDestination& destination) {
    TSearchDestination* search = currentSearch;
    if (search == nullptr || search->kept_)
        return;
    search->kept_ = true;
    search->host_ = host;
    search->destination_ = destination;
}

namespace {

// Gives back what a probe took from the system, whichever way it ends. A probe that fails
// before its echo gives back the WinSock start-up (once it succeeded) first, then the
// library; one that has sent its echo frees the library first and ends with WinSock's
// clean-up, its very last call to the platform.
class TProbeCleanup {
public:
    explicit TProbeCleanup(HMODULE library) : library_(library) {}
    ~TProbeCleanup() {
        if (libraryFirst_)
            FreeLibrary(library_);
        if (winSockStarted_)
            WSACleanup();
        if (!libraryFirst_)
            FreeLibrary(library_);
    }
    TProbeCleanup(const TProbeCleanup&) = delete;
    TProbeCleanup& operator=(const TProbeCleanup&) = delete;

    void WinSockStarted() { winSockStarted_ = true; }
    void EchoSent() { libraryFirst_ = true; }

private:
    HMODULE library_;
    bool winSockStarted_ = false;
    bool libraryFirst_ = false;
};

// What one echo attempt learnt: the reply record's address, its reverse name, status and
// round-trip time, and the reply TTL field of the reply line.
struct TEchoAttempt {
    std::string From;
    std::string Name;
    ULONG Status = IP_GENERAL_FAILURE;
    ULONG RoundTripTime = 0;
    std::string ReplyTtl;
};

// Up to three attempts, each reported by its reply line; the first that ends with a non-zero
// status also by the echo-status line, and it ends the attempts. The mean round-trip time of
// the good attempts, or -1.
template <class Echo> int EchoAttempts(TStringList* lines, Echo echo) {
    long long sum = 0;
    int count = 0;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        const TEchoAttempt answer = echo();
        AddLine(lines, ReplyLine(answer.From, answer.Name, answer.RoundTripTime, answer.ReplyTtl));
        if (answer.Status != IP_SUCCESS) {
            AddLine(lines, FailureLine("IcmpEcho-Status=" + IntToStr(answer.Status)));
            break;
        }
        sum += answer.RoundTripTime;
        ++count;
        if (attempt < Attempts)
            Sleep(PauseBetweenAttempts);
    }
    return count > 0 ? static_cast<int>(sum / count) : -1;
}

// The echoes to an IPv6 destination, through the IP helper library's ICMPv6 calls; the
// resolution line comes first once a handle is open, as over IPv4.
int PingWithHopLimit(const TProbeDestination& destination, const std::string& resolution,
                     TStringList* lines, int ttl) {
    HMODULE hIphlp = LoadLibraryA("IPHLPAPI.DLL");
    if (hIphlp == nullptr) {
        AddLine(lines, FailureLine("Could not load IPHLPAPI.DLL"));
        return -1;
    }
    const TProbeCleanup cleanup(hIphlp);
    auto pIcmp6CreateFile =
        reinterpret_cast<PIcmp6CreateFile>(GetProcAddress(hIphlp, "Icmp6CreateFile"));
    auto pIcmpCloseHandle =
        reinterpret_cast<PIcmpCloseHandle>(GetProcAddress(hIphlp, "IcmpCloseHandle"));
    auto pIcmp6SendEcho2 =
        reinterpret_cast<PIcmp6SendEcho2>(GetProcAddress(hIphlp, "Icmp6SendEcho2"));
    if (pIcmp6CreateFile == nullptr || pIcmpCloseHandle == nullptr || pIcmp6SendEcho2 == nullptr) {
        AddLine(lines, FailureLine("Error getting ICMP proc address"));
        return -1;
    }

    HANDLE hIcmpFile = pIcmp6CreateFile();
    if (hIcmpFile == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        AddLine(lines, NoIcmpHandleLine(error));
        return -1;
    }
    AddLine(lines, resolution);

    sockaddr_in6 source = SocketAddress6(IPv6Address{}); // the system chooses
    sockaddr_in6 target = SocketAddress6(destination.Address6);
    IP_OPTION_INFORMATION options;
    // The record, the echoed data (none) and room for an ICMPv6 error message.
    alignas(ICMPV6_ECHO_REPLY) BYTE replyBuffer[sizeof(ICMPV6_ECHO_REPLY) + 8];
    const int result = EchoAttempts(lines, [&] {
        std::memset(&options, 0, sizeof options);
        options.Ttl = static_cast<UCHAR>(ttl & 0xff);
        // A call that writes no record leaves a general failure.
        ICMPV6_ECHO_REPLY reply{};
        reply.Status = IP_GENERAL_FAILURE;
        std::memcpy(replyBuffer, &reply, sizeof reply);
        pIcmp6SendEcho2(hIcmpFile, nullptr, nullptr, nullptr, &source, &target, nullptr, 0,
                        &options, replyBuffer, sizeof replyBuffer, EchoTimeout);
        std::memcpy(&reply, replyBuffer, sizeof reply);

        IPv6Address from{};
        std::memcpy(from.data(), reply.Address.sin6_addr, from.size());
        TEchoAttempt answer;
        answer.From = AddressText6(from);
        answer.Name = ReverseName6(from);
        answer.Status = reply.Status;
        answer.RoundTripTime = reply.RoundTripTime;
        return answer;
    });

    pIcmpCloseHandle(hIcmpFile);
    return result;
}

} // namespace

int PingWithTTL(std::string host, TStringList* lines, int ttl) {
    if (lines != nullptr)
        lines->Clear();

    HMODULE hIcmp = LoadLibraryA("ICMP.DLL");
    if (hIcmp == nullptr) {
        AddLine(lines, FailureLine("Could not load ICMP.DLL"));
        return -1;
    }
    TProbeCleanup cleanup(hIcmp);
    auto pIcmpCreateFile =
        reinterpret_cast<PIcmpCreateFile>(GetProcAddress(hIcmp, "IcmpCreateFile"));
    auto pIcmpCloseHandle =
        reinterpret_cast<PIcmpCloseHandle>(GetProcAddress(hIcmp, "IcmpCloseHandle"));
    auto pIcmpSendEcho = reinterpret_cast<PIcmpSendEcho>(GetProcAddress(hIcmp, "IcmpSendEcho"));
    if (pIcmpCreateFile == nullptr || pIcmpCloseHandle == nullptr || pIcmpSendEcho == nullptr) {
        AddLine(lines, FailureLine("Error getting ICMP proc address"));
        return -1;
    }

    WSADATA wsaData;
    const int startupError = WSAStartup(MAKEWORD(1, 1), &wsaData);
    if (startupError != 0) {
        AddLine(lines, FailureLine("Winsock-Initialsierungsfehler: " + IntToStr(startupError)));
        return -1;
    }
    cleanup.WinSockStarted();
    if (LOBYTE(wsaData.wVersion) != 1 || HIBYTE(wsaData.wVersion) != 1) {
        AddLine(lines, FailureLine("Winsock Version 1.1 oder höher nicht vorhanden !"));
        return -1;
    }

    // The destination: kept from this search's first probe, or resolved now.
    TProbeDestination destination;
    if (!TSearchDestination::Find(host, destination)) {
        if (!ResolveDestination(host, destination)) {
            AddLine(lines, FailureLine("Adresse " + host + " wurde nicht gefunden !"));
            return -1;
        }
        TSearchDestination::Keep(host, destination);
    }

    if (destination.IPv6) {
        cleanup.EchoSent();
        return PingWithHopLimit(
            destination, ResolutionLine(AddressText6(destination.Address6), destination.Name),
            lines, ttl);
    }

    const IPAddr destinationAddress = destination.Address;
    const std::string resolution =
        ResolutionLine(AddressText(destinationAddress), destination.Name);

    HANDLE hIcmpFile = pIcmpCreateFile();
    if (hIcmpFile == INVALID_HANDLE_VALUE) {
        // Without an ICMP socket no echo can be sent: a failure before echoing, so the list
        // holds just this line (not the resolution line) and the search ends with it.
        const DWORD error = GetLastError();
        AddLine(lines, NoIcmpHandleLine(error));
        return -1;
    }
    cleanup.EchoSent();
    AddLine(lines, resolution);

    IP_OPTION_INFORMATION options;
    ICMP_ECHO_REPLY reply{};
    const int result = EchoAttempts(lines, [&] {
        std::memset(&options, 0, sizeof options);
        options.Ttl = static_cast<UCHAR>(ttl & 0xff);
        pIcmpSendEcho(hIcmpFile, destinationAddress, nullptr, 0, &options, &reply, sizeof reply,
                      EchoTimeout);

        TEchoAttempt answer;
        answer.From = AddressText(reply.Address);
        hostent* reverse = gethostbyaddr(reinterpret_cast<const char*>(&reply.Address), 4, AF_INET);
        answer.Name = reverse != nullptr ? reverse->h_name : "";
        answer.Status = reply.Status;
        answer.RoundTripTime = reply.RoundTripTime;
        answer.ReplyTtl = IntToStr(reply.Options.Ttl) + " ms";
        return answer;
    });

    pIcmpCloseHandle(hIcmpFile);
    return result;
}
