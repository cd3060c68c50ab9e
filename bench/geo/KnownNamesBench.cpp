// Geolocation of a 30-hop route through the program's own NetGeo responder while the
// resolver never answers: with the reverse names that the route search found handed to the
// responder, as the program does, against names off (TRACEMAP_HOSTNAMES=off), in the same
// run.
//
//   geo_names_bench [RUNS] [--unknown]    as root
//
// The bench runs in network and mount namespaces of its own, where /etc/resolv.conf names
// 127.0.0.1 only, a UDP socket of the bench's there takes every query and answers none, and
// /etc/nsswitch.conf asks the hosts file (localhost alone) and then DNS: every reverse
// look-up that the responder made would wait out the resolver. Prints the table's time with
// the names and with names off (median of RUNS runs, 5 unless given, after a first run of
// each on a responder that has not answered before), their difference and ratio, how many
// rows each placed by a router's name, and the DNS queries that the silent server received.
// --unknown adds one run in which the program hands over no names, so that the responder
// looks up every hop: the wait that the handing over saves.
#include "app/NetGeoService.h"
#include "app/Tracemap.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The route: addresses as the search found them and their reverse names ("" where the
// search found none). Addresses only travel as text to the loopback responder.
const struct {
    const char* address;
    const char* name;
} Hops[] = {
    {"10.0.0.1", ""},
    {"192.0.2.1", "gw.example"},
    {"198.51.100.2", ""},
    {"80.156.86.78", ""},
    {"62.155.243.1", "f-ed12-i.f.de.net.dtag.de"},
    {"213.248.70.1", "ffm-bb1-link.ip.twelve99.net"},
    {"129.250.2.1", "ae-20.r22.dllstx14.us.bb.gin.ntt.net"},
    {"4.69.140.1", "ae-2-3602.ear4.Frankfurt1.Level3.net"},
    {"192.0.2.6", "be3187.ccr41.fra03.atlas.cogentco.com"},
    {"198.51.100.6", "100ge9-1.core1.fra1.he.net"},
    {"203.0.113.2", ""},
    {"8.8.8.8", ""},
    {"1.1.1.1", ""},
    {"9.9.9.9", ""},
    {"195.66.224.31", ""},
    {"151.101.1.69", ""},
    {"104.16.132.229", ""},
    {"13.107.21.200", ""},
    {"185.60.216.35", ""},
    {"77.88.55.66", ""},
    {"202.12.27.33", ""},
    {"200.160.0.8", ""},
    {"196.216.2.1", ""},
    {"193.0.14.129", ""},
    {"139.130.4.5", ""},
    {"133.242.0.3", ""},
    {"41.231.53.1", ""},
    {"0.0.0.0", ""},
    {"2001:db8:0:3::10", ""},
    {"130.149.7.201", ""},
};
constexpr int Rows = static_cast<int>(std::size(Hops));

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "geo_names_bench: %s\n", what.c_str());
    std::exit(1);
}

void FailErrno(const std::string& what) {
    Fail(what + ": " + std::strerror(errno));
}

// Puts the file with the given text over path, in this mount namespace only.
void Cover(const std::filesystem::path& folder, const char* path, const std::string& text) {
    const std::filesystem::path file = folder / std::filesystem::path(path).filename();
    std::ofstream(file) << text;
    if (mount(file.c_str(), path, nullptr, MS_BIND, nullptr) != 0)
        FailErrno(std::string("cannot cover ") + path);
}

void LoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        FailErrno("cannot read the loopback's flags");
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        FailErrno("cannot bring the loopback up");
    close(fd);
}

// The name server of the namespace: takes every query on 127.0.0.1:53 and answers none.
class SilentNameServer {
public:
    SilentNameServer() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address))
            FailErrno("cannot take 127.0.0.1:53");
        timeval timeout{0, 200'000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        reader_ = std::thread([this] {
            char query[512];
            while (!stop_)
                if (recv(fd_, query, sizeof query, 0) > 0)
                    ++queries_;
        });
    }
    ~SilentNameServer() {
        stop_ = true;
        reader_.join();
        close(fd_);
    }
    int Queries() const { return queries_; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::thread reader_;
};

