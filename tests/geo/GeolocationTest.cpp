// The geolocation sequence through the window's browser, against a NetGeo server on
// loopback.
#include "GeoFixture.h"

#include "ScriptedPlatform.h"

#include <condition_variable>
#include <mutex>

namespace {

using win32::testing::EchoGate;
using win32::testing::ScriptedEchoEngine;
using win32::testing::ScriptedPlatform;

// The NetGeo answer for an address: positions for the 192.0.2.x documentation hops (the
// last number's tens and ones), no position for anything else. An address "held/…" is
// answered only once the test lets it go.
class Sequence : public GeoFixture {
protected:
    Sequence()
        : GeoFixture([this](const Exchange& client, const std::string& target) {
              Answer(client, target);
          }) {}
    ~Sequence() override { Release(); }

    void Answer(const Exchange& client, const std::string& target) {
        std::string address = AddressOf(target);
        if (address.rfind("held/", 0) == 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
            address = address.substr(5);
        }
        if (address.rfind("192.0.2.", 0) == 0) {
            const std::string n = address.substr(8);
            client.Reply("TARGET: " + address + "\r\nLAT: " + n + ".5\r\nLONG: -" + n +
                         "\r\nSTATUS: OK\r\n");
        } else {
            client.Reply("TARGET: " + address + "\r\nSTATUS: Unknown\r\n");
        }
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    std::vector<std::string> Asked() const {
        std::vector<std::string> addresses;
        for (const std::string& target : server->Targets())
            addresses.push_back(AddressOf(target));
        return addresses;
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

using Addresses = std::vector<std::string>;

TEST_F(Sequence, LocatesEveryRowInTurnAndEndsAtTheRowCount) {
    SetRows({"192.0.2.1", "198.51.100.7", "", "192.0.2.23"});
    form->GETCORD(nullptr);
    EXPECT_EQ(form->GeoRow, 1);
    ASSERT_TRUE(SequenceOver());
    EXPECT_EQ(form->GeoRow, 5);
    EXPECT_EQ(Position(1), (Cells{"1.5", "-1"}));
    EXPECT_EQ(Position(2), (Cells{"0,0", "0,0"}));
    EXPECT_EQ(Position(3), (Cells{"0,0", "0,0"})) << "an empty address is asked all the same";
    EXPECT_EQ(Position(4), (Cells{"23.5", "-23"}));
    EXPECT_EQ(Asked(), (Addresses{"192.0.2.1", "198.51.100.7", "", "192.0.2.23"}));
    EXPECT_EQ(form->CORD->Lines()->Strings(0), "TARGET: 192.0.2.23");
}

TEST_F(Sequence, OneDataRowIsOneRequest) {
    SetRows({"192.0.2.4"});
    form->GETCORD(nullptr);
    ASSERT_TRUE(SequenceOver());
    PumpFor(200);
    EXPECT_EQ(form->GeoRow, 2);
    EXPECT_EQ(Position(1), (Cells{"4.5", "-4"}));
    EXPECT_EQ(Asked(), Addresses{"192.0.2.4"});
}

TEST_F(Sequence, TheAddressIsSentAsItStands) {
    SetRows({"192.0.2.5&x=1"});
    form->GETCORD(nullptr);
    ASSERT_TRUE(SequenceOver());
    EXPECT_EQ(Asked(), Addresses{"192.0.2.5&x=1"});
}

TEST_F(Sequence, OnlyACompletionReportMovesItOn) {
    SetRows({"192.0.2.6"});
    form->GETCORD(nullptr);
    ASSERT_TRUE(SequenceOver());
    // A row more: the browser is idle on row 1's answer, and a report that counted would
    // locate row 2.
    form->SG->SetRowCount(3);
    form->SG->SetCells(TTracemap::ColAddress, 2, "192.0.2.7");
    for (auto [progress, progressMax] : {std::pair{-1, 0}, {0, -1}, {5, 10}, {100, 100}, {0, 1}}) {
        form->CppWebBrowser1ProgressChange(nullptr, progress, progressMax);
        EXPECT_EQ(form->GeoRow, 2) << progress << " " << progressMax;
        EXPECT_FALSE(form->CppWebBrowser1->Busy());
    }
    EXPECT_EQ(Position(2), (Cells{"", ""}));
    form->CppWebBrowser1ProgressChange(nullptr, 0, 0);
    EXPECT_EQ(Position(2), (Cells{"6.5", "-6"})) << "row 1's answer, read for row 2";
    EXPECT_EQ(form->GeoRow, 3);
}

TEST_F(Sequence, AFailedCaptureLeavesTheRowAndMovesOn) {
    SetRows({"held/192.0.2.8", "192.0.2.9"});
    form->SG->SetCells(TTracemap::ColLatitude, 1, "alt");
    form->GETCORD(nullptr);
    ASSERT_TRUE(form->CppWebBrowser1->Busy());
    // An end reported while the browser is still loading: the capture fails.
    form->CppWebBrowser1ProgressChange(nullptr, -1, -1);
    EXPECT_EQ(form->GeoRow, 2);
    Release();
    ASSERT_TRUE(SequenceOver());
    EXPECT_EQ(Position(1), (Cells{"alt", ""}));
    EXPECT_EQ(Position(2), (Cells{"9.5", "-9"}));
}

TEST_F(Sequence, ASecondEndOfASearchStartsAgainAtRowOne) {
    SetRows({"192.0.2.10", "held/192.0.2.11", "192.0.2.12"});
    form->GETCORD(nullptr);
    ASSERT_TRUE(PumpUntil([this] { return form->GeoRow == 2; }));
    SetRows({"192.0.2.13", "192.0.2.14"});
    form->GETCORD(nullptr);
    Release();
    ASSERT_TRUE(SequenceOver());
    PumpFor(200);
    EXPECT_EQ(form->GeoRow, 3);
    EXPECT_EQ(Position(1), (Cells{"13.5", "-13"}));
    EXPECT_EQ(Position(2), (Cells{"14.5", "-14"}));
}

TEST_F(Sequence, AReportWithNoRowWaitingWritesNothing) {
    SetRows({"192.0.2.15"});
    Load(Target("192.0.2.15"));
    for (int waiting : {0, 2, -1}) {
        form->GeoRow = waiting;
        form->CppWebBrowser1ProgressChange(nullptr, -1, -1);
        EXPECT_EQ(form->GeoRow, waiting);
        EXPECT_FALSE(form->CppWebBrowser1->Busy()) << "nothing is requested";
    }
    EXPECT_EQ(form->SG->Cells(TTracemap::ColLatitude, 0), "Breiten");
    EXPECT_EQ(form->SG->Cells(TTracemap::ColLongitude, 0), "Längen");
    EXPECT_EQ(Position(1), (Cells{"", ""}));
    EXPECT_EQ(form->SG->RowCount(), 2);
}

// Whole searches through the window on the scripted ICMP and name service: two routers,
// then the destination, whose probe waits at the gate until the test opens it.
class SearchDuringSequence : public Sequence {
protected:
    SearchDuringSequence() {
        platform.resolver.AddHost("ziel.example", {"192.0.2.31"});
        platform.engine.SetResponder([gate = gate](const win32::EchoRequest& request) {
            if (request.ttl < 3)
                return ScriptedEchoEngine::Expired("192.0.2." + std::to_string(28 + request.ttl), 1,
                                                   255);
            gate->Arrive();
            return ScriptedEchoEngine::Reply("192.0.2.31", 2, 60);
        });
    }
    ~SearchDuringSequence() override { gate->Open(); }

    std::shared_ptr<EchoGate> gate = std::make_shared<EchoGate>();
    ScriptedPlatform platform;
};

TEST_F(SearchDuringSequence, ANewSearchAbandonsTheOldSequence) {
    SetRows({"192.0.2.16", "held/192.0.2.17", "192.0.2.18"});
    form->GETCORD(nullptr);
    ASSERT_TRUE(PumpUntil([this] { return form->GeoRow == 2 && Asked().size() == 2; }));

    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    EXPECT_FALSE(form->CppWebBrowser1->Busy()) << "the request in flight is cancelled";
    EXPECT_EQ(form->GeoRow, 2);
    // The new route shows its first two hops while its last probe waits; the old
    // sequence's row 2 is answered now, and nothing of it may land in the new table.
    ASSERT_TRUE(gate->WaitArrived());
    ASSERT_TRUE(PumpUntil([this] { return form->SG->RowCount() == 3; }));
    Release();
    PumpFor(500);
    EXPECT_EQ(Position(2), (Cells{"", ""}));
    EXPECT_EQ(form->GeoRow, 2);

    // The new search ends and locates its own three hops.
    gate->Open();
    ASSERT_TRUE(PumpUntil([this] { return form->STARTB->Enabled(); }));
    ASSERT_EQ(form->SG->RowCount(), 4);
    ASSERT_TRUE(SequenceOver());
    EXPECT_EQ(Position(1), (Cells{"29.5", "-29"}));
    EXPECT_EQ(Position(2), (Cells{"30.5", "-30"}));
    EXPECT_EQ(Position(3), (Cells{"31.5", "-31"}));
    EXPECT_EQ(Asked(), (Addresses{"192.0.2.16", "held/192.0.2.17", "192.0.2.29", "192.0.2.30",
                                  "192.0.2.31"}));
}

} // namespace
