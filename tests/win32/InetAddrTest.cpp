#include "win32/WinSock.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace win32;

namespace {

// Host-order value of a network-order address, for readable expectations.
std::uint32_t HostOrder(ULONG network) {
    std::uint8_t b[4];
    std::memcpy(b, &network, 4);
    return static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

struct AddrCase {
    const char* text;
    std::uint32_t expected; // host order; 0xffffffff for INADDR_NONE
};

class InetAddr : public ::testing::TestWithParam<AddrCase> {};

TEST_P(InetAddr, ReadsDottedFormsAndRejectsEverythingElse) {
    EXPECT_EQ(HostOrder(inet_addr(GetParam().text)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InetAddr,
    ::testing::Values(AddrCase{"192.0.2.1", 0xc0000201}, AddrCase{"0.0.0.0", 0},
                      AddrCase{"127.1", 0x7f000001}, AddrCase{"10.1.2", 0x0a010002},
                      AddrCase{"0x7f.0.0.1", 0x7f000001}, AddrCase{"010.0.0.1", 0x08000001},
                      AddrCase{"3221225985", 0xc0000201}, AddrCase{"", 0xffffffff},
                      AddrCase{" ", 0xffffffff}, AddrCase{"192.0.2.1 ", 0xffffffff},
                      AddrCase{"256.0.0.1", 0xffffffff}, AddrCase{"1.2.3.4.5", 0xffffffff},
                      AddrCase{"1..2.3", 0xffffffff}, AddrCase{"08.0.0.1", 0xffffffff},
                      AddrCase{"1.2.65536", 0xffffffff}, AddrCase{"localhost", 0xffffffff},
                      AddrCase{"-1.2.3.4", 0xffffffff}, AddrCase{"4294967296", 0xffffffff}));

TEST(InetNtoa, WritesDottedDecimalIntoAPerThreadBuffer) {
    in_addr a{inet_addr("203.0.113.254")};
    char* text = inet_ntoa(a);
    EXPECT_STREQ(text, "203.0.113.254");
    in_addr b{inet_addr("0.0.0.0")};
    EXPECT_EQ(inet_ntoa(b), text); // the same buffer, overwritten
    EXPECT_STREQ(text, "0.0.0.0");
}

} // namespace
