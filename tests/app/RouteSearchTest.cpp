// Whole route searches through the main window, on the scripted ICMP and name service.
#include "HopTableInput.h"
#include "MainWindowFixture.h"
#include "PumpUntil.h"
#include "ScriptedRoute.h"
#include "ToolTipAt.h"

#include "app/NetGeoService.h"
#include "app/Tracemap.h"
#include "netgeo/NameResolver.h"
#include "trace/TTLPingTread.h"
#include "win32/WinSock.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

using namespace win32;
using win32::testing::EchoGate;
using win32::testing::ExampleRoute;
using win32::testing::Gated;
using win32::testing::ScriptedPlatform;

namespace {

class RouteSearch : public ::testing::Test {
protected:
    RouteSearch() {
        win32::testing::AddExampleNames(platform.resolver);
        platform.engine.SetResponder(ExampleRoute());
        form = ShowMainWindow();
        // The status as the tick that ends a search leaves it: the geolocation that starts
        // there repaints the map, whose drawing passes set the status again.
        form->Timer1->OnTimer = [this](TObject* sender) {
            form->Timer1Timer(sender);
            if (SearchEnded())
                statusAtEnd = form->STATUS->Caption();
        };
    }
    ~RouteSearch() override {
        // A search still running ends before the platform goes, and so does a stopped probe
        // that still finishes in the background.
        CloseMainWindow(form);
        gate->Open();
        EXPECT_TRUE(StoppedProbeDone());
    }

    // The tests stop a search only while its probe is held at the gate, inside its echo;
    // once that probe has cleaned up its WinSock start-up it touches the platform no more,
    // and its thread, asked to terminate, makes no further probe.
    static bool StoppedProbeDone() {
        return PumpUntil([] { return WSAStartupCount() == 0; }, std::chrono::seconds(15));
    }

    bool SearchEnded() const { return !form->Timer1->Enabled(); }

    void PressEnter() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(form->IPV4->Widget(), &press);
    }

    std::vector<std::string> Row(int row, int columns = 6) const {
        std::vector<std::string> cells;
        for (int col = 0; col < columns; ++col)
            cells.push_back(form->SG->Cells(col, row));
        return cells;
    }
    // Columns 0 to 3, which the search writes; the geolocation that follows its end fills
    // the other two.
    std::vector<std::string> Hop(int row) const { return Row(row, 4); }

    ScriptedPlatform platform;
    std::string statusAtEnd;
    TTracemap* form = nullptr;
    // Holds chosen probes in their echo until the test (or the end of the test) opens it.
    std::shared_ptr<EchoGate> gate = std::make_shared<EchoGate>();
};

using Cells = std::vector<std::string>;

TEST_F(RouteSearch, AWholeSearchShowsEveryHopAndTheSilentOne) {
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    EXPECT_EQ(form->STATUS->Caption(), "Routensuche begonnen");
    EXPECT_EQ(form->IP->Caption(), "");
    EXPECT_FALSE(form->STARTB->Enabled());
    EXPECT_TRUE(form->STOPB->Enabled());
    EXPECT_TRUE(form->Timer1->Enabled());
    ASSERT_NE(form->Ping, nullptr);
    EXPECT_EQ(form->Ping->Priority(), tpLower);

    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(form->Ping, nullptr);
    EXPECT_EQ(form->SG->RowCount(), 5);
    EXPECT_EQ(Hop(1), (Cells{"1", "192.0.2.1", "router1.example", "3 ms"}));
    EXPECT_EQ(Hop(2), (Cells{"2", "0.0.0.0", "", "5000 ms"}));
    EXPECT_EQ(Hop(3), (Cells{"3", "198.51.100.1", "router3.example", "5 ms"}));
    EXPECT_EQ(Hop(4), (Cells{"4", "203.0.113.9", "ziel.example", "20 ms"}));
    EXPECT_EQ(form->IP->Caption(), "203.0.113.9");
    EXPECT_EQ(form->HOST->Caption(), "ziel.example");
    EXPECT_EQ(statusAtEnd, "Suche nach Längen- und Breitengraden!");
    EXPECT_TRUE(form->STARTB->Enabled());
    EXPECT_FALSE(form->STOPB->Enabled());

    // The log holds slots 0 to TTL, one line each.
    TStrings* log = form->RE->Lines();
    ASSERT_EQ(log->Count(), 6);
    EXPECT_EQ(log->Strings(0), "AN|203.0.113.9|ziel.example|");
    EXPECT_EQ(log->Strings(1), "");
    EXPECT_EQ(log->Strings(3), "VON|0.0.0.0||5000 ms|0 ms|");
    EXPECT_EQ(log->Strings(5), "VON|203.0.113.9|ziel.example|20 ms|60 ms|");
}

