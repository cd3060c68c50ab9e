#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::vector<std::string> LinesOf(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

struct SplitCase {
    std::string text;
    std::vector<std::string> lines;
};

class StringListSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(StringListSplit, SetTextSplitsAtEveryKindOfLineEnd) {
    TStringList list;
    list.Add("old");
    list.SetText(GetParam().text);
    EXPECT_EQ(LinesOf(list), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringListSplit,
    testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\nb\r\n", {"a", "b"}},
                    SplitCase{"a\nb", {"a", "b"}}, SplitCase{"a\rb\r", {"a", "b"}},
                    SplitCase{"a\n\r\nb", {"a", "", "b"}}, SplitCase{"\r\n\r\n", {"", ""}},
                    SplitCase{"a\r\r\nb", {"a", "", "b"}},
                    SplitCase{std::string("ab\0cd\r\nef", 9), {"ab"}},
                    SplitCase{std::string("\0x", 2), {}}));

TEST(StringList, TextEndsEveryLineWithCrLf) {
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    list.Add("STATUS: OK");
    list.Add("");
    list.Add("LAT: 1.5");
    EXPECT_EQ(list.Text(), "STATUS: OK\r\n\r\nLAT: 1.5\r\n");
    EXPECT_EQ(list.Count(), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexOutsideReadsEmpty) {
    TStringList list;
    list.Add("x");
    EXPECT_EQ(list[-1], "");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[0], "x");
}

TEST(StringList, LoadFromFileReplacesTheLines) {
    const TempFolder folder("tracemap-list");
    const std::string path = folder.Path("lines.txt");
    {
        std::ofstream out(path, std::ios::binary);
        out << "TARGET: 192.0.2.1\nLAT: 48.15\r\nLONG: 11.58\rSTATUS: OK";
        out.write("\0tail", 5);
    }
    TStringList list;
    list.Add("previous");
    list.LoadFromFile(path);
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"TARGET: 192.0.2.1", "LAT: 48.15",
                                                       "LONG: 11.58", "STATUS: OK"}));
}

TEST(StringList, LoadFromMissingFileThrowsAndKeepsTheLines) {
    TStringList list;
    list.Add("kept");
    EXPECT_THROW(list.LoadFromFile("/nonexistent/tracemap/0.txt"), EFOpenError);
    EXPECT_EQ(LinesOf(list), std::vector<std::string>{"kept"});
}

} // namespace
