#include "win32/CompareString.h"
#include "win32/Kernel32.h"

#include <gtest/gtest.h>

using namespace win32;

namespace {

struct CompareCase {
    const char* a;
    int countA;
    const char* b;
    int countB;
    DWORD flags;
    int expected;
};

class CompareStrings : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareStrings, OrdersAndFoldsCaseAsAsked) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a, c.countA, c.b, c.countB),
              c.expected)
        << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareStrings,
    ::testing::Values(
        CompareCase{"192.0.2.1", -1, "192.0.2.1", -1, NORM_IGNORECASE, CSTR_EQUAL},
        CompareCase{"Router.Example", -1, "rOUTER.eXAMPLE", -1, NORM_IGNORECASE, CSTR_EQUAL},
        CompareCase{"192.0.2.1", -1, "192.0.2.10", -1, NORM_IGNORECASE, CSTR_LESS_THAN},
        CompareCase{"192.0.2.10", -1, "192.0.2.1", -1, NORM_IGNORECASE, CSTR_GREATER_THAN},
        CompareCase{"", -1, "", -1, NORM_IGNORECASE, CSTR_EQUAL},
        CompareCase{"", -1, "192.0.2.1", -1, NORM_IGNORECASE, CSTR_LESS_THAN},
        // Counts limit the texts: the first 9 characters of each are the same address.
        CompareCase{"192.0.2.1|x", 9, "192.0.2.1|y", 9, NORM_IGNORECASE, CSTR_EQUAL},
        CompareCase{"abc", 2, "ab", -1, 0, CSTR_EQUAL}));

TEST(CompareStringCase, WithoutTheFlagCaseCounts) {
    // Which case sorts first is the locale's; that they differ is not.
    const int order =
        CompareStringA(LOCALE_USER_DEFAULT, 0, "Router.Example", -1, "router.example", -1);
    EXPECT_NE(order, CSTR_EQUAL);
    EXPECT_NE(order, 0);
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "router.example", -1, "Router.Example", -1),
              4 - order);
}

TEST(CompareStringErrors, BadArgumentsGiveZeroAndTheLastError) {
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, nullptr, -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0x80000000u, "a", -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "a", -2, "a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
