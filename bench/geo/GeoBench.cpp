// Geolocation of a 30-row hop table through the program's own NetGeo responder, against
// curl fetching the same 30 replies in one process (keep-alive, as the browser does).
//
//   geo_bench [RUNS]    prints per-row milliseconds of both, their ratio and the whole
//                       table's time (medians of RUNS runs, 15 unless given)
//
// The responder places the backbone routers among the addresses by their names (from a
// table of its own, cached after the warm-up). The program's time runs from GETCORD to the end of
// the last row's reply handling (capture, reading, map drawing); curl's is the sum of its
// transfers' own times, so neither counts a process start.
#include "app/Tracemap.h"
#include "netgeo/Service.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Addresses only travel as text to the loopback responder; nothing is sent to them.
const char* const Addresses[] = {
    "192.0.2.1",      "192.0.2.6",     "198.51.100.2",
    "198.51.100.6",   "203.0.113.2",   "8.8.8.8",
    "1.1.1.1",        "9.9.9.9",       "80.156.86.78",
    "62.155.243.1",   "213.248.70.1",  "195.66.224.31",
    "129.250.2.1",    "4.69.140.1",    "151.101.1.69",
    "104.16.132.229", "13.107.21.200", "185.60.216.35",
    "77.88.55.66",    "202.12.27.33",  "200.160.0.8",
    "196.216.2.1",    "193.0.14.129",  "139.130.4.5",
    "133.242.0.3",    "41.231.53.1",   "",
    "0.0.0.0",        "10.0.0.1",      "130.149.7.201",
};
constexpr int Rows = static_cast<int>(std::size(Addresses));

// The responder's reverse names, from a table instead of DNS (no query leaves the machine):
// backbone routers named as their operators name them, which the responder places by name,
// and no name for the rest. The warm-up run fills the responder's cache.
class TableResolver : public netgeo::NameResolver {
public:
    std::optional<std::string> reverseName(const std::string& address) override {
        static const std::map<std::string, std::string> names = {
            {"62.155.243.1", "f-ed12-i.f.de.net.dtag.de"},
            {"213.248.70.1", "ffm-bb1-link.ip.twelve99.net"},
            {"129.250.2.1", "ae-20.r22.dllstx14.us.bb.gin.ntt.net"},
            {"4.69.140.1", "ae-2-3602.ear4.Frankfurt1.Level3.net"},
            {"192.0.2.6", "be3187.ccr41.fra03.atlas.cogentco.com"},
            {"198.51.100.6", "100ge9-1.core1.fra1.he.net"},
        };
        const auto found = names.find(address);
        if (found == names.end())
            return std::nullopt;
        return found->second;
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One sequence over the table; milliseconds from GETCORD to its last row. The event loop
// sleeps between events, as the program's does.
double Sequence(TTracemap& form) {
    for (int row = 1; row <= Rows; ++row) {
        form.SG->SetCells(TTracemap::ColLatitude, row, "");
        form.SG->SetCells(TTracemap::ColLongitude, row, "");
    }
    QEventLoop loop;
    const TProgressChangeEvent handler = form.CppWebBrowser1->OnProgressChange;
    form.CppWebBrowser1->OnProgressChange = [&](TObject* sender, int progress, int progressMax) {
        handler(sender, progress, progressMax);
        if (form.GeoRow >= form.SG->RowCount())
            loop.quit();
    };
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    form.GETCORD(nullptr);
    loop.exec();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    form.CppWebBrowser1->OnProgressChange = handler;
    if (form.GeoRow < form.SG->RowCount()) {
        std::fprintf(stderr, "the sequence did not end\n");
        std::exit(1);
    }
    return ms;
}

// The same requests through one curl process; the sum of its transfer times in ms.
double Curl(const std::string& host) {
    QStringList arguments{"-s", "-w", "%{time_total}\\n"};
    for (const char* address : Addresses)
        arguments << "-o"
                  << "/dev/null"
                  << QString::fromStdString("http://" + host +
                                            "/perl/netgeo.cgi?method=getLatLong&target=" + address);
    QProcess curl;
    curl.start("curl", arguments);
    if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    std::istringstream times(curl.readAllStandardOutput().toStdString());
    double seconds = 0;
    int transfers = 0;
    for (double t; times >> t; ++transfers)
        seconds += t;
    if (transfers != Rows) {
        std::fprintf(stderr, "curl made %d transfers\n", transfers);
        std::exit(1);
    }
    return seconds * 1000;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    application.Initialize();
    netgeo::ServiceOptions options;
    options.resolver = std::make_shared<TableResolver>();
    netgeo::Service responder(options);
    const std::string host = "127.0.0.1:" + std::to_string(responder.port());
    if (!responder.databaseProblem().empty())
        std::fprintf(stderr, "%s\n", responder.databaseProblem().c_str());

    Application->CreateForm(Tracemap);
    Tracemap->NetGeoHost = host;
    Tracemap->Show();
    Tracemap->SG->SetRowCount(Rows + 1);
    for (int row = 1; row <= Rows; ++row)
        Tracemap->SG->SetCells(TTracemap::ColAddress, row, Addresses[row - 1]);

    Sequence(*Tracemap); // warm-up: connection, caches
    Curl(host);
    std::vector<double> program;
    std::vector<double> curl;
    for (int run = 0; run < runs; ++run) {
        program.push_back(Sequence(*Tracemap));
        curl.push_back(Curl(host));
    }
    const double programMs = Median(program);
    const double curlMs = Median(curl);
    std::printf("%d rows, median of %d runs\n", Rows, runs);
    std::printf("program: %.3f ms per row, %.1f ms for the table\n", programMs / Rows, programMs);
    std::printf("curl:    %.3f ms per row, %.1f ms for the table\n", curlMs / Rows, curlMs);
    std::printf("ratio program/curl per row: %.2f (goal: at most 3)\n", programMs / curlMs);
    std::printf("whole table under 150 ms: %s\n", programMs < 150 ? "yes" : "no");
    delete Tracemap;
    return 0;
}
