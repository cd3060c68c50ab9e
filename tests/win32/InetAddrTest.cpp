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

// inet_pton reads every standard IPv6 text and inet_ntop writes the compressed one; null
// for the texts inet_pton refuses.
struct Ipv6Case {
    const char* text;
    const char* compressed;
};

class Ipv6Text : public ::testing::TestWithParam<Ipv6Case> {};

TEST_P(Ipv6Text, ReadsStandardFormsAndWritesTheCompressedOne) {
    const Ipv6Case& c = GetParam();
    std::uint8_t bytes[16];
    const INT read = inet_pton(AF_INET6, c.text, bytes);
    ASSERT_EQ(read, c.compressed != nullptr ? 1 : 0) << c.text;
    if (c.compressed == nullptr)
        return;
    char text[INET6_ADDRSTRLEN];
    EXPECT_STREQ(inet_ntop(AF_INET6, bytes, text, sizeof text), c.compressed) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Ipv6Text,
    ::testing::Values(
        Ipv6Case{"2001:db8:0:3::10", "2001:db8:0:3::10"},
        Ipv6Case{"2001:0DB8:0000:0003:0000:0000:0000:0010", "2001:db8:0:3::10"},
        Ipv6Case{"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        Ipv6Case{"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},    // the first of equal runs
        Ipv6Case{"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},          // the longest run
        Ipv6Case{"2001:db8:0:0:1:0:0:0", "2001:db8:0:0:1::"}, Ipv6Case{"::", "::"},
        Ipv6Case{"0:0:0:0:0:0:0:1", "::1"}, Ipv6Case{"1::", "1::"},
        Ipv6Case{"FE80::AB:1", "fe80::ab:1"}, Ipv6Case{"::ffff:c000:201", "::ffff:192.0.2.1"},
        Ipv6Case{"::ffff:192.0.2.1", "::ffff:192.0.2.1"}, Ipv6Case{"::192.0.2.1", "::c000:201"},
        Ipv6Case{"1111:2222:3333:4444:5555:6666:7777:8888",
                 "1111:2222:3333:4444:5555:6666:7777:8888"},
        Ipv6Case{"", nullptr}, Ipv6Case{"2001:db8::1::2", nullptr},
        Ipv6Case{"2001:db8:::1", nullptr}, Ipv6Case{"fe80::1%eth0", nullptr},
        Ipv6Case{"12345::", nullptr}, Ipv6Case{"1:2:3:4:5:6:7:8:9", nullptr},
        Ipv6Case{" ::1", nullptr}, Ipv6Case{"::1 ", nullptr}, Ipv6Case{"2001:db8::g", nullptr},
        Ipv6Case{"192.0.2.1", nullptr}, Ipv6Case{"[::1]", nullptr}));

TEST(InetPton, ReadsStrictDottedIPv4AndRefusesOtherFamilies) {
    ULONG address = 0;
    EXPECT_EQ(inet_pton(AF_INET, "192.0.2.1", &address), 1);
    EXPECT_EQ(HostOrder(address), 0xc0000201u);
    for (const char* loose : {"127.1", "0x7f.0.0.1", "010.0.0.1", "::1"})
        EXPECT_EQ(inet_pton(AF_INET, loose, &address), 0) << loose;
    EXPECT_EQ(inet_pton(99, "192.0.2.1", &address), -1);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(inet_pton(AF_INET6, nullptr, &address), -1);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST(InetNtop, WritesIntoTheCallersBufferWhenItFits) {
    const ULONG address = inet_addr("203.0.113.254");
    char text[INET6_ADDRSTRLEN];
    EXPECT_EQ(inet_ntop(AF_INET, &address, text, sizeof text), text);
    EXPECT_STREQ(text, "203.0.113.254");
    std::uint8_t longest[16];
    ASSERT_EQ(inet_pton(AF_INET6, "1111:2222:3333:4444:5555:6666:7777:8888", longest), 1);
    EXPECT_EQ(inet_ntop(AF_INET6, longest, text, 39), nullptr); // no room for the end
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_NE(inet_ntop(AF_INET6, longest, text, 40), nullptr);
    EXPECT_EQ(inet_ntop(99, longest, text, sizeof text), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

} // namespace
