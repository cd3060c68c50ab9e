// Runs the route probe inside a network namespace for the namespace tests and the
// benchmark (started through `ip netns exec`), and prints what it saw, one fact a line.
//
//   probe_helper [--user NAME] kind                   KIND <datagram|raw|helper|none ERROR>
//   probe_helper [--user NAME] kind6                  the same for an ICMPv6 handle
//   probe_helper [--user NAME] ping HOST TTL          LINE <probe line>..., RESULT <mean>
//   probe_helper [--user NAME] trace HOST             TTL, SLOT <i> <text>..., MS <wall time>
//   probe_helper [--user NAME] echo ADDRESS TTL MS    STATUS, ADDRESS, RTT, REPLYTTL, KIND
//   probe_helper flood ADDRESS MS                     raw echo requests with TTL 64 and 2
//                                                     in turn, every 5 ms for MS ms
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "echo/EchoEngine.h"
#include "trace/PingWithTTL.h"
#include "trace/TTLPingTread.h"
#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

bool DropTo(const char* user) {
    const passwd* entry = getpwnam(user);
    if (entry == nullptr)
        return false;
    return setgroups(0, nullptr) == 0 && setgid(entry->pw_gid) == 0 && setuid(entry->pw_uid) == 0 &&
           getuid() != 0;
}

int Kind(bool six) {
    win32::HANDLE handle = six ? win32::Icmp6CreateFile() : win32::IcmpCreateFile();
    if (handle == win32::INVALID_HANDLE_VALUE) {
        std::printf("KIND none %u\n", win32::GetLastError());
        return 0;
    }
    std::printf("KIND %s\n", win32::IcmpHandleKind(handle).c_str());
    win32::IcmpCloseHandle(handle);
    return 0;
}

int Ping(const std::string& host, int ttl) {
    TStringList lines;
    const int result = PingWithTTL(host, &lines, ttl);
    for (int i = 0; i < lines.Count(); ++i)
        std::printf("LINE %s\n", lines.Strings(i).c_str());
    std::printf("RESULT %d\n", result);
    return 0;
}

int Trace(const std::string& host) {
    const auto start = std::chrono::steady_clock::now();
    TTLPing ping(true);
    ping.Host = host;
    ping.TTL = 1;
    ping.Resume();
    ping.WaitFor();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("TTL %d\n", ping.TTL);
    for (int slot = 0; slot < TTLPing::HopSlots; ++slot)
        if (!ping.Hops[slot].empty())
            std::printf("SLOT %d %s\n", slot, ping.Hops[slot].c_str());
    std::printf("MS %lld\n", static_cast<long long>(ms));
    return 0;
}

int Echo(const char* address, int ttl, int timeout) {
    win32::HANDLE handle = win32::IcmpCreateFile();
    if (handle == win32::INVALID_HANDLE_VALUE) {
        std::printf("KIND none %u\n", win32::GetLastError());
        return 1;
    }
    win32::IP_OPTION_INFORMATION options{};
    options.Ttl = static_cast<win32::UCHAR>(ttl);
    win32::ICMP_ECHO_REPLY reply{};
    in_addr destination{};
    inet_pton(AF_INET, address, &destination);
    win32::IcmpSendEcho(handle, destination.s_addr, nullptr, 0, &options, &reply, sizeof reply,
                        static_cast<win32::DWORD>(timeout));
    in_addr from{};
    from.s_addr = reply.Address;
    std::printf("STATUS %u\nADDRESS %s\nRTT %u\nREPLYTTL %u\nKIND %s\n", reply.Status,
                inet_ntoa(from), reply.RoundTripTime, reply.Options.Ttl,
                win32::IcmpHandleKind(handle).c_str());
    win32::IcmpCloseHandle(handle);
    return 0;
}

// Someone else pinging on the same machine: echo requests with random identifiers and
// sequence numbers, answered by the destination (TTL 64) and by the second router (TTL 2).
int Flood(const char* address, int milliseconds) {
    const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0)
        return 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, address, &to.sin_addr);
    std::mt19937 random(std::random_device{}());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (int sent = 0; sent < 100000 && std::chrono::steady_clock::now() < end; ++sent) {
        const int ttl = sent % 2 == 0 ? 64 : 2;
        setsockopt(fd, SOL_IP, IP_TTL, &ttl, sizeof ttl);
        std::uint8_t packet[8] = {8, 0, 0, 0};
        const auto id = static_cast<std::uint16_t>(random());
        const auto seq = static_cast<std::uint16_t>(random());
        packet[4] = static_cast<std::uint8_t>(id >> 8);
        packet[5] = static_cast<std::uint8_t>(id);
        packet[6] = static_cast<std::uint8_t>(seq >> 8);
        packet[7] = static_cast<std::uint8_t>(seq);
        std::uint32_t sum = 0;
        for (int i = 0; i < 8; i += 2)
            sum += static_cast<std::uint32_t>(packet[i] << 8 | packet[i + 1]);
        sum = (sum & 0xffff) + (sum >> 16);
        sum = ~sum & 0xffff;
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum);
        sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--user") == 0) {
        if (!DropTo(argv[arg + 1])) {
            std::fprintf(stderr, "cannot become %s\n", argv[arg + 1]);
            return 2;
        }
        arg += 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mode = arg < argc ? argv[arg] : "";
    const int left = argc - arg - 1;
    if ((mode == "kind" || mode == "kind6") && left == 0)
        return Kind(mode == "kind6");
    if (mode == "ping" && left == 2)
        return Ping(argv[arg + 1], std::atoi(argv[arg + 2]));
    if (mode == "trace" && left == 1)
        return Trace(argv[arg + 1]);
    if (mode == "echo" && left == 3)
        return Echo(argv[arg + 1], std::atoi(argv[arg + 2]), std::atoi(argv[arg + 3]));
    if (mode == "flood" && left == 2)
        return Flood(argv[arg + 1], std::atoi(argv[arg + 2]));
    std::fprintf(stderr,
                 "usage: probe_helper [--user NAME] kind|kind6|ping|trace|echo|flood ...\n");
    return 2;
}
