// NetGeo replies read into row GeoRow of the hop table.
#include "GeoFixture.h"

namespace {

struct Reply {
    const char* name;
    std::string text;
    const char* latitude;
    const char* longitude;
};

// Reading needs no service.
class ReplyReader : public GeoFixture {
protected:
    ReplyReader()
        : GeoFixture([](const Exchange& client, const std::string&) {
              client.Reply("", "text/plain", 404);
          }) {}
};

class ReplyReading : public ReplyReader, public testing::WithParamInterface<Reply> {};

TEST_P(ReplyReading, WritesTheRowsPosition) {
    SetRows({"192.0.2.1", "192.0.2.2", "192.0.2.3"});
    form->SG->SetCells(TTracemap::ColLatitude, 2, "alt");
    form->SG->SetCells(TTracemap::ColLongitude, 2, "alt");
    form->GeoRow = 2;
    form->Init(GetParam().text);
    EXPECT_EQ(Position(2), (Cells{GetParam().latitude, GetParam().longitude}));
    EXPECT_EQ(Position(1), (Cells{"", ""}));
    EXPECT_EQ(Position(3), (Cells{"", ""}));
    EXPECT_EQ(form->SG->Cells(TTracemap::ColLatitude, 0), "Breiten");
}

const Reply replies[] = {
    {"AnOkReply", "TARGET: 192.0.2.2\r\nLAT: 48.15\r\nLONG: 11.58\r\nSTATUS: OK\r\n", "48.15",
     "11.58"},
    {"StatusInLowerCase", "STATUS: ok\r\nLAT: 1\r\nLONG: 2\r\n", "1", "2"},
    {"StatusInMixedCase", "STATUS: Ok\r\nLAT: 1\r\nLONG: 2\r\n", "1", "2"},
    {"AnotherStatus", "STATUS: UNKNOWN\r\nLAT: 1\r\nLONG: 2\r\n", "0,0", "0,0"},
    {"StatusKeyInLowerCase", "status: OK\r\nLAT: 1\r\nLONG: 2\r\n", "0,0", "0,0"},
    {"LatitudeKeyInLowerCase", "STATUS: OK\r\nlat: 1\r\nLONG: 2\r\n", "", "2"},
    {"NineCharactersReadWhole", "STATUS: OK\r\nLAT: -12.34567\r\nLONG: 123456789\r\n", "-12.34567",
     "123456789"},
    {"TenCharactersReadEmpty", "STATUS: OK\r\nLAT: 1234567890\r\nLONG: 2\r\n", "", "2"},
    {"NoBlankLosesTheFirstCharacter", "STATUS: OK\r\nLAT:12.5\r\nLONG:-7\r\n", "2.5", "7"},
    {"TwoBlanksEightCharacters", "STATUS: OK\r\nLAT:  12.34567\r\nLONG:  123456789\r\n", "12.34567",
     ""},
    {"XlatBeforeLat", "STATUS: OK\r\nXLAT: 7\r\nLAT: 8\r\nLONG: 9\r\n", "7", "9"},
    {"LastLineWithoutBreak", "STATUS: OK\r\nLAT: 1\r\nLONG: 2", "1", "2"},
    {"LineFeedsOnly", "STATUS: OK\nLAT: 3\nLONG: 4\n", "3", "4"},
    {"CarriageReturnsOnly", "STATUS: OK\rLAT: 5\rLONG: 6\r", "5", "6"},
    {"EmptyKeyLineTakesAShortNextLine", "STATUS: OK\r\nLAT:\r\nLONG: 6\r\n", "LONG: 6", "6"},
    {"EmptyKeyLineBeforeALongLine", "STATUS: OK\r\nLAT:\r\nTARGET: 192.0.2.2\r\nLONG: 6\r\n", "",
     "6"},
    {"EmptyKeyLineAtTheEnd", "STATUS: OK\r\nLONG: 6\r\nLAT:", "", "6"},
    {"BlankButNoValue", "STATUS: OK\r\nLAT: \r\nLONG: 6\r\n", "", "6"},
    {"TheFirstOccurrenceCounts", "STATUS: NO\r\nSTATUS: OK\r\nLAT: 1\r\nLONG: 2\r\n", "0,0", "0,0"},
    {"BlanksAndControlsTrimmed", "STATUS:  OK \t\r\nLAT: \t1 \r\nLONG: 2\r\n", "1", "2"},
    {"TheTextEndsAtANul", std::string("STATUS: OK\r\nLAT: 1\0\r\nLONG: 2\r\n", 30), "1", ""},
    {"AnEmptyText", "", "0,0", "0,0"},
};

TEST_F(ReplyReader, TheReplyHolderKeepsTheLastTextWithItsLinesEndingInCrLf) {
    form->GeoRow = 1;
    form->Init("alt");
    form->Init(std::string("STATUS: OK\nLAT: 3\rLONG: 4\0XLAT: 9\r\n", 35));
    EXPECT_EQ(form->CORD->Lines()->Text(), "STATUS: OK\r\nLAT: 3\r\nLONG: 4\r\n");
    EXPECT_EQ(Position(1), (Cells{"3", "4"}));
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyReading, testing::ValuesIn(replies),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
