#include "app/GraphicalSession.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler usualHandler = nullptr;

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

void Report(const std::string& problem) {
    std::fputs(NoGraphicalSessionText(problem).c_str(), stderr);
    std::fflush(stderr);
}

// The one fatal message while the application object is created is the toolkit's failure
// to open its platform.
void WatchStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (usualHandler)
            usualHandler(type, context, message);
        return;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string named;
    if (wayland && *wayland)
        named += std::string("WAYLAND_DISPLAY=") + wayland;
    if (display && *display)
        named += (named.empty() ? "" : ", ") + std::string("DISPLAY=") + display;
    Report(named.empty() ? "Die grafische Oberfläche konnte nicht geöffnet werden."
                         : "Die grafische Sitzung (" + named + ") ist nicht erreichbar.");
    std::_Exit(1);
}

} // namespace

std::string NoGraphicalSessionText(const std::string& problem) {
    return "Tracemap: " + problem +
           "\nTracemap braucht eine grafische Sitzung (X11 oder Wayland). Melden Sie sich an "
           "einer\nArbeitsfläche an und starten Sie Tracemap dort, oder verbinden Sie sich mit "
           "„ssh -X“,\ndamit das Fenster auf Ihrem Bildschirm erscheint.\n";
}

std::string MissingDisplay() {
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return {};
    return "Es ist keine grafische Sitzung gesetzt (weder DISPLAY noch WAYLAND_DISPLAY).";
}

void RequireGraphicalSession() {
    if (const std::string problem = MissingDisplay(); !problem.empty()) {
        Report(problem);
        std::exit(1);
    }
    usualHandler = qInstallMessageHandler(WatchStart);
}

void GraphicalSessionOpened() {
    qInstallMessageHandler(usualHandler);
}
