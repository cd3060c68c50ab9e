#include "trace/TTLPingTread.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct FieldCase {
    const char* text;
    const char* delimiter;
    int index;
    const char* expected;
};

class GetField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(GetField, SplitsAtTheDelimiter) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(TTLPing::GetField(c.text, c.delimiter, c.index), c.expected)
        << '"' << c.text << "\" index " << c.index;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GetField,
    ::testing::Values(
        // Resolution line.
        FieldCase{"AN|203.0.113.9|ziel.example|", "|", 1, "AN"},
        FieldCase{"AN|203.0.113.9|ziel.example|", "|", 2, "203.0.113.9"},
        FieldCase{"AN|203.0.113.9|ziel.example|", "|", 3, "ziel.example"},
        FieldCase{"AN|203.0.113.9|ziel.example|", "|", 4, ""},
        FieldCase{"AN|203.0.113.9|ziel.example|", "|", 5, ""},
        // Reply line without a name.
        FieldCase{"VON|192.0.2.1||3 ms|255 ms|", "|", 3, ""},
        FieldCase{"VON|192.0.2.1||3 ms|255 ms|", "|", 4, "3 ms"},
        FieldCase{"VON|192.0.2.1||3 ms|255 ms|", "|", 5, "255 ms"},
        // Failure line; a "|" in the message ends field 3.
        FieldCase{"F||Adresse a|b wurde nicht gefunden !", "|", 1, "F"},
        FieldCase{"F||Adresse a|b wurde nicht gefunden !", "|", 2, ""},
        FieldCase{"F||Adresse a|b wurde nicht gefunden !", "|", 3, "Adresse a"},
        FieldCase{"F||Adresse a|b wurde nicht gefunden !", "|", 4, "b wurde nicht gefunden !"},
        // Index and delimiter out of range.
        FieldCase{"AN|x|", "|", 0, ""}, FieldCase{"AN|x|", "|", -5, ""},
        FieldCase{"AN|x|", "|", INT_MIN, ""}, FieldCase{"AN|x|", "|", INT_MAX, ""},
        FieldCase{"AN|x|", "", 1, ""},
        // No delimiter, empty text, leading delimiter.
        FieldCase{"ohne", "|", 1, "ohne"}, FieldCase{"ohne", "|", 2, ""}, FieldCase{"", "|", 1, ""},
        FieldCase{"", "|", 3, ""}, FieldCase{"|a", "|", 1, ""}, FieldCase{"|a", "|", 2, "a"},
        // A longer delimiter is found whole but skipped by one character only.
        FieldCase{"a::b::c", "::", 1, "a"}, FieldCase{"a::b::c", "::", 2, ":b"}));

} // namespace
