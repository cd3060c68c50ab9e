// Runs one whole route search through the main window (offscreen) and prints what the
// window shows at its end, one fact a line, for the namespace test:
//
//   window_search HOST      IP <text>, HOST <text>, STATUS <text>, ROWS <count>,
//                           ROW <r> <col 0>|<col 1>|<col 2>|<col 3>
//   window_search --close-after MS HOST
//                           closes the window MS milliseconds after Start, then ends as
//                           the program does; prints CLOSED yes when the message loop is
//                           over and, once the application object and the window are gone,
//                           right before the program's exit, PROBE echo <TTL> while an echo
//                           request of the search still waits for its answer (else PROBE
//                           idle)
//   window_search --stop-after MS HOST
//                           clicks Stop MS milliseconds after Start and prints STOP echo
//                           <TTL> for the echo request waiting at that moment; then TICKS
//                           <count> of poll ticks until Start is enabled again and STARTABLE
//                           waiting|done for that echo at that moment; then presses Enter
//                           in the host field and prints RESTARTED waiting|done for that
//                           echo once the new search has begun; then the new search's end
//                           as without options
//   window_search --keep FOLDER HOST
//                           after the search and its geolocation, copies the hop table
//                           (COPY <line> per line of the clipboard) and saves the route as
//                           FOLDER/route.json and FOLDER/route.csv; then a second window
//                           opens route.json and prints KEPT <row> <col 0>|...|<col 5> per
//                           row, KEPT_STATUS <text>, and SAME yes|no for whether both windows
//                           show the same cells and labels; then the search's end as without
//                           options
//
// The echoes go through the real socket engine; a counting engine in front of it tells
// which echo requests wait for their answer.
#include "app/Settings.h"
#include "app/Tracemap.h"
#include "echo/EchoEngine.h"
#include "win32/Platform.h"

#include "PumpUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The echo requests that wait for their answer, each by a serial number, with its TTL.
class WaitingEchoes {
public:
    int Begin(int ttl) {
        std::lock_guard lock(mutex_);
        waiting_[++serial_] = ttl;
        return serial_;
    }
    void End(int serial) {
        std::lock_guard lock(mutex_);
        waiting_.erase(serial);
    }
    std::map<int, int> Now() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    int serial_ = 0;
    std::map<int, int> waiting_;
};

class CountingChannel : public win32::EchoChannel {
public:
    CountingChannel(std::unique_ptr<win32::EchoChannel> inner, WaitingEchoes& waiting)
        : inner_(std::move(inner)), waiting_(waiting) {}
    win32::EchoAnswer Echo(const win32::EchoRequest& request) override {
        const int serial = waiting_.Begin(request.ttl);
        win32::EchoAnswer answer = inner_->Echo(request);
        waiting_.End(serial);
        return answer;
    }
    std::string Kind() const override { return inner_->Kind(); }

private:
    std::unique_ptr<win32::EchoChannel> inner_;
    WaitingEchoes& waiting_;
};

class CountingEngine : public win32::EchoEngine {
public:
    std::unique_ptr<win32::EchoChannel> Open(win32::DWORD& error) override {
        return Counted(win32::SocketEchoEngine().Open(error));
    }
    std::unique_ptr<win32::EchoChannel> Open6(win32::DWORD& error) override {
        return Counted(win32::SocketEchoEngine().Open6(error));
    }

    WaitingEchoes waiting;

private:
    std::unique_ptr<win32::EchoChannel> Counted(std::unique_ptr<win32::EchoChannel> inner) {
        if (!inner)
            return nullptr;
        return std::make_unique<CountingChannel>(std::move(inner), waiting);
    }
};

// The counting engine in place of the system's, never destroyed, like the system's parts:
// a probe thread may use it while the program exits.
struct CountingPlatform {
    CountingEngine engine;
    win32::ScopedPlatform installed{WithEngine(engine)};

    static win32::Platform WithEngine(CountingEngine& engine) {
        win32::Platform parts = win32::CurrentPlatform();
        parts.echo = &engine;
        return parts;
    }
};

CountingEngine& Echoes() {
    static auto* platform = new CountingPlatform;
    return platform->engine;
}

// Closes the window during the search and ends like the program's entry point: the
// application object goes, and nothing waits for the probe thread.
int CloseDuringSearch(std::unique_ptr<TApplication> application, int closeAfterMs) {
    QTimer::singleShot(closeAfterMs, [] { Tracemap->Close(); });
    QApplication::exec();
    std::printf("CLOSED yes\n");
    application.reset();
    const std::map<int, int> waiting = Echoes().waiting.Now();
    if (waiting.empty())
        std::printf("PROBE idle\n");
    for (const auto& [serial, ttl] : waiting)
        std::printf("PROBE echo %d\n", ttl);
    std::fflush(stdout);
    return 0; // the program's exit, with the probe thread still inside its echo
}

// Runs the event loop until Start is enabled again (90 s at most); false when it is not.
bool WaitForTheEnd() {
    return PumpUntil([] { return Tracemap->STARTB->Enabled(); }, std::chrono::seconds(90));
}

