// Whole route searches through the main window, on the scripted ICMP and name service.
#include "ScriptedRoute.h"

#include "app/Tracemap.h"
#include "trace/TTLPingTread.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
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
        Application->CreateForm(form);
        form->Show();
        QApplication::processEvents();
    }
    ~RouteSearch() override {
        // A search still running ends before the platform goes.
        delete form->Ping;
        form->Ping = nullptr;
        delete form;
    }

    // Runs the event loop (and with it the poll timer) until the condition holds; bounded.
    static bool PumpUntil(const std::function<bool()>& done, int seconds = 10) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    bool SearchEnded() const { return !form->Timer1->Enabled(); }

    void PressEnter() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(form->IPV4->Widget(), &press);
    }

    std::vector<std::string> Row(int row) const {
        std::vector<std::string> cells;
        for (int col = 0; col < 6; ++col)
            cells.push_back(form->SG->Cells(col, row));
        return cells;
    }

    ScriptedPlatform platform;
    TTracemap* form = nullptr;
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
    EXPECT_EQ(Row(1), (Cells{"1", "192.0.2.1", "router1.example", "3 ms", "", ""}));
    EXPECT_EQ(Row(2), (Cells{"2", "0.0.0.0", "", "5000 ms", "", ""}));
    EXPECT_EQ(Row(3), (Cells{"3", "198.51.100.1", "router3.example", "5 ms", "", ""}));
    EXPECT_EQ(Row(4), (Cells{"4", "203.0.113.9", "ziel.example", "20 ms", "", ""}));
    EXPECT_EQ(form->IP->Caption(), "203.0.113.9");
    EXPECT_EQ(form->HOST->Caption(), "ziel.example");
    EXPECT_EQ(form->STATUS->Caption(), "Suche nach Längen- und Breitengraden!");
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

TEST_F(RouteSearch, AnUnresolvableHostShowsTheMessageInRowOne) {
    form->IPV4->SetText("-nirgendwo|x");
    form->STARTB->Click();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(form->SG->RowCount(), 2);
    EXPECT_EQ(Row(1), (Cells{"1", "", "Adresse -nirgendwo", "x wurde nicht gefunden !", "", ""}));
    EXPECT_EQ(form->IP->Caption(), "");
    EXPECT_EQ(form->HOST->Caption(), "");
    EXPECT_TRUE(platform.engine.Requests().empty());
}

TEST_F(RouteSearch, StopDuringAProbeEndsAtTheNextTickWithTheHopsFound) {
    auto gate = std::make_shared<EchoGate>();
    platform.engine.SetResponder(Gated(ExampleRoute(), gate, 2));
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    ASSERT_TRUE(gate->WaitArrived());

    form->STOPB->Click();
    EXPECT_EQ(form->STATUS->Caption(), "Routensuche abgebrochen");
    EXPECT_EQ(form->IP->Caption(), "");
    EXPECT_EQ(form->HOST->Caption(), "");
    EXPECT_FALSE(form->STARTB->Enabled()); // only the tick that ends the search enables it
    EXPECT_TRUE(form->Timer1->Enabled());

    gate->Open();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(form->Ping, nullptr);
    EXPECT_EQ(Row(1), (Cells{"1", "192.0.2.1", "router1.example", "3 ms", "", ""}));
    EXPECT_EQ(form->STATUS->Caption(), "Suche nach Längen- und Breitengraden!");
    EXPECT_TRUE(form->STARTB->Enabled());
    EXPECT_FALSE(form->STOPB->Enabled());
    EXPECT_EQ(platform.engine.ProbedTtls(),
              (std::vector<int>{1, 2})); // no probe after the one in progress
}

TEST_F(RouteSearch, EnterStartsWhenIdleAndIsIgnoredWhileASearchRuns) {
    auto gate = std::make_shared<EchoGate>();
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
    form->SG->SetCells(4, 2, "50,11"); // coordinates as the geolocation writes them
    form->SG->SetCells(5, 2, "8,68");

    auto gate = std::make_shared<EchoGate>();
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
    EXPECT_EQ(form->STATUS->Caption(), "Routensuche begonnen");
    EXPECT_EQ(form->IP->Caption(), "");
    EXPECT_EQ(form->RE->Lines()->Count(), 2);
    gate->Open();
    ASSERT_TRUE(PumpUntil([&] { return SearchEnded(); }));
    EXPECT_EQ(form->SG->RowCount(), 5);
}

} // namespace
