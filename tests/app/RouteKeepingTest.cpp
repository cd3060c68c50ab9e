// Keeping a route through the window: a scripted search with its geolocation saved and
// opened in a new window, the clipboard text, a dropped file and bad files.
#include "LoopbackHttpServer.h"
#include "PumpUntil.h"
#include "SavedRouteExample.h"
#include "ScriptedRoute.h"

#include "app/Tracemap.h"
#include "route/RouteFile.h"
#include "route/RouteJson.h"
#include "trace/TTLPingTread.h"

#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using win32::testing::ScriptedPlatform;
using win32::testing::ScriptedRoute;

namespace {

using Cells = std::vector<std::string>;

// Every hop of this route has a position, so that each drawing pass starts its line at
// row 2 and the map does not depend on earlier passes.
ScriptedRoute LocatedRoute() {
    return ScriptedRoute{{"192.0.2.1", "192.0.2.2", "198.51.100.1"}, "203.0.113.9"};
}

const std::map<std::string, std::pair<std::string, std::string>> Positions = {
    {"192.0.2.1", {"52.52", "13.4"}},
    {"192.0.2.2", {"50.11", "8.68"}},
    {"198.51.100.1", {"48.15", "11.58"}},
    {"203.0.113.9", {"-33.87", "151.21"}},
};

class RouteKeeping : public ::testing::Test {
protected:
    RouteKeeping() {
        // The saved route's time shows in the user's time zone: here Germany's, given by its
        // rule, so that no time zone file (package tzdata) is needed.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        win32::testing::AddExampleNames(platform.resolver);
        platform.engine.SetResponder(LocatedRoute());
        Application->OnException = [this](TObject*, const Exception& e) {
            messages.push_back(e.Message());
        };
    }
    ~RouteKeeping() override {
        for (TTracemap* form : forms) {
            delete form->Ping;
            form->Ping = nullptr;
            delete form;
        }
        Application->OnException = nullptr;
    }

    TTracemap* NewWindow() {
        TTracemap* form = nullptr;
        Application->CreateForm(form);
        form->NetGeoHost = "127.0.0.1:" + std::to_string(netgeo.Port());
        form->Show();
        QApplication::processEvents();
        forms.push_back(form);
        return form;
    }

    // A whole search with its geolocation, in a window of its own.
    TTracemap* SearchedWindow() {
        TTracemap* form = NewWindow();
        form->IPV4->SetText("ziel.example");
        form->STARTB->Click();
        EXPECT_TRUE(PumpUntil([form] {
            return form->Ping == nullptr && form->GeoRow >= form->SG->RowCount() &&
                   !form->CppWebBrowser1->Busy();
        }));
        return form;
    }

    static std::vector<Cells> Table(TTracemap* form) {
        std::vector<Cells> rows;
        for (int row = 0; row < form->SG->RowCount(); ++row) {
            Cells cells;
            for (int col = 0; col < 6; ++col)
                cells.push_back(form->SG->Cells(col, row));
            rows.push_back(cells);
        }
        return rows;
    }
    static Cells Labels(TTracemap* form) {
        return {form->IPV4->Text(), form->IP->Caption(), form->HOST->Caption()};
    }
    // The map panel as it paints afresh: the picture and a drawing pass over it.
    static QImage Map(TTracemap* form) { return form->WPANEL->Widget()->grab().toImage(); }

