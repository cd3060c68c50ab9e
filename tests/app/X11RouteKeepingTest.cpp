// Keeping a route under a real X server (Xvfb): the program started with a saved route on
// its command line draws it as a window of the test does, a bad file is reported over the
// window, and the save dialog is driven through the server as a person would (xdotool).
#include "PumpUntil.h"
#include "SavedRouteExample.h"
#include "X11Application.h"

#include "app/Settings.h"
#include "app/Tracemap.h"

#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

bool XDoTool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments) == 0;
}

// The windows whose name matches, as xdotool finds them.
QStringList XWindows(const QString& name) {
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", name});
    search.waitForFinished(5000);
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The window's top-left corner on the screen; without a window manager it has no frame.
QPoint XWindowPosition(const QString& window) {
    QProcess geometry;
    geometry.start("xdotool", {"getwindowgeometry", "--shell", window});
    geometry.waitForFinished(5000);
    QPoint point;
    for (const QString& line : QString::fromLatin1(geometry.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("X="))
            point.setX(line.mid(2).toInt());
        if (line.startsWith("Y="))
            point.setY(line.mid(2).toInt());
    }
    return point;
}

QImage ScreenArea(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

class X11RouteKeeping : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        x11 = new X11Application("app_x11_route_tests");
        if (x11->Application() == nullptr)
            return;
        // The program's own NetGeo responder is not needed to show a saved route.
        setenv("TRACEMAP_NETGEO_HOST", "127.0.0.1:9", 1);
        x11->Application()->SetTitle(ProgramTitle);
        x11->Application()->InstallTranslation(InterfaceCatalog, InterfaceLanguage);
    }
    static void TearDownTestSuite() { delete x11; }

    void SetUp() override {
        if (x11->Application() == nullptr)
            GTEST_SKIP() << X11Application::Missing;
        route = dir.filePath("route.json");
        QFile file(route);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(SavedRouteExample()));
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        delete form;
    }

    // The program with its arguments; its window is found by its caption.
    QString StartProgram(const QStringList& arguments) {
        program.start(TRACEMAP_PROGRAM, arguments);
        EXPECT_TRUE(program.waitForStarted(5000));
        QStringList windows;
        PumpUntil([&] { return !(windows = XWindows("^Tracemap 1.0")).isEmpty(); },
                  std::chrono::seconds(20));
        return windows.isEmpty() ? QString() : windows.front();
    }

    static inline X11Application* x11 = nullptr;
    QTemporaryDir dir;
    QString route;
    QProcess program;
    TTracemap* form = nullptr;
};

TEST_F(X11RouteKeeping, TheProgramDrawsARouteNamedOnItsCommandLineAsAWindowThatOpensIt) {
    const QString window = StartProgram({route});
    ASSERT_FALSE(window.isEmpty()) << "the program's window did not show";
    // The map panel: the window's lower 620 x 310 pixels.
    const QRect map(XWindowPosition(window) + QPoint(0, 144), QSize(620, 310));
    QImage shown;
    // Shown once the window has painted the route; the bare map and the drawn route differ.
    Application->CreateForm(form);
    form->OpenRouteFile(route.toStdString());
    const QImage expected =
        form->WPANEL->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(
        PumpUntil([&] { return (shown = ScreenArea(map)) == expected; }, std::chrono::seconds(10)))
        << "the map on the screen differs from the route drawn in the test's window";
    EXPECT_TRUE(XWindows("^Tracemap$").isEmpty()) << "no message";
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(X11RouteKeeping, ABadFileOnTheCommandLineIsReportedOverTheWindow) {
    QFile bad(dir.filePath("kaputt.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"format\": \"tracemap-route\", \"version\": 2}");
    bad.close();
    ASSERT_FALSE(StartProgram({bad.fileName()}).isEmpty());
    EXPECT_TRUE(
        PumpUntil([] { return !XWindows("^Tracemap$").isEmpty(); }, std::chrono::seconds(10)))
        << "the message box did not show";
    EXPECT_EQ(program.state(), QProcess::Running) << "the program goes on";
}

// Runs step after step from the event loop, also while a modal dialog runs its own loop;
// each step runs once its condition holds (polled, bounded).
class Script : public QObject {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    bool Done() const { return next_ == steps_.size(); }
    std::size_t Next() const { return next_; }

private:
    void Poll() {
        if (Done())
            return timer_.stop();
        if (++polls_ > 300) {
            // Given up: a dialog still open is closed, so that the test ends.
            timer_.stop();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        if (steps_[next_].ready()) {
            steps_[next_].act();
            ++next_;
        }
    }
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int polls_ = 0;
    QTimer timer_;
};

template <class T> T* Modal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// What the file dialog's name field holds; empty while no file dialog has the focus.
QString NameField() {
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return field != nullptr && Modal<QFileDialog>() != nullptr ? field->text() : QString();
}

// A person's steps in a file dialog: once it has the focus, note its title, replace the
// suggested name by the path in the name field and confirm it with Return.
std::vector<Script::Step> ChooseFile(std::string& title, const QString& path) {
    return {
        {[] {
             return Modal<QFileDialog>() != nullptr &&
                    QApplication::activeWindow() == Modal<QFileDialog>();
         },
         [&title, path] {
             title = Modal<QFileDialog>()->windowTitle().toStdString();
             XDoTool({"key", "ctrl+a", "type", "--delay", "5", path});
         }},
        {[path] { return NameField() == path; },
         [] {
             XDoTool({"key", "Return"});
         }},
    };
}

TEST_F(X11RouteKeeping, TheSaveDialogAsksBeforeReplacingAndWritesTheChosenFile) {
    Application->CreateForm(form);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    form->OpenRouteFile(route.toStdString());
    const QString target = dir.filePath("kopie.csv");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt\n");
    old.close();

    std::string question;
    std::string title;
    std::vector<Script::Step> steps = ChooseFile(title, target);
    // The dialog's own question before the file is replaced: answered "Ja" (Alt+J).
    steps.push_back({[] {
                         return Modal<QMessageBox>() != nullptr &&
                                QApplication::activeWindow() == Modal<QMessageBox>();
                     },
                     [&] {
                         question = Modal<QMessageBox>()->text().toStdString();
                         XDoTool({"key", "alt+j"});
                     }});
    Script script(steps);
    form->Widget()->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == form->Widget(); }));
    ASSERT_TRUE(XDoTool({"key", "ctrl+s"}));
    EXPECT_TRUE(PumpUntil([&] { return script.Done() && Modal<QWidget>() == nullptr; },
                          std::chrono::seconds(20)))
        << "stopped before step " << script.Next() << ", name field: " << NameField().toStdString();
    EXPECT_EQ(title, "Route speichern");
    EXPECT_NE(question.find("existiert bereits"), std::string::npos) << question;
    ASSERT_TRUE(PumpUntil([&] { return QFile(target).size() > 10; }));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("Host,Zieladresse,Zielname,Zeit (UTC),#"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "the route and the copy, no temporary file";
}

TEST_F(X11RouteKeeping, TheOpenDialogShowsTheChosenRoute) {
    Application->CreateForm(form);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    std::string title;
    Script script(ChooseFile(title, route));
    form->Widget()->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == form->Widget(); }));
    ASSERT_TRUE(XDoTool({"key", "ctrl+o"}));
    EXPECT_TRUE(PumpUntil([&] { return script.Done() && form->SG->RowCount() == 4; },
                          std::chrono::seconds(20)))
        << "stopped before step " << script.Next() << ", name field: " << NameField().toStdString();
    EXPECT_EQ(title, "Route öffnen");
    EXPECT_EQ(form->SG->Cells(1, 3), "203.0.113.9");
    EXPECT_EQ(form->HOST->Caption(), "ziel.example");
}

