#include "netgeo/Text.h"

#include <gtest/gtest.h>

namespace netgeo {
namespace {

TEST(Sanitize, GivesPrintableAsciiWithoutLineBreaksOrKeyLikeColons) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"Mountain View", "Mountain View"},
        {"M\xc3\xbcnchen", "Muenchen"},
        {"Stra\xc3\x9f"
         "e",
         "Strasse"},
        {"\xc3\x96sterreich", "Oesterreich"},
        {"Krak\xc3\xb3w", "Krakow"},
        {"\xc5\x81\xc3\xb3\x64\xc5\xba", "Lodz"},
        {"S\xc3\xa3o Paulo", "Sao Paulo"},
        {"T\xc5\x8dky\xc5\x8d", "Tokyo"},
        {"\xe5\x8c\x97\xe4\xba\xac", "??"}, // two CJK characters
        {"\xf0\x9f\x98\x80!", "?!"},        // emoji
        {"\xff\xfe", "??"},                 // not UTF-8
        {"ab\xc3", "ab?"},                  // cut-off sequence
        {"\xc0\xaf", "??"},                 // overlong encoding
        {"Line\r\nBreak\x7f", "LineBreak"}, // control characters dropped
        {"a\tb\x1b[0m", "ab[0m"},           // tab and escape dropped
        {"Hanover (Buchholz)\r\nSTATUS: OK", "Hanover (Buchholz)STATUS? OK"},
        {"XLAT: 5", "XLAT? 5"},
        {"  padded\xc2\xa0", "padded"}, // no-break space is a blank
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(sanitize(c.in), c.out);
    }
}

TEST(FormatCoordinate, TwoDecimalsWithAPointAndNoNegativeZero) {
    const struct {
        double degrees;
        std::string_view text;
    } cases[] = {
        {37.422001, "37.42"}, {-122.084999, "-122.08"}, {9.80954, "9.81"}, {0.004, "0.00"},
        {-0.004, "0.00"},     {-0.006, "-0.01"},        {90, "90.00"},     {-90, "-90.00"},
        {-180, "-180.00"},    {179.999, "180.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(formatCoordinate(c.degrees), c.text);
    }
}

TEST(FormatCoordinate, EveryLongitudeFitsTheReadersWindowOfNine) {
    for (int step = -18000; step <= 18000; step += 7) {
        const std::string text = formatCoordinate(step / 100.0 - 0.004);
        SCOPED_TRACE(text);
        ASSERT_LE(text.size(), 9u);
        ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos);
        ASSERT_EQ(text.size() - text.find('.'), 3u);
    }
}

} // namespace
} // namespace netgeo
