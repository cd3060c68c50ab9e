// Runs one whole route search through the main window (offscreen) and prints what the
// window shows at its end, one fact a line, for the namespace test:
//
//   window_search HOST      IP <text>, HOST <text>, STATUS <text>, ROWS <count>,
//                           ROW <r> <col 0>|<col 1>|<col 2>|<col 3>...
//   window_search --close-after MS HOST
//                           closes the window MS milliseconds after Start, then ends as
//                           the program does; prints CLOSED yes when the message loop is
//                           over and, once the application object and the window are gone,
//                           PROBE running|ended <TTL> for the probe thread at that moment
#include "app/Settings.h"
#include "app/Tracemap.h"
#include "trace/TTLPingTread.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

// Closes the window during the search and ends like the program's entry point: the
// application object goes, and nothing waits for the probe thread, which the window leaves
// running.
int CloseDuringSearch(std::unique_ptr<TApplication> application, int closeAfterMs) {
    TTLPing* probe = Tracemap->Ping;
    QTimer::singleShot(closeAfterMs, [] { Tracemap->Close(); });
    QApplication::exec();
    std::printf("CLOSED yes\n");
    application.reset();
    if (probe != nullptr) {
        const TTLPing::TSnapshot copy = probe->Snapshot();
        std::printf("PROBE %s %d\n", copy.Running ? "running" : "ended", copy.TTL);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool closing = argc == 4 && std::string(argv[1]) == "--close-after";
    if (argc != 2 && !closing) {
        std::fprintf(stderr, "usage: window_search [--close-after MS] HOST\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto application = std::make_unique<TApplication>(argc, argv);
    application->Initialize();
    application->SetTitle(ProgramTitle);
    application->InstallTranslation(InterfaceCatalog, InterfaceLanguage);
    Application->CreateForm(Tracemap);
    Tracemap->Show();
    Tracemap->IPV4->SetText(argv[argc - 1]);
    Tracemap->STARTB->Click();
    if (closing)
        return CloseDuringSearch(std::move(application), std::atoi(argv[2]));

    // The search has ended when Start is enabled again; a search of the test route takes
    // a few seconds, and nothing here waits longer than 90.
    bool ended = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (Tracemap->STARTB->Enabled()) {
            ended = true;
            QCoreApplication::quit();
        }
    });
    poll.start(50);
    QTimer::singleShot(90000, [] { QCoreApplication::quit(); });
    QApplication::exec();
    if (!ended) {
        std::fprintf(stderr, "the search did not end\n");
        return 1;
    }

    std::printf("IP %s\nHOST %s\nSTATUS %s\nROWS %d\n", Tracemap->IP->Caption().c_str(),
                Tracemap->HOST->Caption().c_str(), Tracemap->STATUS->Caption().c_str(),
                Tracemap->SG->RowCount());
    for (int row = 1; row < Tracemap->SG->RowCount(); ++row) {
        std::string cells;
        for (int col = 0; col < Tracemap->SG->ColCount(); ++col)
            cells += (col ? "|" : "") + Tracemap->SG->Cells(col, row);
        std::printf("ROW %d %s\n", row, cells.c_str());
    }
    return 0;
}