// A file manager's window: a press starts dragging the file.
class FileSource : public QWidget {
public:
    explicit FileSource(const QString& file) : file_(file) {
        setWindowTitle("Dateien");
        setGeometry(0, 0, 150, 100);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(file_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

private:
    QString file_;
};

TEST_F(X11RouteKeeping, AFileDraggedFromAnotherWindowOntoTheMapOpens) {
    Application->CreateForm(form);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    FileSource source(route);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    const QPoint from = source.mapToGlobal(QPoint(75, 50));
    const QPoint to = form->WPANEL->Widget()->mapToGlobal(QPoint(310, 150));
    ASSERT_FALSE(source.geometry().intersects(form->Widget()->geometry()));

    // Press, move in steps and release, as a hand does, while the drag runs its own loop.
    QProcess hand;
    const auto at = [](QPoint p) {
        return QStringList{QString::number(p.x()), QString::number(p.y())};
    };
    hand.start("xdotool", QStringList{"mousemove"} + at(from) +
                              QStringList{"mousedown", "1", "sleep", "0.3", "mousemove"} +
                              at(from + QPoint(30, 30)) + QStringList{"sleep", "0.3", "mousemove"} +
                              at(to) + QStringList{"sleep", "0.3", "mousemove"} +
                              at(to + QPoint(5, 5)) + QStringList{"sleep", "0.3", "mouseup", "1"});
    EXPECT_TRUE(PumpUntil([&] { return form->SG->RowCount() == 4; }, std::chrono::seconds(15)))
        << "the dropped route was not opened";
    hand.waitForFinished(5000);
    EXPECT_EQ(form->SG->Cells(2, 3), "ziel.example");
    EXPECT_EQ(form->STATUS->Caption().rfind("Gespeicherte Route vom ", 0), 0u)
        << form->STATUS->Caption();
}

// Needs no display: the command line is read before the toolkit starts.
TEST(ProgramCommandLine, HelpSaysWhatItTakesAndAWrongOptionFailsWithStatus2) {
    QProcess help;
    help.start(TRACEMAP_PROGRAM, {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(usage.contains(" [DATEI.json]\n")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("--help")) << usage.toStdString();

    for (const QStringList& arguments : {QStringList{"--bogus"}, QStringList{"a.json", "b.json"}}) {
        QProcess wrong;
        wrong.start(TRACEMAP_PROGRAM, arguments);
        ASSERT_TRUE(wrong.waitForFinished(10000));
        EXPECT_EQ(wrong.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(wrong.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(wrong.readAllStandardOutput().isEmpty());
        const QString error = QString::fromUtf8(wrong.readAllStandardError());
        EXPECT_TRUE(
            error.startsWith(QString(TRACEMAP_PROGRAM) + ": " +
                             (arguments.size() == 1 ? "unbekannte Option „--bogus“\n"
                                                    : "nur eine Datei kann geöffnet werden\n")))
            << error.toStdString();
    }
}

} // namespace
