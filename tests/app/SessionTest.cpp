// The program and scripts/run.sh started with and without a graphical session, each as a
// process of its own: without one both say what is needed and end with status 1; under an
// X server (Xvfb) the window opens without a word on standard error.
#include "VirtualXServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

struct Outcome {
    bool exitedNormally = false;
    int status = -1;
    std::string errors;
};

// The environment of a session that has no display: the caller's, less every variable that
// names one, with a runtime directory of its own as a login gives.
QProcessEnvironment WithoutDisplay(const QTemporaryDir& runtime) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
        environment.remove(name);
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    return environment;
}

Outcome RunToEnd(const QString& program, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {});
    Outcome outcome;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return outcome;
    }
    outcome.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    outcome.status = process.exitCode();
    outcome.errors = process.readAllStandardError().toStdString();
    return outcome;
}

// A display number that no server of this machine has.
QString UnusedDisplay() {
    for (int n = 900 + getpid() % 50;; ++n)
        if (!QFile::exists("/tmp/.X11-unix/X" + QString::number(n)))
            return ":" + QString::number(n);
}

class Session : public testing::Test {
protected:
    Session() {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir runtime;
};

TEST_F(Session, WithoutADisplayTheProgramSaysWhatItNeedsAndEndsWithStatusOne) {
    struct Case {
        const char* name;
        QString display; // empty: none
    };
    for (const Case& c :
         {Case{"no display named", ""}, Case{"a display that is not there", UnusedDisplay()}}) {
        QProcessEnvironment environment = WithoutDisplay(runtime);
        if (!c.display.isEmpty())
            environment.insert("DISPLAY", c.display);
        const Outcome outcome = RunToEnd(TRACEMAP_PROGRAM, environment);
        EXPECT_TRUE(outcome.exitedNormally) << c.name; // no abort, no core dump
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_NE(outcome.errors.find("grafische Sitzung (X11 oder Wayland)"), std::string::npos)
            << c.name << ": " << outcome.errors;
        EXPECT_NE(outcome.errors.find("„ssh -X“"), std::string::npos) << c.name;
        EXPECT_EQ(outcome.errors.find("Reinstalling"), std::string::npos) << c.name;
    }
}

TEST_F(Session, WithoutADisplayRunShSaysWhatItNeedsBeforeBuildingAnything) {
    const Outcome outcome = RunToEnd(RUN_SCRIPT, WithoutDisplay(runtime));
    EXPECT_TRUE(outcome.exitedNormally);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.errors.find("needs a graphical session (X11 or Wayland)"), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find("\"ssh -X\""), std::string::npos);
}

// The visible windows whose caption matches the pattern, as the X server knows them.
int VisibleWindows(const QProcessEnvironment& environment, const QString& pattern) {
    QProcess search;
    search.setProcessEnvironment(environment);
    search.start("xdotool", {"search", "--onlyvisible", "--name", pattern});
    search.waitForFinished(5000);
    const QString found = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
    return search.exitCode() != 0 || found.isEmpty() ? 0 : int(found.split('\n').size());
}

// The program under a virtual X server of its own, with the environment that a test gives.
class SessionUnderX : public Session {
protected:
    void SetUp() override {
        if (!VirtualXServer::AvailableWithXdotool())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup.sh installs them)";
        server = std::make_unique<VirtualXServer>();
        ASSERT_FALSE(server->Display().isEmpty()) << "Xvfb did not start";
        environment = WithoutDisplay(runtime);
        environment.insert("DISPLAY", server->Display());
    }
    void Start() {
        program.setProcessEnvironment(environment);
        program.start(TRACEMAP_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // Waits (15 s at most) until some visible window's caption matches; how many do then.
    int WaitForWindows(const QString& pattern) {
        int shown = 0;
        for (int i = 0; i < 150 && shown == 0 && program.state() == QProcess::Running; ++i) {
            shown = VisibleWindows(environment, pattern);
            if (shown == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return shown;
    }
    // Ends the program; what it wrote on standard error.
    std::string Stop() {
        program.terminate();
        program.waitForFinished(10000);
        return program.readAllStandardError().toStdString();
    }

    std::unique_ptr<VirtualXServer> server;
    QProcessEnvironment environment;
    QProcess program;
};

TEST_F(SessionUnderX, TheWindowOpensWithoutAWordOnStandardError) {
    environment.insert("TRACEMAP_NETGEO_HOST", "127.0.0.1:9"); // not asked before a search
    Start();
    // The window is there once the server knows it by its caption.
    EXPECT_GE(WaitForWindows("Tracemap"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its first paints
    EXPECT_EQ(Stop(), "");
}

// Started from the desktop without its database, the program would locate nothing and
// say it only on standard error: the user is told once, in a box over the window.
TEST_F(SessionUnderX, WithoutADatabaseTheUserIsToldOnceOverTheWindow) {
    environment.remove("TRACEMAP_NETGEO_HOST");
    environment.insert("TRACEMAP_GEODB", runtime.path() + "/fehlt.mmdb");
    environment.insert("TRACEMAP_HOSTNAMES", "off");
    Start();
    // The message box's caption is the program's title alone; the window's says more.
    EXPECT_EQ(WaitForWindows("^Tracemap$"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(VisibleWindows(environment, "^Tracemap$"), 1) << "told once";
    const std::string errors = Stop();
    EXPECT_NE(errors.find("fehlt.mmdb"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Abhilfe: "), std::string::npos) << errors;
}

} // namespace
