#include "trace/PingWithTTL.h"

#include "vcl/SysUtils.h"
#include "win32/Windows.h"

#include <cstring>

using namespace win32;

namespace {

constexpr DWORD EchoTimeout = 5000;
constexpr int Attempts = 3;
constexpr DWORD PauseBetweenAttempts = 200;

// The three kinds of probe line (see PingWithTTL.h).
std::string ResolutionLine(const std::string& Address, const std::string& Name) {
    return std::string(ResolutionKind) + ProbeLineDelimiter + Address + ProbeLineDelimiter + Name +
           ProbeLineDelimiter;
}

std::string ReplyLine(const std::string& Address, const std::string& Name, ULONG RoundTrip,
                      UCHAR ReplyTTL) {
    return std::string(ReplyKind) + ProbeLineDelimiter + Address + ProbeLineDelimiter + Name +
           ProbeLineDelimiter + IntToStr(RoundTrip) + " ms" + ProbeLineDelimiter +
           IntToStr(ReplyTTL) + " ms" + ProbeLineDelimiter;
}

std::string FailureLine(const std::string& Message) {
    return std::string(FailureKind) + ProbeLineDelimiter + ProbeLineDelimiter + Message;
}

void AddLine(TStringList* Lines, const std::string& Line) {
    if (Lines != nullptr)
        Lines->Add(Line);
}

std::string AddressText(IPAddr Address) {
    in_addr In{};
    In.s_addr = Address;
    return inet_ntoa(In);
}

// Why no ICMP handle could be opened, and what the user can do about it.
std::string NoIcmpHandleLine(DWORD Error) {
    if (Error == ERROR_ACCESS_DENIED)
        return FailureLine("ICMP nicht erlaubt: Der Kernel verweigert den ICMP-Socket "
                           "(net.ipv4.ping_group_range schließt die Gruppe des Benutzers aus) und "
                           "den Raw-Socket (dem Programm fehlt CAP_NET_RAW). Abhilfe: sysctl -w "
                           "net.ipv4.ping_group_range=\"0 2147483647\" oder setcap "
                           "cap_net_raw+ep für die Programmdatei");
    return FailureLine("ICMP-Socket konnte nicht geöffnet werden (Systemfehler " + IntToStr(Error) +
                       ")");
}

} // namespace

int PingWithTTL(std::string Host, TStringList* Lines, int TTL) {
    if (Lines != nullptr)
        Lines->Clear();

    HMODULE hIcmp = LoadLibraryA("ICMP.DLL");
    if (hIcmp == nullptr) {
        AddLine(Lines, FailureLine("Could not load ICMP.DLL"));
        return -1;
    }
    auto pIcmpCreateFile =
        reinterpret_cast<PIcmpCreateFile>(GetProcAddress(hIcmp, "IcmpCreateFile"));
    auto pIcmpCloseHandle =
        reinterpret_cast<PIcmpCloseHandle>(GetProcAddress(hIcmp, "IcmpCloseHandle"));
    auto pIcmpSendEcho = reinterpret_cast<PIcmpSendEcho>(GetProcAddress(hIcmp, "IcmpSendEcho"));
    if (pIcmpCreateFile == nullptr || pIcmpCloseHandle == nullptr || pIcmpSendEcho == nullptr) {
        AddLine(Lines, FailureLine("Error getting ICMP proc address"));
        FreeLibrary(hIcmp);
        return -1;
    }

    WSADATA wsaData;
    const int StartupError = WSAStartup(MAKEWORD(1, 1), &wsaData);
    if (StartupError != 0) {
        AddLine(Lines, FailureLine("Winsock-Initialsierungsfehler: " + IntToStr(StartupError)));
        FreeLibrary(hIcmp);
        return -1;
    }
    if (LOBYTE(wsaData.wVersion) != 1 || HIBYTE(wsaData.wVersion) != 1) {
        AddLine(Lines, FailureLine("Winsock Version 1.1 oder höher nicht vorhanden !"));
        WSACleanup();
        FreeLibrary(hIcmp);
        return -1;
    }

    hostent* phe = nullptr;
    const ULONG HostAddress = inet_addr(Host.c_str());
    if (HostAddress == INADDR_NONE)
        phe = gethostbyname(Host.c_str());
    else
        phe = gethostbyaddr(reinterpret_cast<const char*>(&HostAddress), 4, AF_INET);
    if (phe == nullptr) {
        AddLine(Lines, FailureLine("Adresse " + Host + " wurde nicht gefunden !"));
        WSACleanup();
        FreeLibrary(hIcmp);
        return -1;
    }

    // The host entry is the thread's and the reverse look-ups below overwrite it.
    IPAddr Destination = 0;
    std::memcpy(&Destination, phe->h_addr_list[0], sizeof Destination);
    const std::string Resolution = ResolutionLine(AddressText(Destination), phe->h_name);

    HANDLE hIcmpFile = pIcmpCreateFile();
    if (hIcmpFile == INVALID_HANDLE_VALUE) {
        // Without an ICMP socket no echo can be sent: a failure before echoing, so the list
        // holds just this line (not the resolution line) and the search ends with it.
        const DWORD Error = GetLastError();
        AddLine(Lines, NoIcmpHandleLine(Error));
        WSACleanup();
        FreeLibrary(hIcmp);
        return -1;
    }
    AddLine(Lines, Resolution);

    long long Sum = 0;
    int Count = 0;
    IP_OPTION_INFORMATION Options;
    ICMP_ECHO_REPLY Reply{};
    for (int Attempt = 1; Attempt <= Attempts; ++Attempt) {
        std::memset(&Options, 0, sizeof Options);
        Options.Ttl = static_cast<UCHAR>(TTL & 0xff);
        pIcmpSendEcho(hIcmpFile, Destination, nullptr, 0, &Options, &Reply, sizeof Reply,
                      EchoTimeout);

        const std::string From = AddressText(Reply.Address);
        hostent* Reverse = gethostbyaddr(reinterpret_cast<const char*>(&Reply.Address), 4, AF_INET);
        const std::string Name = Reverse != nullptr ? Reverse->h_name : "";
        AddLine(Lines, ReplyLine(From, Name, Reply.RoundTripTime, Reply.Options.Ttl));
        if (Reply.Status != IP_SUCCESS) {
            AddLine(Lines, FailureLine("IcmpEcho-Status=" + IntToStr(Reply.Status)));
            break;
        }
        Sum += Reply.RoundTripTime;
        ++Count;
        if (Attempt < Attempts)
            Sleep(PauseBetweenAttempts);
    }

    pIcmpCloseHandle(hIcmpFile);
    FreeLibrary(hIcmp);
    WSACleanup();
    return Count > 0 ? static_cast<int>(Sum / Count) : -1;
}
