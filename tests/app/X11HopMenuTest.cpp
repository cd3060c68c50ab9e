// The hop menu under a real X server (Xvfb): pointer and key input go through the server
// (xdotool), so the toolkit's own X event handling runs, and the chosen host reaches the
// desktop's URL handler, which starts the desktop's web browser: here a script that writes
// down its arguments.
#include "HopTableInput.h"
#include "MainWindowFixture.h"
#include "PumpUntil.h"
#include "TempFolder.h"
#include "X11Application.h"

#include <QFile>
#include <QProcess>
#include <QToolTip>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace hoptable;

namespace {

// Input through the X server, as a user's.
void XDoTool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

void XClick(QPoint screen, int button) {
    // The server handles the move before the click: both come from one client, in order.
    XDoTool({"mousemove", QString::number(screen.x()), QString::number(screen.y()), "click",
             QString::number(button)});
}

class X11HopMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        x11 = new X11Application("app_x11_tests");
        if (x11->Application() == nullptr)
            return;
        browserDir = new TempFolder("tracemap-browser");
        const QString browser = QString::fromStdString(browserDir->Path("browser.sh"));
        QFile script(browser);
        script.open(QIODevice::WriteOnly);
        script.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> \"$0.log\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script is the web browser of desktop settings of the suite's own: the URL
        // handler (xdg-open) takes the browser that the settings name for http before all
        // else, so a browser of the user's (a mimeapps.list in the home folder, a browser
        // installed and registered) is never started. Whatever desktop the tests run in,
        // xdg-open reads these settings itself (it hands a URL to GNOME's or KDE's own
        // opener otherwise).
        const std::filesystem::path settings = browserDir->Path();
        std::filesystem::create_directories(settings / "config");
        std::filesystem::create_directories(settings / "data" / "applications");
        browserDir->Write(
            "data/applications/tracemap-test-browser.desktop",
            "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + browser.toStdString() +
                " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        browserDir->Write("config/mimeapps.list",
                          "[Default Applications]\n"
                          "x-scheme-handler/http=tracemap-test-browser.desktop\n"
                          "x-scheme-handler/https=tracemap-test-browser.desktop\n");
        setenv("XDG_CONFIG_HOME", (settings / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (settings / "data").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
    }
    static void TearDownTestSuite() {
        delete browserDir;
        delete x11;
    }

    void SetUp() override {
        if (x11->Application() == nullptr)
            GTEST_SKIP() << X11Application::Missing;
        form = ShowMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        form->SG->SetRowCount(3);
        form->SG->SetCells(TTracemap::ColAddress, 1, "192.0.2.1");
        form->SG->SetCells(TTracemap::ColHost, 1, "router1.example");
        form->SG->SetCells(TTracemap::ColAddress, 2, "192.0.2.2");
        // What reaches the program from the grid, in order.
        const auto mouseDown = form->SG->OnMouseDown;
        form->SG->OnMouseDown = [this, mouseDown](TObject* sender, TMouseButton button,
                                                  TShiftState shift, int x, int y) {
            events.push_back(button == mbLeft    ? "down left"
                             : button == mbRight ? "down right"
                                                 : "down middle");
            mouseDown(sender, button, shift, x, y);
        };
        const auto contextPopup = form->SG->OnContextPopup;
        form->SG->OnContextPopup = [this, contextPopup](TObject* sender, const TPoint& point,
                                                        bool& handled) {
            events.push_back("context " + std::to_string(point.X) + "," + std::to_string(point.Y));
            contextPopup(sender, point, handled);
        };
    }
    void TearDown() override {
        if (form)
            CloseMenu(form);
        CloseMainWindow(form);
    }

    std::string Client(QPoint screen) const {
        const TPoint client = form->SG->ScreenToClient(TPoint{screen.x(), screen.y()});
        return std::to_string(client.X) + "," + std::to_string(client.Y);
    }
    static QString BrowserLog() {
        return QString::fromStdString(browserDir->Path("browser.sh.log"));
    }

    static inline X11Application* x11 = nullptr;
    static inline TempFolder* browserDir = nullptr;
    TTracemap* form = nullptr;
    std::vector<std::string> events;
};

TEST_F(X11HopMenu, ALeftThenARightClickOffersTheHostAndChoosingItStartsTheBrowserWithIt) {
    const QPoint cell = CellPoint(form->SG, 2, 1);
    XClick(cell, 1);
    ASSERT_TRUE(PumpUntil([&] { return form->SelectedHost == "router1.example"; }));
    EXPECT_EQ(form->SG->SelectionTop(), 1);

    // Right press on row 1, release on row 2: one press, then one context request at the
    // release, whatever the X toolkit sends by itself; the menu opens there.
    const QPoint release = CellPoint(form->SG, 1, 2);
    events.clear();
    XDoTool({"mousemove", QString::number(cell.x()), QString::number(cell.y()), "mousedown", "3",
             "mousemove", QString::number(release.x()), QString::number(release.y()), "mouseup",
             "3"});
    ASSERT_TRUE(PumpUntil([&] { return Menu(form)->isVisible(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"down right", "context " + Client(release)}));
    EXPECT_EQ(Menu(form)->pos(), release);
    EXPECT_EQ(VisibleItems(form),
              std::vector<std::string>{"< router1.example > im Browser öffnen"});
    EXPECT_EQ(form->SG->SelectionTop(), 1);

    const QRect item = Menu(form)->actionGeometry(form->OPEN_URI->Action());
    XClick(Menu(form)->mapToGlobal(QPoint(item.left() + 24, item.center().y())), 1);
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(BrowserLog()); }))
        << "the browser was not started";
    QFile log(BrowserLog());
    ASSERT_TRUE(PumpUntil([&] { return log.size() > 0; }));
    log.open(QIODevice::ReadOnly);
    EXPECT_EQ(log.readAll().toStdString(), "[http://router1.example]\n");
}