// An IPv6 address typed in any of its texts: the table, the labels and the log show the
// compressed addresses, and an address longer than its column shows whole as the tooltip of
// its cell.
TEST_F(RouteSearch, AnIPv6RouteShowsCompressedAddresses) {
    win32::testing::AddExampleNames6(platform.resolver);
    const std::string longest = "2001:db8:1111:2222:3333:4444:5555:6666";
    platform.engine.SetResponder(
        win32::testing::ScriptedRoute{{"2001:db8:0:1::1", "", longest}, "2001:db8:0:3::10"});
    form->IPV4->SetText("2001:0DB8:0:3:0:0:0:10");
    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(form->SG->RowCount(), 5);
    EXPECT_EQ(Hop(1), (Cells{"1", "2001:db8:0:1::1", "router6-1.example", "3 ms"}));
    EXPECT_EQ(Hop(2), (Cells{"2", "::", "", "5000 ms"}));
    EXPECT_EQ(Hop(3), (Cells{"3", longest, "", "5 ms"}));
    EXPECT_EQ(Hop(4), (Cells{"4", "2001:db8:0:3::10", "ziel6.example", "20 ms"}));
    EXPECT_EQ(form->IP->Caption(), "2001:db8:0:3::10");
    EXPECT_EQ(form->HOST->Caption(), "ziel6.example");
    TStrings* log = form->RE->Lines();
    ASSERT_EQ(log->Count(), 6);
    EXPECT_EQ(log->Strings(0), "AN|2001:db8:0:3::10|ziel6.example|");
    EXPECT_EQ(log->Strings(4), "VON|" + longest + "||5 ms||");

    // Data rows are 16 pixels high, row 1 at the top of the viewport; the address column
    // runs from 23 to 139.
    QWidget* viewport = static_cast<QAbstractScrollArea*>(form->SG->Widget())->viewport();
    const auto tip = [&](int x, int y) {
        const std::string text = ToolTipAt(viewport, QPoint(x, y));
        QToolTip::hideText();
        return text.substr(0, text.find('\n')); // the cell's own text comes first
    };
    EXPECT_EQ(tip(60, 2 * 16 + 5), longest);
    EXPECT_NE(tip(60, 0 * 16 + 5), "2001:db8:0:1::1"); // fits: no text of its own
}

// A resolver that never answers: each call blocks until the resolver is let go (at the end
// of the test, or after a bound), and gives no name.
class SilentResolver : public netgeo::NameResolver {
public:
    ~SilentResolver() override { LetGo(); }
    std::optional<std::string> reverseName(const std::string&) override {
        std::unique_lock lock(mutex_);
        ++calls_;
        released_.wait_for(lock, std::chrono::minutes(2), [this] { return letGo_; });
        return std::nullopt;
    }
    int Calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    void LetGo() {
        const std::lock_guard lock(mutex_);
        letGo_ = true;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int calls_ = 0;
    bool letGo_ = false;
};

// The program's own responder takes the reverse names that the search found (and that a
// hop has none): geolocating the route asks its resolver, which never answers, for nothing,
// and the router whose name says where it stands is placed there.
TEST_F(RouteSearch, TheOwnResponderTakesTheNamesTheSearchFound) {
    platform.resolver.AddHost("ae-2-3602.ear4.Frankfurt1.Level3.net", {"198.51.100.7"});
    platform.engine.SetResponder(win32::testing::ScriptedRoute{
        {"192.0.2.1", "198.51.100.7", "198.51.100.8"}, "203.0.113.9"});
    const auto resolver = std::make_shared<SilentResolver>();
    std::ostringstream errors;
    NetGeoService netGeo(errors, resolver);
    ASSERT_TRUE(netGeo.Embedded()) << errors.str();
    form->NetGeoHost = netGeo.Host();
    form->NetGeo = &netGeo;

    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] {
        return SearchEnded() && form->GeoRow >= form->SG->RowCount() &&
               !form->CppWebBrowser1->Busy();
    }));
    form->NetGeo = nullptr;
    resolver->LetGo();
    ASSERT_EQ(form->SG->RowCount(), 5);
    EXPECT_EQ(Hop(2), (Cells{"2", "198.51.100.7", "ae-2-3602.ear4.Frankfurt1.Level3.net", "4 ms"}));
    EXPECT_EQ(Hop(3), (Cells{"3", "198.51.100.8", "", "5 ms"}));
    EXPECT_EQ(resolver->Calls(), 0);
    ASSERT_EQ(form->HopInfo.size(), 5u);
    EXPECT_EQ(form->HopInfo[2].LookupType, "hostname");
    EXPECT_EQ(form->HopInfo[2].City, "Frankfurt am Main");
    for (int row : {1, 3, 4}) // documentation addresses: no place at all
        EXPECT_EQ(form->HopInfo[static_cast<std::size_t>(row)].Status, "NO MATCH") << row;
}

