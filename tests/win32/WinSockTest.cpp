#include "ScriptedPlatform.h"

#include "win32/WinSock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace win32;
using win32::testing::ScriptedPlatform;

namespace {

struct VersionCase {
    WinSockStack stack;
    WORD requested;
    int result;
    WORD granted;
};

class WSAStartupVersions : public ::testing::TestWithParam<VersionCase> {
protected:
    ScriptedPlatform platform;
};

TEST_P(WSAStartupVersions, NegotiatesAsWindowsDoes) {
    const VersionCase& c = GetParam();
    platform.winsock = c.stack;
    const int before = WSAStartupCount();
    WSADATA data;
    std::memset(&data, 0xab, sizeof data);
    EXPECT_EQ(WSAStartup(c.requested, &data), c.result);
    if (c.result != WSASYSNOTREADY) {
        EXPECT_EQ(data.wVersion, c.granted);
        EXPECT_EQ(data.wHighVersion, c.stack.highestVersion);
    }
    // Only a start-up that succeeded counts and wants its clean-up.
    EXPECT_EQ(WSAStartupCount(), before + (c.result == 0 ? 1 : 0));
    if (c.result == 0) {
        EXPECT_EQ(WSACleanup(), 0);
    }
    EXPECT_EQ(WSAStartupCount(), before);
}

constexpr WinSockStack Winsock2{MAKEWORD(1, 0), MAKEWORD(2, 2), true};
constexpr WinSockStack OnlyOneZero{MAKEWORD(1, 0), MAKEWORD(1, 0), true};
constexpr WinSockStack OnlyTwo{MAKEWORD(2, 0), MAKEWORD(2, 2), true};
constexpr WinSockStack NotReady{MAKEWORD(1, 0), MAKEWORD(2, 2), false};

INSTANTIATE_TEST_SUITE_P(
    Stacks, WSAStartupVersions,
    ::testing::Values(VersionCase{Winsock2, MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
                      VersionCase{Winsock2, MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
                      VersionCase{Winsock2, MAKEWORD(2, 7), 0, MAKEWORD(2, 2)},
                      VersionCase{Winsock2, MAKEWORD(0, 9), WSAVERNOTSUPPORTED, MAKEWORD(2, 2)},
                      VersionCase{OnlyOneZero, MAKEWORD(1, 1), 0, MAKEWORD(1, 0)},
                      VersionCase{OnlyTwo, MAKEWORD(1, 1), WSAVERNOTSUPPORTED, MAKEWORD(2, 2)},
                      VersionCase{NotReady, MAKEWORD(1, 1), WSASYSNOTREADY, 0}));

TEST(WSACleanup, WithoutAMatchingStartupFails) {
    ASSERT_EQ(WSAStartupCount(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), nullptr), WSAEFAULT);
    EXPECT_EQ(WSAStartupCount(), 0);
}

// Starts WinSock for one test.
struct Started {
    Started() { WSAStartup(MAKEWORD(1, 1), &data); }
    ~Started() { WSACleanup(); }
    WSADATA data;
};

TEST(HostEntry, LookUpsNeedAStartedWinSock) {
    ASSERT_EQ(WSAStartupCount(), 0);
    EXPECT_EQ(gethostbyname("localhost"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(HostEntry, IsPerThreadAndOverwrittenByTheThreadsNextLookUp) {
    ScriptedPlatform platform;
    platform.resolver.AddHost("ziel.example", {"203.0.113.9", "203.0.113.10"});
    platform.resolver.AddHost("router.example", {"192.0.2.1"});
    Started winsock;

    hostent* entry = gethostbyname("ziel.example");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "ziel.example");
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    ASSERT_NE(entry->h_addr_list[1], nullptr);
    EXPECT_EQ(entry->h_addr_list[2], nullptr);
    EXPECT_EQ(std::memcmp(entry->h_addr_list[1], "\xcb\x00\x71\x0a", 4), 0);
    EXPECT_EQ(entry->h_aliases[0], nullptr);

    // Another thread's look-ups leave this thread's entry alone.
    std::thread other([] {
        hostent* mine = gethostbyname("router.example");
        ASSERT_NE(mine, nullptr);
        EXPECT_STREQ(mine->h_name, "router.example");
    });
    other.join();
    EXPECT_STREQ(entry->h_name, "ziel.example");

    const ULONG router = inet_addr("192.0.2.1");
    hostent* reverse = gethostbyaddr(reinterpret_cast<const char*>(&router), 4, AF_INET);
    EXPECT_EQ(reverse, entry); // the same entry, now the router's
    EXPECT_STREQ(entry->h_name, "router.example");
}

TEST(HostEntry, NamesThatNameNoHostAreNotHandedToTheResolver) {
    ScriptedPlatform platform;
    Started winsock;
    const std::string huge(64 * 1024, 'a');
    for (const std::string& name : {std::string(), huge}) {
        EXPECT_EQ(gethostbyname(name.c_str()), nullptr);
        EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    }
    const ULONG none = 0;
    EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(&none), 4, AF_INET), nullptr);
    EXPECT_EQ(platform.resolver.Lookups(), 0);

    EXPECT_EQ(gethostbyname(nullptr), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    const ULONG some = inet_addr("192.0.2.1");
    EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(&some), 16, AF_INET), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(&some), 4, 23), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

// The system resolver, on names that /etc/hosts answers (no name server is asked).
TEST(SystemResolver, AnswersLocalhostBothWays) {
    Started winsock;
    hostent* entry = gethostbyname("localhost");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "localhost");
    EXPECT_EQ(std::memcmp(entry->h_addr_list[0], "\x7f\x00\x00\x01", 4), 0);

    const ULONG loopback = inet_addr("127.0.0.1");
    entry = gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, AF_INET);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "localhost");

    // A dotted name is its own entry.
    entry = gethostbyname("127.0.0.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "127.0.0.1");
}

} // namespace