TEST_F(X11HopMenu, TheMenuKeyAsksOnceWithoutAPointAndHidesTheItem) {
    XClick(CellPoint(form->SG, 2, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return form->OPEN_URI->Visible(); }));
    events.clear();
    XDoTool({"key", "Menu"});
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    PumpUntil([] { return false; },
              std::chrono::milliseconds(300)); // a second request would come now
    EXPECT_EQ(events, std::vector<std::string>{"context -1,-1"});
    EXPECT_FALSE(form->OPEN_URI->Visible());
    EXPECT_EQ(form->SelectedHost, "router1.example");
}

// The hop's details through the X server's own pointer motion: the row's tooltip, and the
// marker's with the hop's number and host.
TEST_F(X11HopMenu, HoveringARowOrItsMarkerShowsWhereTheHopIsAndItsNetwork) {
    form->SG->SetCells(4, 1, "0,0");
    form->SG->SetCells(5, 1, "0,0");
    form->SG->SetCells(4, 2, "50.11");
    form->SG->SetCells(5, 2, "8.68");
    form->HopInfo.resize(3);
    form->HopInfo[1].AddressType = "private";
    form->HopInfo[2].City = "Frankfurt am Main";
    form->HopInfo[2].State = "Hessen";
    form->HopInfo[2].Country = "DE";
    form->HopInfo[2].AsNumber = "3320";
    form->HopInfo[2].AsName = "Deutsche Telekom AG";
    form->GeoRow = 2;
    form->PAINT->Invalidate();
    // A click makes the window the active one, whose widgets show tooltips.
    XClick(CellPoint(form->SG, 0, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isActiveWindow(); }));

    const auto hover = [](QPoint screen) {
        // From no tip: one that is hidden fades out first.
        QToolTip::hideText();
        PumpUntil([] { return !QToolTip::isVisible(); }, std::chrono::seconds(2));
        XDoTool({"mousemove", QString::number(screen.x()), QString::number(screen.y())});
        PumpUntil([] { return QToolTip::isVisible(); }, std::chrono::seconds(5));
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    const std::string frankfurt = "Frankfurt am Main, Hessen, DE\nAS3320 Deutsche Telekom AG";
    EXPECT_EQ(hover(CellPoint(form->SG, 1, 2)), frankfurt);
    EXPECT_EQ(hover(CellPoint(form->SG, 3, 1)), "Privates Netz – keine Position");
    // 50.11 N 8.68 E is drawn at (324, 68); two pixels off still points at it.
    EXPECT_EQ(hover(form->PAINT->Widget()->mapToGlobal(QPoint(326, 67))),
              "Hop 2: 192.0.2.2\n" + frankfurt);
    QToolTip::hideText();
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
