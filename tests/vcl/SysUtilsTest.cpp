#include "vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct FloatCase {
    char separator;
    std::string text;
    std::optional<double> value; // none: the conversion fails
};

class StrToFloatCases : public testing::TestWithParam<FloatCase> {
protected:
    void TearDown() override { SetDecimalSeparator(saved_); }
    char saved_ = DecimalSeparator();
};

TEST_P(StrToFloatCases, ConvertsOrFails) {
    const FloatCase& c = GetParam();
    SetDecimalSeparator(c.separator);
    if (c.value) {
        EXPECT_DOUBLE_EQ(StrToFloat(c.text), *c.value) << c.text;
    } else {
        EXPECT_THROW(StrToFloat(c.text), EConvertError) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrToFloatCases,
    testing::Values(FloatCase{',', "48,15", 48.15}, FloatCase{',', " -33,87 ", -33.87},
                    FloatCase{',', "+7", 7.0}, FloatCase{',', "1E3", 1000.0},
                    FloatCase{',', "1,5e-2", 0.015}, FloatCase{',', "0", 0.0},
                    FloatCase{',', ",5", 0.5}, FloatCase{'.', "48.15", 48.15},
                    FloatCase{'.', "-180", -180.0}, FloatCase{',', "48.15", std::nullopt},
                    FloatCase{'.', "48,15", std::nullopt}, FloatCase{',', "", std::nullopt},
                    FloatCase{',', "   ", std::nullopt}, FloatCase{',', "1,2,3", std::nullopt},
                    FloatCase{',', "abc", std::nullopt}, FloatCase{',', "1e", std::nullopt},
                    FloatCase{',', "1e400", std::nullopt}, FloatCase{',', "0x10", std::nullopt},
                    FloatCase{',', "inf", std::nullopt}, FloatCase{',', "nan", std::nullopt},
                    FloatCase{',', "--1", std::nullopt}, FloatCase{',', "1 2", std::nullopt},
                    FloatCase{',', "\t1", std::nullopt}));

TEST(TextRoutines, IntToStr) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(51), "51");
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
}

TEST(TextRoutines, StringReplace) {
    EXPECT_EQ(StringReplace("48.15.3", ".", ",", rfReplaceAll), "48,15,3");
    EXPECT_EQ(StringReplace("48.15.3", ".", ",", 0), "48,15.3");
    EXPECT_EQ(StringReplace("aAa", "a", "b", rfReplaceAll | rfIgnoreCase), "bbb");
    EXPECT_EQ(StringReplace("aaa", "aa", "a", rfReplaceAll), "aa");
    EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
}

TEST(TextRoutines, TrimDropsBlanksAndControlCharacters) {
    EXPECT_EQ(Trim(" \t\r\n 12.5 \x01\r"), "12.5");
    EXPECT_EQ(Trim("a b"), "a b");
    EXPECT_EQ(Trim("  \r\n"), "");
    EXPECT_EQ(Trim("Längen "), "Längen");
}

TEST(TextRoutines, AnsiCompareTextIgnoresCase) {
    EXPECT_EQ(AnsiCompareText("ok", "OK"), 0);
    EXPECT_EQ(AnsiCompareText("Ok", "oK"), 0);
    EXPECT_EQ(AnsiCompareText("ÄRGER", "ärger"), 0);
    EXPECT_NE(AnsiCompareText("OK ", "OK"), 0);
    EXPECT_LT(AnsiCompareText("a", "B"), 0);
    EXPECT_NE(AnsiCompareText("", "OK"), 0);
}

} // namespace
