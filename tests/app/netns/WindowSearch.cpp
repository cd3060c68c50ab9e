// Runs one whole route search through the main window (offscreen) and prints what the
// window shows at its end, one fact a line, for the namespace test:
//
//   window_search HOST      IP <text>, HOST <text>, STATUS <text>, ROWS <count>,
//                           ROW <r> <col 0>|<col 1>|<col 2>|<col 3>...
#include "app/Tracemap.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_search HOST\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication application(argc, argv);
    application.Initialize();
    Application->CreateForm(Tracemap);
    Tracemap->Show();
    Tracemap->IPV4->SetText(argv[1]);
    Tracemap->STARTB->Click();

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