    std::string Path(const char* name) const { return files.filePath(name).toStdString(); }
    void WriteFile(const std::string& path, const std::string& bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    // Opens a file as the keys, a drop and the command line do: a failure is shown.
    void Open(TTracemap* form, const std::string& path) {
        DispatchEvent([&] { form->OpenRouteFile(path); });
    }

    ScriptedPlatform platform;
    LoopbackHttpServer netgeo{
        [](const LoopbackHttpServer::Exchange& client, const std::string& target) {
            const std::string address = target.substr(target.rfind('=') + 1);
            const auto known = Positions.find(address);
            if (known == Positions.end())
                client.Reply("STATUS: Unknown\r\n");
            else
                client.Reply("LAT: " + known->second.first + "\r\nLONG: " + known->second.second +
                             "\r\nSTATUS: OK\r\n");
        }};
    QTemporaryDir files;
    std::vector<TTracemap*> forms;
    std::vector<std::string> messages;
};

TEST_F(RouteKeeping, ASavedSearchOpensInANewWindowAsItWasAndANewStartTracesAgain) {
    TTracemap* searched = SearchedWindow();
    ASSERT_EQ(searched->SG->RowCount(), 5);
    ASSERT_EQ(searched->SG->Cells(5, 4), "151.21");
    const std::string path = Path("route.json");
    searched->SaveRouteAs(path);
    ASSERT_TRUE(messages.empty()) << messages.front();

    const std::size_t probes = platform.engine.Requests().size();
    const std::size_t asked = netgeo.Targets().size();
    TTracemap* opened = NewWindow();
    opened->PAINT->ZoomAbout(8, 310, 155); // a route opens at the whole world
    Open(opened, path);
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(opened->PAINT->Zoom(), 1);
    EXPECT_EQ(Table(opened), Table(searched));
    EXPECT_EQ(Labels(opened), (Cells{"ziel.example", "203.0.113.9", "ziel.example"}));
    EXPECT_EQ(Labels(opened), Labels(searched));
    const QImage map = Map(opened);
    EXPECT_TRUE(map == Map(searched)) << "the route is drawn as after the search";
    EXPECT_NE(map, NewWindow()->WPANEL->Widget()->grab().toImage()) << "a route is drawn at all";
    // The map's drawing pass ends with its own status; a saved route's stays.
    EXPECT_TRUE(
        QRegularExpression("^Gespeicherte Route vom \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")
            .match(QString::fromStdString(opened->STATUS->Caption()))
            .hasMatch())
        << opened->STATUS->Caption();
    PumpFor(200);
    EXPECT_EQ(platform.engine.Requests().size(), probes) << "no probe for a saved route";
    EXPECT_EQ(netgeo.Targets().size(), asked) << "no position asked again";

    opened->PAINT->ZoomAbout(8, 310, 155);
    opened->STARTB->Click();
    EXPECT_EQ(opened->PAINT->Zoom(), 1) << "a search starts at the whole world";
    ASSERT_TRUE(PumpUntil([opened] {
        return opened->Ping == nullptr && opened->GeoRow >= opened->SG->RowCount() &&
               !opened->CppWebBrowser1->Busy();
    }));
    EXPECT_GT(platform.engine.Requests().size(), probes);
    EXPECT_EQ(Table(opened), Table(searched));
    EXPECT_EQ(opened->STATUS->Caption(), "...") << "the map's status after a search";
    EXPECT_TRUE(opened->RouteTime.empty());
}

TEST_F(RouteKeeping, AnOpenedRoutesDetailsReachTheClipboardAndTheNextFile) {
    const std::string path = Path("details.json");
    WriteFile(path, SavedRouteExample());
    TTracemap* form = NewWindow();
    Open(form, path);
    ASSERT_TRUE(messages.empty()) << messages.front();
    // In the user's time zone (the suite runs in Europe/Berlin).
    EXPECT_EQ(form->STATUS->Caption(), "Gespeicherte Route vom 17.12.2026 05:31");
    Map(form);
    EXPECT_EQ(form->STATUS->Caption(), "Gespeicherte Route vom 17.12.2026 05:31")
        << "a repaint of the map keeps it";

    form->SG->SetFocus();
    QTest::keyClick(form->SG->Widget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "#\tIP-Adresse\tHostname\tRTT\tBreiten\tLängen\tOrt\tNetz\n"
              "1\t192.0.2.1\trouter1.example\t3 ms\t52.52\t13.4\t\t\n"
              "2\t192.0.2.2\trouter2.example\t4 ms\t48.15\t11.58\t\t\n"
              "3\t203.0.113.9\tziel.example\t20 ms\t50.11\t8.68\t"
              "Frankfurt am Main, Hessen, DE\tAS3320 Deutsche Telekom AG\n");

    // Saved again, the route keeps its time and its details.
    const std::string again = Path("again.json");
    form->SaveRouteAs(again);
    QFile file(QString::fromStdString(again));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), SavedRouteExample());
}

