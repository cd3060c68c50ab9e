// What a hop's reply says beyond its position: kept by row, shown as the tooltip of the
// hop's row and of its marker on the map (through real mouse input), cleared by a new
// search, and never able to change the position that the reply reading finds.
#include "GeoFixture.h"

#include "HopTableInput.h"
#include "ScriptedPlatform.h"

#include "AsnTable.h"
#include "netgeo/AsDatabase.h"
#include "netgeo/Locator.h"
#include "netgeo/Reply.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QToolTip>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using win32::testing::ScriptedEchoEngine;
using win32::testing::ScriptedPlatform;

// The tooltip that the pointer, moved to a point of widget, brings up; empty when none
// comes within the wait.
std::string Hover(QWidget* widget, QPoint point, int waitMs = 3000) {
    QToolTip::hideText();
    const QDeadlineTimer fade(2000);
    while (QToolTip::isVisible() && !fade.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // From a point outside every marker and cell, so that the move to the point is one.
    QTest::mouseMove(widget, QPoint(1, widget->height() - 2));
    QTest::mouseMove(widget, point);
    PumpUntil([] { return QToolTip::isVisible(); }, std::chrono::milliseconds(waitMs));
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

// A NetGeo server that answers as netgeod does, or, once foreign, with the old service's
// lines only.
class HopDetailsFixture : public GeoFixture {
protected:
    HopDetailsFixture()
        : GeoFixture([this](const Exchange& client, const std::string& target) {
              client.Reply(Answer(AddressOf(target)));
          }) {
        form->Widget()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    }
    ~HopDetailsFixture() override { QToolTip::hideText(); }

    std::string Answer(const std::string& address) const {
        std::string reply = "TARGET: " + address + "\r\n";
        const auto located = [&](const char* latitude, const char* longitude) {
            return reply + "LAT: " + latitude + "\r\nLONG: " + longitude + "\r\nSTATUS: OK\r\n";
        };
        if (foreign) {
            if (address == "192.0.2.2")
                return located("50.11", "8.68");
            return reply + "STATUS: NO MATCH\r\n";
        }
        if (address == "192.0.2.2") {
            reply += "CITY: Frankfurt am Main\r\nSTATE: Hessen\r\nCOUNTRY: DE\r\n"
                     "LAT_LONG_GRAN: City\r\nASNUM: 3320\r\nASNAME: Deutsche Telekom AG\r\n";
            return located("50.11", "8.68");
        }
        if (address == "192.0.2.3") {
            // A name that looks like markup is shown as it is.
            reply += "ASNUM: 64500\r\nASNAME: <b>Example</b> <img src=x>\r\n";
            return located("52.52", "13.40");
        }
        if (address == "10.0.0.1")
            return reply + "ADDRESS_TYPE: private\r\nLAT: \r\nLONG: \r\nSTATUS: NO MATCH\r\n";
        return reply + "ASNUM: 64501\r\nASNAME: Doc Net\r\nLAT: \r\nLONG: \r\nSTATUS: NO MATCH\r\n";
    }

    void Locate(const Cells& addresses) {
        SetRows(addresses);
        for (int row = 1; row <= static_cast<int>(addresses.size()); ++row)
            form->SG->SetCells(2, row, "r" + std::to_string(row) + ".example");
        form->GETCORD(nullptr);
        ASSERT_TRUE(SequenceOver());
    }

    std::string HoverRow(int row, int col = 1) {
        QTableView* view = hoptable::View(form->SG);
        return Hover(view->viewport(),
                     view->visualRect(view->model()->index(row - 1, col)).center());
    }
    std::string HoverMap(int x, int y, int waitMs = 3000) {
        return Hover(form->PAINT->Widget(), QPoint(x, y), waitMs);
    }

    bool foreign = false;
};

TEST_F(HopDetailsFixture, RowTooltipsShowPlaceNetworkAndWhyThereIsNoPosition) {
    Locate({"10.0.0.1", "192.0.2.2", "192.0.2.3", "198.51.100.7"});
    ASSERT_GE(form->HopInfo.size(), 5u);
    const HopDetails& frankfurt = form->HopInfo[2];
    EXPECT_EQ(frankfurt.City, "Frankfurt am Main");
    EXPECT_EQ(frankfurt.Granularity, "City");
    EXPECT_EQ(frankfurt.Status, "OK");
    EXPECT_EQ(form->HopInfo[1].Status, "NO MATCH");
    EXPECT_EQ(form->HopInfo[1].AddressType, "private");

    EXPECT_EQ(HoverRow(1), "Privates Netz – keine Position");
    EXPECT_EQ(HoverRow(2), "Frankfurt am Main, Hessen, DE\nAS3320 Deutsche Telekom AG");
    // Markup in a name is shown as text, not drawn.
    const std::string markup = HoverRow(3, 4);
    EXPECT_NE(markup.find("AS64500 &lt;b&gt;Example&lt;/b&gt; &lt;img src=x&gt;"),
              std::string::npos)
        << markup;
    EXPECT_EQ(markup.find("<b>"), std::string::npos) << markup;
    EXPECT_EQ(HoverRow(4), "AS64501 Doc Net\nKeine Position bekannt");

    // A cell that does not fit shows its whole text first.
    const std::string longHost(120, 'h');
    form->SG->SetCells(2, 2, longHost);
    EXPECT_EQ(HoverRow(2, 2),
              longHost + "\nFrankfurt am Main, Hessen, DE\nAS3320 Deutsche Telekom AG");
}

TEST_F(HopDetailsFixture, MarkerTooltipNamesTheHopWithinAFewPixels) {
    Locate({"192.0.2.1", "192.0.2.2", "192.0.2.3"});
    // Frankfurt, 50.11 N 8.68 E, is drawn at (324, 68); Berlin, 52.52 N 13.40 E, at (333, 64).
    const std::string frankfurt =
        "Hop 2: r2.example (192.0.2.2)\nFrankfurt am Main, Hessen, DE\nAS3320 Deutsche Telekom AG";
    EXPECT_EQ(HoverMap(324, 68), frankfurt);
    EXPECT_EQ(HoverMap(322, 70), frankfurt);
    EXPECT_EQ(HoverMap(334, 65),
              "Hop 3: r3.example (192.0.2.3)\nAS64500 <b>Example</b> <img src=x>")
        << "markup after the first line is never read as such";
    EXPECT_EQ(HoverMap(100, 200, 1500), "") << "open sea";
    EXPECT_EQ(HoverMap(329, 66, 1500), "") << "between the two, out of reach of both";
}

TEST_F(HopDetailsFixture, AForeignServiceLeavesNoDetailsOfAnEarlierRoute) {
    Locate({"192.0.2.1", "192.0.2.2", "198.51.100.7"});
    ASSERT_EQ(form->HopInfo[2].AsNumber, "3320");
    foreign = true;
    form->GETCORD(nullptr);
    ASSERT_TRUE(SequenceOver());
    EXPECT_EQ(Position(2), (Cells{"50.11", "8.68"}));
    EXPECT_EQ(form->HopInfo[2].City, "");
    EXPECT_EQ(form->HopInfo[2].AsNumber, "");
    EXPECT_EQ(form->HopInfo[2].Status, "OK");
    EXPECT_EQ(HoverRow(2, 1), "");
    EXPECT_EQ(HoverRow(3), "Keine Position bekannt");
    EXPECT_EQ(HoverMap(324, 68), "Hop 2: r2.example (192.0.2.2)");
}

TEST_F(HopDetailsFixture, ANewSearchClearsTheDetailsOfTheOldRoute) {
    Locate({"192.0.2.1", "192.0.2.2"});
    ASSERT_FALSE(form->HopInfo.empty());
    ScriptedPlatform platform;
    platform.resolver.AddHost("ziel.example", {"192.0.2.2"});
    platform.engine.SetResponder([](const win32::EchoRequest& request) {
        if (request.ttl < 2)
            return ScriptedEchoEngine::Expired("10.0.0.1", 1, 255);
        return ScriptedEchoEngine::Reply("192.0.2.2", 2, 60);
    });
    form->IPV4->SetText("ziel.example");
    form->STARTB->Click();
    EXPECT_TRUE(form->HopInfo.empty());
    EXPECT_EQ(form->HopHint(2), "");
    ASSERT_TRUE(PumpUntil([this] { return form->STARTB->Enabled(); }));
    ASSERT_TRUE(SequenceOver());
    EXPECT_EQ(HoverRow(1), "Privates Netz – keine Position");
    EXPECT_EQ(HoverRow(2), "Frankfurt am Main, Hessen, DE\nAS3320 Deutsche Telekom AG");
}

// Where a position came from, as the service's own replies say it: by the router's name or
// by the database; a reply that does not say (or says something else) adds nothing.
TEST_F(HopDetailsFixture, TooltipsSayWhereThePositionCameFrom) {
    using netgeo::AddressUse;
    using netgeo::LocationSource;
    const netgeo::Location frankfurt{50.11, 8.68, "Frankfurt am Main", "Hessen", "DE"};
    const netgeo::Location dallas{32.78, -96.81, "Dallas", "Texas", "US"};
    const struct {
        std::string address;
        std::string reply;
        std::string hint;
    } cases[] = {
        {"192.0.2.2",
         netgeo::formatAnswer({"192.0.2.2", frankfurt, std::nullopt, AddressUse::Special,
                               LocationSource::Hostname, true}),
         "Frankfurt am Main, Hessen, DE\nOrt nach Hostname"},
        {"8.8.8.8",
         netgeo::formatAnswer({"8.8.8.8", dallas, netgeo::Network{15169, "Google LLC"},
                               AddressUse::Public, LocationSource::Database, true}),
         "Dallas, Texas, US\nOrt nach IP-Datenbank\nAS15169 Google LLC"},
        {"198.51.100.7",
         "TARGET: 198.51.100.7\r\nCITY: Berlin\r\nLAT: 52.52\r\nLONG: 13.40\r\n"
         "STATUS: OK\r\n",
         "Berlin"},
        {"198.51.100.8",
         "TARGET: 198.51.100.8\r\nCITY: Wien\r\nLOOKUP_TYPE: guess\r\n"
         "LAT: 48.21\r\nLONG: 16.37\r\nSTATUS: OK\r\n",
         "Wien"},
    };
    Cells addresses{"192.0.2.1"};
    for (const auto& c : cases)
        addresses.push_back(c.address);
    SetRows(addresses);
    for (int row = 1; row <= static_cast<int>(addresses.size()); ++row)
        form->SG->SetCells(2, row, "r" + std::to_string(row) + ".example");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].address);
        const int row = static_cast<int>(i) + 2;
        form->GeoRow = row;
        form->Init(cases[i].reply);
        EXPECT_EQ(form->HopHint(row), cases[i].hint);
    }
    EXPECT_EQ(HoverRow(2), "Frankfurt am Main, Hessen, DE\nOrt nach Hostname");
    // Frankfurt, 50.11 N 8.68 E, is drawn at (324, 68).
    EXPECT_EQ(HoverMap(324, 68),
              "Hop 2: r2.example (192.0.2.2)\nFrankfurt am Main, Hessen, DE\nOrt nach Hostname");
}

