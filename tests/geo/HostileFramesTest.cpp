// A hostile NetGeo server that answers every hop at the browser's cap, with pages that name
// frames on its own and on other ports: the window goes on handling events, frames from
// elsewhere are never requested, and an answer over the cap is not read.
#include "GeoFixture.h"

#include "app/Settings.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr std::size_t Cap = NetGeoReplyMaxBytes;
constexpr int HopsAtTheCap = 30;
const std::string Reply = "LAT: 1\r\nLONG: 2\r\nSTATUS: OK\r\n";

// Four frames, two of them elsewhere: each of the page's frames gets a quarter of the cap.
constexpr std::size_t FrameShare = Cap / 4;

class HostileFrames : public GeoFixture {
protected:
    HostileFrames()
        : GeoFixture([this](const Exchange& client, const std::string& target) {
              if (target == "/short-lines") {
                  std::string lines;
                  while (lines.size() < FrameShare)
                      lines += "a\n";
                  client.Reply(lines, "text/html");
              } else if (target == "/bare-crs") {
                  client.Reply(std::string(FrameShare, '\r'), "text/html");
              } else if (AddressOf(target) == "192.0.2.99") {
                  client.Reply(Reply + std::string(Cap + 1 - Reply.size(), '\n'), "text/html");
              } else {
                  const std::string page = Reply + "<frameset><frame src='" + elsewhere.Url("/a") +
                                           "'><frame src=/short-lines><frame src='//127.0.0.1:" +
                                           std::to_string(elsewhere.Port()) +
                                           "/b'><frame src=/bare-crs></frameset>";
                  client.Reply(page + std::string(Cap - page.size(), '\r'), "text/html");
              }
          }) {}

    LoopbackHttpServer elsewhere{
        [](const Exchange& client, const std::string&) { client.Reply("fremd"); }};
};

TEST_F(HostileFrames, ThirtyHopsAtTheCapKeepTheWindowAnsweringAndFramesStayHome) {
    Cells rows;
    for (int hop = 1; hop <= HopsAtTheCap; ++hop)
        rows.push_back("192.0.2." + std::to_string(hop));
    rows.push_back("192.0.2.99");
    SetRows(rows);

    // A timer of the window's kind: the rows that its ticks find the sequence at.
    std::vector<int> rowsAtTicks;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { rowsAtTicks.push_back(form->GeoRow); });
    ticker.start(100);

    form->GETCORD(nullptr);
    // A generous bound against a hang: the sequence takes a few seconds.
    ASSERT_TRUE(SequenceOver(120000));
    ticker.stop();

    for (int row = 1; row <= HopsAtTheCap; ++row)
        EXPECT_EQ(Position(row), (Cells{"1", "2"})) << "row " << row;
    EXPECT_EQ(Position(HopsAtTheCap + 1), (Cells{"0,0", "0,0"})) << "over the cap";
    EXPECT_TRUE(elsewhere.Targets().empty());
    const auto targets = server->Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/short-lines"), HopsAtTheCap);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/bare-crs"), HopsAtTheCap);

    // The timer ticked while the hops were read, in their order.
    ASSERT_FALSE(rowsAtTicks.empty());
    EXPECT_TRUE(std::is_sorted(rowsAtTicks.begin(), rowsAtTicks.end()));
    EXPECT_LT(rowsAtTicks.front(), HopsAtTheCap);
}

} // namespace
