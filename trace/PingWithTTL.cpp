#include "trace/PingWithTTL.h"

#include "vcl/SysUtils.h"
#include "win32/EchoHelper.h"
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
                      UCHAR replyTtl) {
    return std::string(ReplyKind) + ProbeLineDelimiter + address + ProbeLineDelimiter + name +
           ProbeLineDelimiter + IntToStr(roundTrip) + " ms" + ProbeLineDelimiter +
           IntToStr(replyTtl) + " ms" + ProbeLineDelimiter;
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

// Why no ICMP handle could be opened, and what the user can do about it: first the one step
// that makes tracing work for every user (the echo helper's capability).
std::string NoIcmpHandleLine(DWORD error) {
    if (error == ERROR_ACCESS_DENIED)
        return FailureLine("ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep " +
                           EchoHelperPath() +
                           " (dem Echo-Hilfsprogramm fehlt CAP_NET_RAW, und "
                           "net.ipv4.ping_group_range schließt die Gruppe des Benutzers vom "
                           "ICMP-Socket aus)");
    if (error == ERROR_REVISION_MISMATCH)
        return FailureLine("Das Echo-Hilfsprogramm " + EchoHelperPath() +
                           " spricht eine andere Protokollversion als dieses Programm; es gehört "
                           "zu einer anderen Installation");
    return FailureLine("ICMP-Socket konnte nicht geöffnet werden (Systemfehler " + IntToStr(error) +
                       ")");
}

// The innermost search scope open on this thread.
thread_local TSearchDestination* currentSearch = nullptr;

} // namespace

TSearchDestination::TSearchDestination() : outer_(currentSearch) {
    currentSearch = this;
}

TSearchDestination::~TSearchDestination() {
    currentSearch = outer_;
}

bool TSearchDestination::Find(const std::string& host, std::uint32_t& address, std::string& name) {
    const TSearchDestination* search = currentSearch;
    if (search == nullptr || !search->kept_ || search->host_ != host)
        return false;
    address = search->address_;
    name = search->name_;
    return true;
}

void TSearchDestination::Keep(const std::string& host, std::uint32_t address,
                              const std::string& name) {
    TSearchDestination* search = currentSearch;
    if (search == nullptr || search->kept_)
        return;
    search->kept_ = true;
    search->host_ = host;
    search->address_ = address;
    search->name_ = name;
}

int PingWithTTL(std::string host, TStringList* lines, int ttl) {
    if (lines != nullptr)
        lines->Clear();

    HMODULE hIcmp = LoadLibraryA("ICMP.DLL");
    if (hIcmp == nullptr) {
        AddLine(lines, FailureLine("Could not load ICMP.DLL"));
        return -1;
    }
    auto pIcmpCreateFile =
        reinterpret_cast<PIcmpCreateFile>(GetProcAddress(hIcmp, "IcmpCreateFile"));
    auto pIcmpCloseHandle =
        reinterpret_cast<PIcmpCloseHandle>(GetProcAddress(hIcmp, "IcmpCloseHandle"));
    auto pIcmpSendEcho = reinterpret_cast<PIcmpSendEcho>(GetProcAddress(hIcmp, "IcmpSendEcho"));
    if (pIcmpCreateFile == nullptr || pIcmpCloseHandle == nullptr || pIcmpSendEcho == nullptr) {
        AddLine(lines, FailureLine("Error getting ICMP proc address"));
        FreeLibrary(hIcmp);
        return -1;
    }

    WSADATA wsaData;
    const int startupError = WSAStartup(MAKEWORD(1, 1), &wsaData);
    if (startupError != 0) {
        AddLine(lines, FailureLine("Winsock-Initialsierungsfehler: " + IntToStr(startupError)));
        FreeLibrary(hIcmp);
        return -1;
    }
    if (LOBYTE(wsaData.wVersion) != 1 || HIBYTE(wsaData.wVersion) != 1) {
        AddLine(lines, FailureLine("Winsock Version 1.1 oder höher nicht vorhanden !"));
        WSACleanup();
        FreeLibrary(hIcmp);
        return -1;
    }

    // The destination: kept from this search's first probe, or resolved now. A dotted
    // address without a reverse name is probed all the same and names itself.
    IPAddr destination = 0;
    std::string destinationName;
    if (!TSearchDestination::Find(host, destination, destinationName)) {
        const ULONG hostAddress = inet_addr(host.c_str());
        hostent* phe = nullptr;
        if (hostAddress == INADDR_NONE)
            phe = gethostbyname(host.c_str());
        else
            phe = gethostbyaddr(reinterpret_cast<const char*>(&hostAddress), 4, AF_INET);
        if (phe != nullptr) {
            // The host entry is the thread's and the reverse look-ups below overwrite it.
            std::memcpy(&destination, phe->h_addr_list[0], sizeof destination);
            destinationName = phe->h_name;
        } else if (hostAddress != INADDR_NONE && hostAddress != 0) {
            // No reverse name: the address names itself. (0.0.0.0, which a time-out
            // reports as its source, is no destination.)
            destination = hostAddress;
            destinationName = AddressText(hostAddress);
        } else {
            AddLine(lines, FailureLine("Adresse " + host + " wurde nicht gefunden !"));
            WSACleanup();
            FreeLibrary(hIcmp);
            return -1;
        }
        TSearchDestination::Keep(host, destination, destinationName);
    }
    const std::string resolution = ResolutionLine(AddressText(destination), destinationName);

    HANDLE hIcmpFile = pIcmpCreateFile();
    if (hIcmpFile == INVALID_HANDLE_VALUE) {
        // Without an ICMP socket no echo can be sent: a failure before echoing, so the list
        // holds just this line (not the resolution line) and the search ends with it.
        const DWORD error = GetLastError();
        AddLine(lines, NoIcmpHandleLine(error));
        WSACleanup();
        FreeLibrary(hIcmp);
        return -1;
    }
    AddLine(lines, resolution);

    long long sum = 0;
    int count = 0;
    IP_OPTION_INFORMATION options;
    ICMP_ECHO_REPLY reply{};
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        std::memset(&options, 0, sizeof options);
        options.Ttl = static_cast<UCHAR>(ttl & 0xff);
        pIcmpSendEcho(hIcmpFile, destination, nullptr, 0, &options, &reply, sizeof reply,
                      EchoTimeout);

        const std::string from = AddressText(reply.Address);
        hostent* reverse = gethostbyaddr(reinterpret_cast<const char*>(&reply.Address), 4, AF_INET);
        const std::string name = reverse != nullptr ? reverse->h_name : "";
        AddLine(lines, ReplyLine(from, name, reply.RoundTripTime, reply.Options.Ttl));
        if (reply.Status != IP_SUCCESS) {
            AddLine(lines, FailureLine("IcmpEcho-Status=" + IntToStr(reply.Status)));
            break;
        }
        sum += reply.RoundTripTime;
        ++count;
        if (attempt < Attempts)
            Sleep(PauseBetweenAttempts);
    }

    pIcmpCloseHandle(hIcmpFile);
    FreeLibrary(hIcmp);
    WSACleanup();
    return count > 0 ? static_cast<int>(sum / count) : -1;
}