// Names from data we do not control, through the service's own look-up and reply, read by
// the window's own reader: none may move the position or the status it finds.
TEST_F(HopDetailsFixture, HostileNamesCannotChangeWhatTheReaderFinds) {
    const std::vector<std::string> names = {
        "STATUS: OK LAT: 1",
        "LAT: 99 LONG: 99",
        "x\tSTATUS:\x0bOK\x1b[2J\x7f",
        "LONG:",
        std::string(300, 'A') + " LAT: 7",
    };
    const auto folder =
        std::filesystem::temp_directory_path() / ("hopdetails-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        std::string quoted;
        for (const char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        std::istringstream csv("8.0.0.0,8.255.255.255,64500,\"" + quoted + "\"\n" +
                               "9.0.0.0,9.255.255.255,64501,\"" + quoted + "\"\n");
        const std::string table = (folder / "asn.bin").string();
        std::ofstream(table, std::ios::binary)
            << asntable::buildTable(asntable::readCsv(csv, "hostile.csv")).bytes;
        // Place names come from the override file, the network names from the table.
        const netgeo::Locator locator(
            std::make_shared<const netgeo::GeoDatabase>("/nonexistent/none.mmdb"),
            netgeo::Overrides::parse("8.0.0.0/8 48.15 11.58 " + name.substr(0, 250) + "\n",
                                     "hostile"),
            std::make_shared<const netgeo::AsDatabase>(table));

        SetRows({"192.0.2.1", "8.8.8.8", "9.9.9.9"});
        form->GeoRow = 2;
        form->Init(netgeo::formatAnswer(locator.locate("8.8.8.8")));
        form->GeoRow = 3;
        form->Init(netgeo::formatAnswer(locator.locate("9.9.9.9")));
        EXPECT_EQ(Position(2), (Cells{"48.15", "11.58"}));
        EXPECT_EQ(Position(3), (Cells{"0,0", "0,0"}));
        EXPECT_EQ(form->GetReplyValue(form->CORD->Lines(), "STATUS"), "NO MATCH");
        for (int row : {2, 3}) {
            const HopDetails& details = form->HopInfo[static_cast<std::size_t>(row)];
            EXPECT_EQ(details.AsNumber, row == 2 ? "64500" : "64501");
            EXPECT_FALSE(details.AsName.empty());
            EXPECT_EQ(details.AsName.find_first_of(":\r\n\t\x0b\x1b\x7f"), std::string::npos)
                << details.AsName;
        }
        EXPECT_EQ(form->HopInfo[2].City.find(':'), std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