TEST_F(RouteSearch, AnUnresolvableHostShowsTheMessageInRowOne) {
    form->IPV4->SetText("-nirgendwo|x");
    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(form->SG->RowCount(), 2);
    EXPECT_EQ(Hop(1), (Cells{"1", "", "Adresse -nirgendwo", "x wurde nicht gefunden !"}));
    EXPECT_EQ(form->IP->Caption(), "");
    EXPECT_EQ(form->HOST->Caption(), "");
    EXPECT_TRUE(platform.engine.Requests().empty());
}

// The probe of TTL 3 is held in its echo through Stop and the tick after it: that tick
// ends the search on the hops found so far without waiting for the probe, and the stopped
// thread makes no further probe once the echo comes back.
TEST_F(RouteSearch, StopEndsTheSearchAtTheNextTickWithoutWaitingForTheProbe) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    platform.engine.SetResponder(
        [held = Gated(ExampleRoute(), gate, 3), answered](const EchoRequest& request) {
            EchoAnswer answer = held(request);
            *answered = true;
            return answer;
        });
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    ASSERT_TRUE(gate->WaitArrived());
    *answered = false;

    form->Timer1Timer(nullptr);
    EXPECT_EQ(form->STATUS->Caption(), "Suche nach IP-Adresse! Nummer: 3");
    EXPECT_EQ(form->SG->RowCount(), 3);
    EXPECT_EQ(form->IP->Caption(), "203.0.113.9");

    form->STOPB->Click();
    EXPECT_EQ(form->STATUS->Caption(), "Routensuche abgebrochen");
    EXPECT_EQ(form->IP->Caption(), "");
    EXPECT_EQ(form->HOST->Caption(), "");
    EXPECT_FALSE(form->STARTB->Enabled()); // only the tick that ends the search enables it
    EXPECT_TRUE(form->Timer1->Enabled());

    form->Timer1Timer(nullptr);
    EXPECT_FALSE(*answered); // the probe is still in its echo
    EXPECT_TRUE(SearchEnded());
    EXPECT_EQ(form->Ping, nullptr);
    EXPECT_TRUE(form->STARTB->Enabled());
    EXPECT_FALSE(form->STOPB->Enabled());
    EXPECT_EQ(form->STATUS->Caption(), "Suche nach Längen- und Breitengraden!");
    EXPECT_EQ(form->SG->RowCount(), 3);
    EXPECT_EQ(Hop(1), (Cells{"1", "192.0.2.1", "router1.example", "3 ms"}));
    EXPECT_EQ(Hop(2), (Cells{"2", "0.0.0.0", "", "5000 ms"}));

    gate->Open();
    ASSERT_TRUE(StoppedProbeDone());
    EXPECT_TRUE(*answered);
    EXPECT_EQ(platform.engine.ProbedTtls(), (std::vector<int>{1, 2, 3}));
}

// Start right after a Stop, while the stopped probe still waits for its echo: the new
// search runs to its end, and the old probe, let go afterwards, changes nothing.
TEST_F(RouteSearch, ANewSearchIsNotDisturbedByAStoppedProbeThatStillFinishes) {
    auto first = std::make_shared<std::atomic<bool>>(true);
    platform.engine.SetResponder(
        [route = ExampleRoute(), gate = gate, first](const EchoRequest& request) {
            if (request.ttl == 2 && first->exchange(false))
                gate->Arrive(); // only the first search's second probe is held
            return route(request);
        });
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    ASSERT_TRUE(gate->WaitArrived());
    form->STOPB->Click();
    form->Timer1Timer(nullptr);
    ASSERT_TRUE(form->STARTB->Enabled());

    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    const std::vector<Cells> rows{Hop(1), Hop(2), Hop(3), Hop(4)};
    EXPECT_EQ(rows[3], (Cells{"4", "203.0.113.9", "ziel.example", "20 ms"}));

    gate->Open();
    ASSERT_TRUE(StoppedProbeDone());
    QApplication::processEvents();
    EXPECT_EQ(form->SG->RowCount(), 5);
    EXPECT_EQ((std::vector<Cells>{Hop(1), Hop(2), Hop(3), Hop(4)}), rows);
    EXPECT_EQ(statusAtEnd, "Suche nach Längen- und Breitengraden!");
    EXPECT_TRUE(form->STARTB->Enabled());
    // The old search's probes 1 and 2, then the whole new search; nothing after.
    EXPECT_EQ(platform.engine.ProbedTtls(), (std::vector<int>{1, 2, 1, 2, 3, 4}));
}

