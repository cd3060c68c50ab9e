/*
 * Checks how Overrides::parse and Overrides::load read lines of "CIDR LAT LONG [name]" into IPv4
 * ranges, how find picks the location of the longest range holding an address, and how every
 * refused line throws an OverrideError whose message names the source, the line and the reason.
 * findIn parses dotted-quad text and hands the number to find, which returns null when no range
 * holds the address.
 */
#include "netgeo/Overrides.h"
#include "netgeo/Ipv4.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace netgeo {
namespace {

const Location* findIn(const Overrides& overrides, std::string_view address) {
    // The dereference assumes the text parses; every address passed here is a valid dotted quad.
    return overrides.find(*parseIpv4(address));
}

TEST(Overrides, LongestMatchingRangeWins) {
    const Overrides overrides = Overrides::parse("0.0.0.0/0   1 1 World\n"
                                                 "10.0.0.0/8  2 2 Ten\n"
                                                 "10.1.0.0/16 3 3 TenOne\n"
                                                 "10.1.2.3    4 4 Host\n"
                                                 "10.1.2.0/24 5 5 Subnet\n",
                                                 "o.txt");
    EXPECT_EQ(overrides.size(), 5u);
    const struct {
        std::string_view address;
        std::string_view name;
    } cases[] = {
        {"8.8.8.8", "World"},     {"10.200.0.1", "Ten"},  {"10.1.255.255", "TenOne"},
        {"10.1.2.3", "Host"},     {"10.1.2.4", "Subnet"}, {"11.0.0.0", "World"},
        {"10.1.2.255", "Subnet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Location* found = findIn(overrides, c.address);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->city, c.name);
    }
}

TEST(Overrides, ReadsCommentsBlankLinesCrLfTabsAndOptionalNames) {
    // Comment lines, indented ones included, and blank or whitespace-only lines are skipped.
    // Fields may be split by tabs or by several blanks. The CR before the line break and the
    // trailing blank are dropped from the name, and the UTF-8 name comes back as "Buero Nord".
    const Overrides overrides = Overrides::parse("# lab networks\r\n"
                                                 "\r\n"
                                                 "   # indented comment\n"
                                                 "10.0.0.0/8\t52.52  13.40   B\xc3\xbcro Nord \r\n"
                                                 "192.168.0.0/16 -33.87 151.21\n"
                                                 "   \t\n",
                                                 "o.txt");
    ASSERT_EQ(overrides.size(), 2u);
    const Location* office = findIn(overrides, "10.9.9.9");
    ASSERT_NE(office, nullptr);
    EXPECT_DOUBLE_EQ(office->latitude, 52.52);
    EXPECT_DOUBLE_EQ(office->longitude, 13.40);
    EXPECT_EQ(office->city, "Buero Nord");
    const Location* home = findIn(overrides, "192.168.1.1");
    ASSERT_NE(home, nullptr);
    EXPECT_DOUBLE_EQ(home->latitude, -33.87);
    // A line with no name gives an empty city.
    EXPECT_EQ(home->city, "");
    EXPECT_EQ(findIn(overrides, "8.8.8.8"), nullptr);
}

TEST(Overrides, EmptyTextHasNoRanges) {
    const Overrides overrides = Overrides::parse("", "o.txt");
    EXPECT_EQ(overrides.size(), 0u);
    EXPECT_EQ(findIn(overrides, "0.0.0.0"), nullptr);
}

// Line numbers count comment and blank lines. The prefix length refuses leading zeros and a sign,
// and host bits beyond the prefix are refused. Latitudes refuse a decimal comma, nan and exponent
// notation, even when the value (1e1 = 10) is in range. The line-length limit wins over the name
// limit, as the ten-million-byte line shows. An overlong field is quoted cut to 40 characters
// followed by "...".
TEST(Overrides, BadLineNamesFileLineAndReason) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"10.0.0.0/8 50", "o.txt:1: expected \"CIDR LAT LONG [name]\""},
        {"10.0.0.0/8", "o.txt:1: expected \"CIDR LAT LONG [name]\""},
        {"# c\n\n10.0.0/8 1 2", "o.txt:3: bad IPv4 address \"10.0.0\""},
        {"example.com 1 2", "o.txt:1: bad IPv4 address \"example.com\""},
        {"10.0.0.0/33 1 2", "o.txt:1: bad prefix length \"33\""},
        {"10.0.0.0/ 1 2", "o.txt:1: bad prefix length \"\""},
        {"10.0.0.0/+8 1 2", "o.txt:1: bad prefix length \"+8\""},
        {"10.0.0.0/008 1 2", "o.txt:1: bad prefix length \"008\""},
        {"10.0.0.1/8 1 2", "o.txt:1: address has bits set beyond the prefix length"},
        {"10.0.0.0/8 90.5 2", "o.txt:1: bad latitude \"90.5\" (decimal degrees -90 to 90)"},
        {"10.0.0.0/8 1,5 2", "o.txt:1: bad latitude \"1,5\" (decimal degrees -90 to 90)"},
        {"10.0.0.0/8 nan 2", "o.txt:1: bad latitude \"nan\" (decimal degrees -90 to 90)"},
        {"10.0.0.0/8 1e1 2", "o.txt:1: bad latitude \"1e1\" (decimal degrees -90 to 90)"},
        {"10.0.0.0/8 1 -180.01",
         "o.txt:1: bad longitude \"-180.01\" (decimal degrees -180 to 180)"},
        {"10.0.0.0/8 1 2\r\n10.0.0.0/8 3 4", "o.txt:2: range listed twice"},
        {"10.0.0.0/8 1 2 " + std::string(256, 'n'), "o.txt:1: name longer than 255 bytes"},
        {"#\n" + std::string(1025, '#'), "o.txt:2: line longer than 1024 bytes"},
        {"10.0.0.0/8 1 2 " + std::string(10'000'000, 'n'), "o.txt:1: line longer than 1024 bytes"},
        {"10.0.0.0/8 " + std::string(1000, '7') + " 2",
         "o.txt:1: bad latitude \"" + std::string(40, '7') + "...\" (decimal degrees -90 to 90)"},
    };
    for (const auto& c : cases) {
        // Only the first 60 characters go into the trace, because some inputs are millions of
        // bytes long.
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 60)));
        try {
            Overrides::parse(c.text, "o.txt");
            ADD_FAILURE() << "accepted";
        } catch (const OverrideError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// The message of the OverrideError that loading path throws, or "accepted".
std::string loadError(const std::filesystem::path& path) {
    try {
        Overrides::load(path.string());
        return "accepted";
    } catch (const OverrideError& error) {
        return error.what();
    }
}

// Errors from load carry the path in place of a source name. A missing file reports the system's
// error text, and a directory is refused with a message of its own.
TEST(Overrides, LoadNamesTheFileOfABadLineAndAMissingFile) {
    const TempFolder folder("netgeo-overrides");
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Write("overrides.txt", "10.0.0.0/8 1 2 Lab\nbad line\n");
    EXPECT_EQ(loadError(path), path + ":2: expected \"CIDR LAT LONG [name]\"");

    std::filesystem::remove(path);
    EXPECT_EQ(loadError(path), path + ": cannot be read: No such file or directory");
    const std::string directory = folder.Path().string();
    EXPECT_EQ(loadError(directory), directory + ": cannot be read: it is a directory");
}

// Exactly 255 bytes is within the limit, and the trailing blank after the name is not part of it.
TEST(Overrides, NameOfTheLongestLengthIsKept) {
    const std::string name(255, 'n');
    const Overrides overrides = Overrides::parse("10.0.0.0/8 1 2 " + name + " \n", "o.txt");
    ASSERT_NE(findIn(overrides, "10.1.1.1"), nullptr);
    EXPECT_EQ(findIn(overrides, "10.1.1.1")->city, name);
}

} // namespace
} // namespace netgeo
