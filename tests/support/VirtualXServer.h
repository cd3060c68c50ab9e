// A virtual X server (Xvfb) of a test's own, on a display it picks itself, ended with the
// object, and also when the test process dies.
#pragma once

#include <QProcess>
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

    // Its display (":N"); empty when it did not start.
    const QString& Display() const { return display_; }

    // The toolkit of this process shows its windows there (set before the application
    // object is made).
    void UseInThisProcess() const {
        setenv("DISPLAY", display_.toLocal8Bit().constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

private:
    QProcess server_;
    QString display_;
};
