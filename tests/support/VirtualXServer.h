// A virtual X server (Xvfb) of a test's own, on a display it picks itself, ended with the
// object, and also when the test process dies.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>

class VirtualXServer {
public:
    // The screen's width, height and depth, as Xvfb takes them.
    explicit VirtualXServer(const QString& screen = "1024x768x24") {
        server_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        if (server_.waitForReadyRead(10000))
            display_ = ":" + QString::fromLatin1(server_.readAllStandardOutput().trimmed());
    }
    ~VirtualXServer() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;

    // Xvfb is installed, and xdotool, which drives the server as a person would.
    static bool AvailableWithXdotool() {
        return !QStandardPaths::findExecutable("Xvfb").isEmpty() &&
               !QStandardPaths::findExecutable("xdotool").isEmpty();
    }

    // A server whose display the toolkit of this process uses from now on (before the
    // application object is made), for a test that drives it with xdotool; null when the
    // two are missing or the server did not start. The caller deletes it.
    static VirtualXServer* ShownInThisProcess() {
        if (!AvailableWithXdotool())
            return nullptr;
        auto* server = new VirtualXServer;
        if (server->Display().isEmpty()) {
            delete server;
            return nullptr;
        }
        setenv("DISPLAY", server->Display().toLocal8Bit().constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return server;
    }

    // Its display (":N"); empty when it did not start.
    const QString& Display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};