TEST_F(RouteKeeping, ABadFileIsReportedAndTheWindowKeepsWhatItShowed) {
    TTracemap* form = SearchedWindow();
    const std::vector<Cells> table = Table(form);
    const Cells labels = Labels(form);
    const std::string status = form->STATUS->Caption();
    const QImage map = Map(form);

    const std::string bad = Path("kaputt.json");
    WriteFile(bad, "{\"format\": \"tracemap-route\", \"version\": 7}");
    Open(form, bad);
    Open(form, files.path().toStdString());
    Open(form, Path("fehlt.json"));
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "Die Route in „" + bad +
                      "“ lässt sich nicht öffnen: die Version 7 des Formats wird nicht "
                      "unterstützt (nur Version 1).",
                  "Die Route in „" + files.path().toStdString() +
                      "“ lässt sich nicht öffnen: das ist ein Ordner, keine Datei.",
                  "Die Route in „" + Path("fehlt.json") +
                      "“ lässt sich nicht öffnen: die Datei oder ihren Ordner gibt es nicht."}));
    EXPECT_EQ(Table(form), table);
    EXPECT_EQ(Labels(form), labels);
    EXPECT_EQ(form->STATUS->Caption(), status);
    EXPECT_TRUE(Map(form) == map);

    messages.clear();
    const std::string folder = Path("ordner.json");
    ASSERT_TRUE(QDir(files.path()).mkdir("ordner.json"));
    DispatchEvent([&] { form->SaveRouteAs(folder); });
    EXPECT_EQ(messages, std::vector<std::string>{"Die Route lässt sich nicht in „" + folder +
                                                 "“ speichern: das ist ein Ordner, keine Datei."});
}

TEST_F(RouteKeeping, NoRouteOpensWhileASearchRuns) {
    const std::string path = Path("details.json");
    WriteFile(path, SavedRouteExample());
    auto gate = std::make_shared<win32::testing::EchoGate>();
    platform.engine.SetResponder(win32::testing::Gated(LocatedRoute(), gate, 2));
    TTracemap* form = NewWindow();
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    Open(form, path);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Während eine Route gesucht wird, lässt sich keine gespeicherte "
                            "Route öffnen. Bitte erst die Suche mit „Stop“ beenden."});
    EXPECT_EQ(form->IPV4->Text(), "ziel.example");
    EXPECT_EQ(form->STATUS->Caption(), "Routensuche begonnen");
    gate->Open();
    EXPECT_TRUE(PumpUntil([form] { return form->Ping == nullptr; }));
}

QMimeData* Files(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.push_back(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

TEST_F(RouteKeeping, AFileDroppedOntoTheWindowOpensAndOtherDragsAreNotTaken) {
    const std::string path = Path("details.json");
    WriteFile(path, SavedRouteExample());
    TTracemap* form = NewWindow();
    QWidget* window = form->Widget();
    const QPoint point(300, 300);

    const std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText("192.0.2.1");
    const std::unique_ptr<QMimeData> two(Files({"/tmp/a.json", "/tmp/b.json"}));
    for (const QMimeData* data : {text.get(), two.get()}) {
        QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(window, &enter);
        EXPECT_FALSE(enter.isAccepted());
    }

    const std::unique_ptr<QMimeData> one(Files({QString::fromStdString(path)}));
    QDragEnterEvent enter(point, Qt::CopyAction, one.get(), Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, one.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->SG->RowCount(), 4);
    EXPECT_EQ(form->SG->Cells(2, 3), "ziel.example");
    EXPECT_EQ(form->STATUS->Caption(), "Gespeicherte Route vom 17.12.2026 05:31");

    // Onto the host field, which would take the file's name as text.
    form->IPV4->SetText("anders.example");
    QDragEnterEvent enterField(QPoint(5, 5), Qt::CopyAction, one.get(), Qt::LeftButton,
                               Qt::NoModifier);
    enterField.ignore();
    QApplication::sendEvent(form->IPV4->Widget(), &enterField);
    EXPECT_TRUE(enterField.isAccepted());
    QDropEvent onField(QPoint(5, 5), Qt::CopyAction, one.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->IPV4->Widget(), &onField);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(form->IPV4->Text(), "ziel.example");
}

} // namespace