// Stop while an echo waits, then Enter in the host field as soon as Start is enabled again.
bool StopAndStartAgain(int stopAfterMs) {
    int stopped = 0; // the serial of the echo that waited at Stop
    int ticks = -1;  // poll ticks since Stop
    const TNotifyEvent tick = Tracemap->Timer1->OnTimer;
    Tracemap->Timer1->OnTimer = [&ticks, tick](TObject* sender) {
        if (ticks >= 0)
            ++ticks;
        tick(sender);
    };
    const auto stoppedEcho = [&stopped] {
        return Echoes().waiting.Now().count(stopped) == 1 ? "waiting" : "done";
    };

    QTimer::singleShot(stopAfterMs, [&] {
        for (const auto& [serial, ttl] : Echoes().waiting.Now()) {
            stopped = serial;
            std::printf("STOP echo %d\n", ttl);
        }
        ticks = 0;
        Tracemap->STOPB->Click();
    });
    enum { Stopping, Restarting, Searching } phase = Stopping;
    bool ended = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool startable = Tracemap->STARTB->Enabled();
        if (phase == Stopping && ticks >= 0 && startable) {
            std::printf("TICKS %d\nSTARTABLE %s\n", ticks, stoppedEcho());
            QApplication::postEvent(
                Tracemap->IPV4->Widget(),
                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
            phase = Restarting;
        } else if (phase == Restarting && !startable) {
            std::printf("RESTARTED %s\n", stoppedEcho());
            phase = Searching;
        } else if (phase == Searching && startable) {
            ended = true;
            QCoreApplication::quit();
        }
    });
    poll.start(10);
    QTimer::singleShot(90000, [] { QCoreApplication::quit(); });
    QApplication::exec();
    Tracemap->Timer1->OnTimer = tick;
    return ended;
}

// Every cell of the table and the labels, one text each.
std::vector<std::string> Shown(TTracemap* form) {
    std::vector<std::string> shown = {form->IPV4->Text(), form->IP->Caption(),
                                      form->HOST->Caption()};
    for (int row = 0; row < form->SG->RowCount(); ++row)
        for (int col = 0; col < 6; ++col)
            shown.push_back(form->SG->Cells(col, row));
    return shown;
}

// Copies, saves and opens the route in a second window, as a user would keep it.
bool KeepTheRoute(const std::string& folder) {
    if (!PumpUntil(
            [] {
                return Tracemap->GeoRow >= Tracemap->SG->RowCount() &&
                       !Tracemap->CppWebBrowser1->Busy();
            },
            std::chrono::seconds(60)))
        return false;
    Tracemap->CopyRoute();
    for (const QString& line : QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts))
        std::printf("COPY %s\n", line.toUtf8().constData());
    try {
        Tracemap->SaveRouteAs(folder + "/route.json");
        Tracemap->SaveRouteAs(folder + "/route.csv");
        TTracemap* second = nullptr;
        Application->CreateForm(second);
        second->Show();
        second->OpenRouteFile(folder + "/route.json");
        for (int row = 1; row < second->SG->RowCount(); ++row) {
            std::string cells;
            for (int col = 0; col < 6; ++col)
                cells += (col ? "|" : "") + second->SG->Cells(col, row);
            std::printf("KEPT %d %s\n", row, cells.c_str());
        }
        std::printf("KEPT_STATUS %s\n", second->STATUS->Caption().c_str());
        std::printf("SAME %s\n", Shown(second) == Shown(Tracemap) ? "yes" : "no");
        delete second;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string option = argc == 4 ? argv[1] : "";
    const bool closing = option == "--close-after";
    const bool stopping = option == "--stop-after";
    const bool keeping = option == "--keep";
    if (argc != 2 && !closing && !stopping && !keeping) {
        std::fprintf(stderr, "usage: window_search [--close-after MS | --stop-after MS | "
                             "--keep FOLDER] HOST\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Echoes();
    auto application = std::make_unique<TApplication>(argc, argv);
    application->Initialize();
    application->SetTitle(ProgramTitle);
    application->InstallTranslation(InterfaceCatalog, InterfaceLanguage);
    Application->CreateForm(Tracemap);
    // The status as the tick that ends a search leaves it: the geolocation that starts there
    // may repaint the map, whose drawing passes set the status again.
    static std::string statusAtEnd;
    Tracemap->Timer1->OnTimer = [tick = Tracemap->Timer1->OnTimer](TObject* sender) {
        tick(sender);
        if (!Tracemap->Timer1->Enabled())
            statusAtEnd = Tracemap->STATUS->Caption();
    };
    Tracemap->Show();
    Tracemap->IPV4->SetText(argv[argc - 1]);
    Tracemap->STARTB->Click();
    if (closing)
        return CloseDuringSearch(std::move(application), std::atoi(argv[2]));

    // A search of the test route takes a few seconds; nothing here waits longer than 90.
    if (!(stopping ? StopAndStartAgain(std::atoi(argv[2])) : WaitForTheEnd())) {
        std::fprintf(stderr, "the search did not end\n");
        return 1;
    }
    if (keeping && !KeepTheRoute(argv[2])) {
        std::fprintf(stderr, "the route was not kept\n");
        return 1;
    }
    std::printf("IP %s\nHOST %s\nSTATUS %s\nROWS %d\n", Tracemap->IP->Caption().c_str(),
                Tracemap->HOST->Caption().c_str(), statusAtEnd.c_str(), Tracemap->SG->RowCount());
    for (int row = 1; row < Tracemap->SG->RowCount(); ++row) {
        std::string cells;
        // The hop columns; the geolocation that follows the search fills the others.
        for (int col = 0; col < 4; ++col)
            cells += (col ? "|" : "") + Tracemap->SG->Cells(col, row);
        std::printf("ROW %d %s\n", row, cells.c_str());
    }
    return 0;
}