TEST_F(RouteSearch, EnterStartsWhenIdleAndIsIgnoredWhileASearchRuns) {
    platform.engine.SetResponder(Gated(ExampleRoute(), gate));
    form->IPV4->SetText("ziel.example");
    PressEnter();
    ASSERT_NE(form->Ping, nullptr);
    TTLPing* running = form->Ping;
    ASSERT_TRUE(gate->WaitArrived());

    form->IPV4->SetText("anderer.example");
    PressEnter();
    EXPECT_EQ(form->Ping, running);
    EXPECT_EQ(form->Ping->Host, "ziel.example");
    EXPECT_EQ(form->STATUS->Caption(), "Routensuche begonnen");

    gate->Open();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(Row(4)[2], "ziel.example");
}

TEST_F(RouteSearch, StartAfterAFinishedSearchClearsTheWholeTable) {
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    ASSERT_EQ(form->SG->RowCount(), 5);
    // The geolocation of this route ends with GeoRow at the row count.
    ASSERT_TRUE(PumpUntil([&] { return form->GeoRow == 5 && !form->CppWebBrowser1->Busy(); }));
    form->SG->SetCells(TTracemap::ColLatitude, 2,
                       "50,11"); // coordinates as the geolocation writes them
    form->SG->SetCells(TTracemap::ColLongitude, 2, "8,68");

    platform.engine.SetResponder(Gated(ExampleRoute(), gate));
    form->STARTB->Click();
    EXPECT_EQ(form->SG->RowCount(), 2);
    EXPECT_EQ(Row(1), (Cells{"", "", "", "", "", ""}));
    form->SG->SetRowCount(5); // rows cut off lost their texts
    EXPECT_EQ(Row(2), (Cells{"", "", "", "", "", ""}));
    form->SG->SetRowCount(2);

    // The first tick comes before the first probe has finished: nothing changes but the log.
    ASSERT_TRUE(gate->WaitArrived());
    form->Timer1Timer(nullptr);
    EXPECT_EQ(form->SG->RowCount(), 2);
    // Start's repaint ran over rows 2 to the old GeoRow and left "..." in place of
    // "Routensuche begonnen"; the tick keeps it.
    EXPECT_EQ(form->STATUS->Caption(), "...");
    EXPECT_EQ(form->IP->Caption(), "");
    EXPECT_EQ(form->RE->Lines()->Count(), 2);
    gate->Open();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(form->SG->RowCount(), 5);
}

// The log under the map changes at every tick; the map above it is not drawn again for
// that, so its pass does not replace the tick's progress text with its own "...".
TEST_F(RouteSearch, ASecondSearchKeepsItsProgressTexts) {
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    ASSERT_TRUE(PumpUntil([&] { return form->GeoRow == 5 && !form->CppWebBrowser1->Busy(); }));

    // The second search is held at its third probe, so that its ticks show hops while it
    // runs; from the first tick that shows one, the status is read between the ticks.
    const std::string progress = "Suche nach IP-Adresse! Nummer: ";
    int ticks = 0;
    bool counting = false;
    std::vector<std::string> between;
    form->Timer1->OnTimer = [&](TObject* sender) {
        form->Timer1Timer(sender);
        ++ticks;
        counting = counting || form->STATUS->Caption().rfind(progress, 0) == 0;
    };
    platform.engine.SetResponder(Gated(ExampleRoute(), gate, 3));
    form->STARTB->Click();
    ASSERT_TRUE(gate->WaitArrived());
    ASSERT_TRUE(PumpUntil([&] { return counting; }));
    const int first = ticks;
    ASSERT_TRUE(PumpUntil([&] {
        between.push_back(form->STATUS->Caption());
        return ticks >= first + 2;
    }));
    gate->Open();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    ASSERT_GT(between.size(), 2u);
    for (const std::string& status : between)
        ASSERT_EQ(status, progress + "3");
}

TEST_F(RouteSearch, ANewSearchKeepsTheHopMenusOffer) {
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    hoptable::Click(form->SG, Qt::LeftButton, hoptable::CellPoint(form->SG, 2, 3));
    ASSERT_EQ(form->SelectedHost, "router3.example");

    form->STARTB->Click();
    EXPECT_EQ(form->SG->RowCount(), 2);
    hoptable::Click(form->SG, Qt::RightButton, hoptable::CellPoint(form->SG, 2, 1));
    EXPECT_EQ(hoptable::VisibleItems(form),
              std::vector<std::string>{"< router3.example > im Browser öffnen"});
    hoptable::ChooseItem(form);
    EXPECT_EQ(platform.shell.Urls(), std::vector<std::string>{"http://router3.example"});
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
}

} // namespace
