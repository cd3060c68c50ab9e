// The window under a Wayland compositor: a weston of its own (on a virtual X server), the toolkit
// on its native Wayland platform. The window opens at its fixed size without a word on standard
// error, the host field takes input, and a search on the scripted route fills the table
// and draws the route, located by a scripted NetGeo server on loopback.
#include "LoopbackHttpServer.h"
#include "PumpUntil.h"
#include "ScriptedRoute.h"
#include "VirtualXServer.h"

#include "app/Tracemap.h"
#include "trace/TTLPingTread.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using win32::testing::ExampleRoute;
using win32::testing::ScriptedPlatform;

constexpr QRgb red = 0xFFFF0000;

// Keys as the window receives them from the platform, one press a character. (The test
// library's key clicks flush the platform's event queue, which waits forever under Wayland.)
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

void PressEnter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(widget, &press);
}

// Standard error of this process goes to a file until the text is taken.
class CapturedStandardError {
public:
    CapturedStandardError() : file_(dir_.filePath("stderr")) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(file_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    std::string Take() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        QFile in(file_);
        in.open(QIODevice::ReadOnly);
        return in.readAll().toStdString();
    }

private:
    QTemporaryDir dir_;
    QString file_;
    int saved_ = -1;
};

class Wayland : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable("weston").isEmpty() ||
            QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            skipReason = "weston and Xvfb are needed (scripts/setup.sh installs them)";
            return;
        }
        // Weston runs as a window of a virtual X server: that gives it a seat with a
        // keyboard, which the toolkit's Wayland input needs (its headless back end has none).
        xServer = new VirtualXServer("1280x1024x24");
        if (xServer->Display().isEmpty()) {
            skipReason = "Xvfb did not start";
            return;
        }
        runtimeDir = new QTemporaryDir;
        QFile::setPermissions(runtimeDir->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtimeDir->path().toLocal8Bit().constData(), 1);
        const QString socket = "tracemap-test-" + QString::number(getpid());
        compositor = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", xServer->Display());
        compositor->setProcessEnvironment(environment);
        compositor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The compositor ends with the test, however the test ends.
        compositor->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        compositor->start("weston",
                          {"--backend=x11-backend.so", "--use-pixman", "--socket=" + socket,
                           "--width=1024", "--height=768", "--idle-time=0", "--no-config"});
        const QString socketPath = QDir(runtimeDir->path()).filePath(socket);
        if (!PumpUntil([&] { return QFile::exists(socketPath); }, std::chrono::seconds(15))) {
            skipReason = "weston did not start";
            return;
        }
        setenv("WAYLAND_DISPLAY", socket.toLocal8Bit().constData(), 1);
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        unsetenv("DISPLAY");

        CapturedStandardError errors;
        static int argc = 1;
        static char name[] = "app_wayland_tests";
        static char* argv[] = {name, nullptr};
        application = new TApplication(argc, argv);
        application->Initialize();
        platform = new ScriptedPlatform;
        win32::testing::AddExampleNames(platform->resolver);
        platform->engine.SetResponder(ExampleRoute());
        Application->CreateForm(form);
        form->Show();
        exposed = QTest::qWaitForWindowExposed(form->Widget()->windowHandle(), 10000);
        PumpFor(200);
        startErrors = errors.Take();
    }
    static void TearDownTestSuite() {
        if (form) {
            delete form->Ping;
            form->Ping = nullptr;
        }
        delete form;
        delete platform;
        delete application;
        if (compositor) {
            compositor->terminate();
            compositor->waitForFinished(5000);
        }
        delete compositor;
        delete runtimeDir;
        delete xServer;
    }

    void SetUp() override {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        ASSERT_TRUE(exposed) << "the window was not shown";
    }

    static inline std::string skipReason;
    static inline QTemporaryDir* runtimeDir = nullptr;
    static inline VirtualXServer* xServer = nullptr;
    static inline QProcess* compositor = nullptr;
    static inline TApplication* application = nullptr;
    static inline ScriptedPlatform* platform = nullptr;
    static inline TTracemap* form = nullptr;
    static inline bool exposed = false;
    static inline std::string startErrors;
};

TEST_F(Wayland, WindowOpensAtItsFixedSizeWithoutAWordOnStandardError) {
    EXPECT_EQ(QGuiApplication::platformName(), "wayland");
    EXPECT_EQ(startErrors, "");
    QWidget* window = form->Widget();
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_EQ(window->windowHandle()->size(), window->minimumSize());
}

TEST_F(Wayland, HostFieldTakesInput) {
    form->IPV4->SetText("");
    Type(form->IPV4->Widget(), "ziel.example");
    EXPECT_EQ(form->IPV4->Text(), "ziel.example");
}

// The silent second hop gets no position: the route runs from row 3 to row 4.
TEST_F(Wayland, SearchFillsTheTableAndTheMapShowsTheRoute) {
    const std::map<std::string, std::string> positions = {
        {"192.0.2.1", "LAT: 48.15\r\nLONG: 11.58"},
        {"198.51.100.1", "LAT: 52.5\r\nLONG: 13.4"},
        {"203.0.113.9", "LAT: -33.87\r\nLONG: 151.21"}};
    LoopbackHttpServer netGeo(
        [&](const LoopbackHttpServer::Exchange& client, const std::string& target) {
            const std::string address = target.substr(target.rfind('=') + 1);
            const auto found = positions.find(address);
            client.Reply("TARGET: " + address + "\r\n" +
                         (found == positions.end() ? "STATUS: Unknown\r\n"
                                                   : found->second + "\r\nSTATUS: OK\r\n"));
        });
    form->NetGeoHost = "127.0.0.1:" + std::to_string(netGeo.Port());
    form->IPV4->SetText("");
    Type(form->IPV4->Widget(), "ziel.example");
    PressEnter(form->IPV4->Widget());
    ASSERT_TRUE(PumpUntil([&] { return form->GeoRow == 5 && form->STARTB->Enabled(); },
                          std::chrono::seconds(30)))
        << "GeoRow " << form->GeoRow;
    EXPECT_EQ(form->SG->Cells(1, 1), "192.0.2.1");
    EXPECT_EQ(form->SG->Cells(1, 3), "198.51.100.1");
    EXPECT_EQ(form->SG->Cells(1, 4), "203.0.113.9");
    EXPECT_EQ(form->SG->Cells(4, 4), "-33.87");

    const QImage map =
        form->WPANEL->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(map.size(), QSize(620, 310));
    EXPECT_EQ(map.pixel(333, 64), red);  // Berlin, row 3
    EXPECT_EQ(map.pixel(570, 213), red); // Sydney, row 4
    EXPECT_EQ(map.pixel(451, 138), red); // half-way between them
    EXPECT_NE(map.pixel(329, 72), red);  // row 1, never drawn
    EXPECT_NE(map.pixel(1, 1), red);     // no line from the corner
}

} // namespace