// A network namespace with its loopback up, and a mount namespace in which the resolver
// asks only 127.0.0.1. Called before any thread starts, so that all share them.
void IsolateTheResolver() {
    if (geteuid() != 0)
        Fail("needs root, for namespaces of its own");
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        FailErrno("cannot make namespaces");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        FailErrno("cannot make the mounts private");
    char pattern[] = "/tmp/geo-names-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        FailErrno("cannot make a folder");
    const std::filesystem::path folder = pattern;
    Cover(folder, "/etc/resolv.conf", "nameserver 127.0.0.1\n");
    Cover(folder, "/etc/nsswitch.conf", "hosts: files dns\n");
    Cover(folder, "/etc/hosts", "127.0.0.1 localhost\n");
    // A name service cache daemon outside would answer from its own network.
    std::error_code error;
    if (std::filesystem::is_directory("/run/nscd", error)) {
        std::filesystem::create_directory(folder / "nscd");
        if (mount((folder / "nscd").c_str(), "/run/nscd", nullptr, MS_BIND, nullptr) != 0)
            FailErrno("cannot hide nscd");
    }
    LoopbackUp();
    // The files stay covered while the process lives; the folder goes now.
    std::filesystem::remove_all(folder, error);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void FillTable(TTracemap& form) {
    form.SG->SetRowCount(Rows + 1);
    for (int row = 1; row <= Rows; ++row) {
        form.SG->SetCells(TTracemap::ColNumber, row, std::to_string(row));
        form.SG->SetCells(TTracemap::ColAddress, row, Hops[row - 1].address);
        form.SG->SetCells(TTracemap::ColHost, row, Hops[row - 1].name);
        form.SG->SetCells(TTracemap::ColLatitude, row, "");
        form.SG->SetCells(TTracemap::ColLongitude, row, "");
    }
}

struct Run {
    double ms = 0;
    int byName = 0; // rows placed by a router's name
};

// One geolocation of the table through service (its names handed over when `hand`), from
// GETCORD to the last row's reply handled.
Run Sequence(TTracemap& form, NetGeoService& service, bool hand) {
    FillTable(form);
    form.NetGeoHost = service.Host();
    form.NetGeo = hand ? &service : nullptr;
    QEventLoop loop;
    const TProgressChangeEvent handler = form.CppWebBrowser1->OnProgressChange;
    form.CppWebBrowser1->OnProgressChange = [&](TObject* sender, int progress, int progressMax) {
        handler(sender, progress, progressMax);
        if (form.GeoRow >= form.SG->RowCount())
            loop.quit();
    };
    QTimer::singleShot(180'000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    form.GETCORD(nullptr);
    loop.exec();
    Run run{static_cast<double>(clock.nsecsElapsed()) / 1e6, 0};
    form.CppWebBrowser1->OnProgressChange = handler;
    if (form.GeoRow < form.SG->RowCount())
        Fail("the sequence did not end");
    for (const HopDetails& details : form.HopInfo)
        run.byName += details.LookupType == "hostname" ? 1 : 0;
    return run;
}

// The program's own responder, with names on or off as the environment says.
std::unique_ptr<NetGeoService> Responder(bool names) {
    if (names)
        unsetenv("TRACEMAP_HOSTNAMES");
    else
        setenv("TRACEMAP_HOSTNAMES", "off", 1);
    auto service = std::make_unique<NetGeoService>(std::cerr);
    unsetenv("TRACEMAP_HOSTNAMES");
    if (!service->Embedded())
        Fail("the responder did not start");
    return service;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool unknown = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unknown") == 0)
            unknown = true;
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    IsolateTheResolver();
    unsetenv("TRACEMAP_NETGEO_HOST");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const SilentNameServer nameServer;
    TApplication application(argc, argv);
    application.Initialize();
    Application->CreateForm(Tracemap);
    Tracemap->Show();

    // The window's own first sequence (its first connection, its first drawing) goes to a
    // responder of its own, so that each first run below is its responder's alone.
    Sequence(*Tracemap, *Responder(false), true);
    const auto withNames = Responder(true);
    const auto withoutNames = Responder(false);
    const Run firstWith = Sequence(*Tracemap, *withNames, true);
    const Run firstWithout = Sequence(*Tracemap, *withoutNames, true);
    std::vector<double> with;
    std::vector<double> without;
    for (int run = 0; run < runs; ++run) {
        with.push_back(Sequence(*Tracemap, *withNames, true).ms);
        without.push_back(Sequence(*Tracemap, *withoutNames, true).ms);
    }
    const int queriesWithNames = nameServer.Queries();
    const double withMs = Median(with);
    const double withoutMs = Median(without);
    std::printf("%d hops, resolver that never answers; median of %d runs after a first one\n", Rows,
                runs);
    std::printf("names on, the search's names handed over: %8.1f ms for the table (first run "
                "%.1f ms), %d placed by name\n",
                withMs, firstWith.ms, firstWith.byName);
    std::printf("names off (TRACEMAP_HOSTNAMES=off):        %8.1f ms for the table (first run "
                "%.1f ms), %d placed by name\n",
                withoutMs, firstWithout.ms, firstWithout.byName);
    std::printf("difference: %.1f ms (goal: under 1000 ms); ratio names on / off: %.2f\n",
                withMs - withoutMs, withMs / withoutMs);
    std::printf("DNS queries received by the silent name server: %d\n", queriesWithNames);
    if (unknown) {
        const auto fresh = Responder(true);
        const Run blind = Sequence(*Tracemap, *fresh, false);
        std::printf("names on, nothing handed over (one run): %.1f ms for the table, %d placed "
                    "by name; DNS queries since: %d\n",
                    blind.ms, blind.byName, nameServer.Queries() - queriesWithNames);
    }
    delete Tracemap;
    return 0;
}
