// Runs one whole route search through the main window (offscreen) with positions from a
// netgeod that it starts beside itself, and prints what the window shows once the
// geolocation sequence is over, one fact a line, for the namespace test:
//
//   window_geolocate NETGEOD DB OVERRIDES HOST [--screenshot FILE] [--origin LAT,LON] [X,Y ...]
//
// The route's start is the one given, or none (the machine's time zone is not read, so that
// the check of the hops against their round trips is the same on every machine).
//   ROW <r> <col 0>|…|<col 5>    every data row
//   HINT <r> <line> / <line> …   the row's tooltip, its lines joined by " / "
//   PIXEL <x> <y> <RRGGBB>       the map's colour at each given point of the map panel
//
// netgeod listens on 127.0.0.1:8053 of the namespace the program runs in.
#include "app/Tracemap.h"

#include "ChildProcess.h"
#include "LoopbackClient.h"
#include "PumpUntil.h"

#include <QImage>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int NetgeoPort = 8053;

bool Listening(int port) {
    try {
        const loopback::TestConnection connection(static_cast<std::uint16_t>(port));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// netgeod ends with this program, however it ends: a netgeod left running would hold the
// test's output pipe open.
ChildProcess::Setup EndsWithThisProgram() {
    ChildProcess::Setup setup;
    setup.diesWithTest = true;
    return setup;
}

// Waits (30 s at most) until the started netgeod takes connections; false when it could not
// start, or ended at once.
bool Serving(ChildProcess& netgeod) {
    for (int i = 0; i < 600 && !Listening(NetgeoPort); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return netgeod.Running();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: window_geolocate NETGEOD DB OVERRIDES HOST [--screenshot "
                             "FILE] [X,Y ...]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ChildProcess netgeod({argv[1], "--listen", "127.0.0.1:" + std::to_string(NetgeoPort), "--db",
                          argv[2], "--overrides", argv[3]},
                         EndsWithThisProgram());
    if (!Serving(netgeod)) {
        std::fprintf(stderr, "netgeod did not start\n");
        return 1;
    }
    TApplication application(argc, argv);
    application.Initialize();
    Application->CreateForm(Tracemap);
    Tracemap->NetGeoHost = "127.0.0.1:" + std::to_string(NetgeoPort);
    Tracemap->TimeZone.clear();
    for (int i = 5; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--origin")
            Tracemap->OriginSetting = argv[i + 1];
    Tracemap->Show();
    Tracemap->IPV4->SetText(argv[4]);
    Tracemap->STARTB->Click();

    // A search of the test route takes a few seconds and its geolocation less than one.
    const bool over = PumpUntil(
        [] {
            return Tracemap->STARTB->Enabled() && Tracemap->GeoRow >= Tracemap->SG->RowCount() &&
                   !Tracemap->CppWebBrowser1->Busy();
        },
        std::chrono::seconds(90));
    netgeod.Signal(SIGTERM);
    netgeod.End(std::chrono::seconds(30));
    if (!over) {
        std::fprintf(stderr, "the search or its geolocation did not end\n");
        return 1;
    }

    for (int row = 1; row < Tracemap->SG->RowCount(); ++row) {
        std::string cells;
        for (int col = 0; col < Tracemap->SG->ColCount(); ++col)
            cells += (col ? "|" : "") + Tracemap->SG->Cells(col, row);
        std::printf("ROW %d %s\n", row, cells.c_str());
    }
    for (int row = 1; row < Tracemap->SG->RowCount(); ++row) {
        std::string hint;
        for (const char c : Tracemap->HopHint(row))
            hint += c == '\n' ? std::string(" / ") : std::string(1, c);
        std::printf("HINT %d %s\n", row, hint.c_str());
    }
    const QImage window = Tracemap->Widget()->grab().toImage();
    const QPoint panel = Tracemap->WPANEL->Widget()->pos();
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            window.save(argv[++i]);
            continue;
        }
        if (arg == "--origin") {
            ++i;
            continue;
        }
        int x = 0;
        int y = 0;
        if (std::sscanf(arg.c_str(), "%d,%d", &x, &y) != 2)
            continue;
        const QRgb pixel = window.pixel(panel.x() + x, panel.y() + y);
        std::printf("PIXEL %d %d %02x%02x%02x\n", x, y, qRed(pixel), qGreen(pixel), qBlue(pixel));
    }
    delete Tracemap;
    return 0;
}
