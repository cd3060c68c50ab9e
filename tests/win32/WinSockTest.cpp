#include "ScriptedPlatform.h"

#include "win32/WinSock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace win32;
using win32::testing::ScriptedPlatform;
using win32::testing::Text6;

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

// The addresses of a getaddrinfo list as texts, "family address port" each, and the
// canonical name of its first record.
struct AddressList {
    int error = 0;
    std::vector<std::string> addresses;
    std::string canonicalName;
};

AddressList Look(const char* node, int family, int flags = 0, const char* service = nullptr) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_flags = flags;
    hints.ai_socktype = 2;
    addrinfo* result = nullptr;
    AddressList list;
    list.error = getaddrinfo(node, service, &hints, &result);
    if (list.error != 0) {
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(WSAGetLastError(), list.error);
        return list;
    }
    if (result->ai_canonname != nullptr)
        list.canonicalName = result->ai_canonname;
    for (const addrinfo* r = result; r != nullptr; r = r->ai_next) {
        EXPECT_EQ(r->ai_socktype, 2);
        char text[INET6_ADDRSTRLEN] = {};
        if (r->ai_family == AF_INET6) {
            EXPECT_EQ(r->ai_addrlen, sizeof(sockaddr_in6));
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(r->ai_addr);
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            list.addresses.push_back("6 " + std::string(text) + " " +
                                     std::to_string(ntohs(in6->sin6_port)));
        } else {
            EXPECT_EQ(r->ai_addrlen, sizeof(sockaddr_in));
            const auto* in = reinterpret_cast<const sockaddr_in*>(r->ai_addr);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            list.addresses.push_back("4 " + std::string(text) + " " +
                                     std::to_string(ntohs(in->sin_port)));
        }
    }
    freeaddrinfo(result);
    return list;
}

using Texts = std::vector<std::string>;

TEST(AddressInfo, ListsTheAddressesOfTheAskedFamilyInTheResolversOrder) {
    ScriptedPlatform platform;
    platform.resolver.AddHost("beide.example", {"2001:db8::9", "203.0.113.9", "2001:db8::a"});
    platform.resolver.AddHost("nur6.example", {"2001:db8:0:3::10"});
    Started winsock;

    AddressList all = Look("beide.example", AF_UNSPEC, AI_CANONNAME);
    EXPECT_EQ(all.error, 0);
    EXPECT_EQ(all.addresses, (Texts{"6 2001:db8::9 0", "4 203.0.113.9 0", "6 2001:db8::a 0"}));
    EXPECT_EQ(all.canonicalName, "beide.example");
    EXPECT_EQ(Look("beide.example", AF_INET6, 0, "33434").addresses,
              (Texts{"6 2001:db8::9 33434", "6 2001:db8::a 33434"}));
    EXPECT_EQ(Look("beide.example", AF_INET).addresses, (Texts{"4 203.0.113.9 0"}));
    EXPECT_EQ(Look("beide.example", AF_INET).canonicalName, ""); // not asked for

    // A name with IPv6 addresses only has no IPv4 data, for gethostbyname too.
    EXPECT_EQ(Look("nur6.example", AF_INET6).addresses, (Texts{"6 2001:db8:0:3::10 0"}));
    EXPECT_EQ(Look("nur6.example", AF_INET).error, WSANO_DATA);
    EXPECT_EQ(gethostbyname("nur6.example"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANO_DATA);
    EXPECT_EQ(Look("nirgendwo.example", AF_UNSPEC).error, WSAHOST_NOT_FOUND);
}

TEST(AddressInfo, AnAddressTextIsItsOwnHostWithoutALookUp) {
    ScriptedPlatform platform;
    Started winsock;
    const AddressList six = Look("2001:DB8:0:3:0:0:0:10", AF_UNSPEC, AI_CANONNAME);
    EXPECT_EQ(six.addresses, (Texts{"6 2001:db8:0:3::10 0"}));
    EXPECT_EQ(six.canonicalName, "2001:DB8:0:3:0:0:0:10");
    EXPECT_EQ(Look("192.0.2.1", AF_UNSPEC).addresses, (Texts{"4 192.0.2.1 0"}));
    EXPECT_EQ(Look("2001:db8::1", AF_INET).error, WSANO_DATA);
    EXPECT_EQ(Look("192.0.2.1", AF_INET6).error, WSANO_DATA);
    EXPECT_EQ(platform.resolver.Lookups(), 0);
}

TEST(AddressInfo, RefusesBadRequestsBeforeAskingTheResolver) {
    ScriptedPlatform platform;
    platform.resolver.AddHost("ziel.example", {"2001:db8::9"});
    addrinfo* result = nullptr;
    EXPECT_EQ(getaddrinfo("ziel.example", nullptr, nullptr, &result), WSANOTINITIALISED);
    Started winsock;
    const std::string huge(64 * 1024, 'a');
    struct Case {
        const char* node;
        int family;
        int flags;
        const char* service;
        int error;
    };
    for (const Case& c :
         {Case{"ziel.example", AF_INET6, AI_NUMERICHOST, nullptr, WSAHOST_NOT_FOUND},
          Case{"", AF_UNSPEC, 0, nullptr, WSAHOST_NOT_FOUND},
          Case{huge.c_str(), AF_UNSPEC, 0, nullptr, WSAHOST_NOT_FOUND},
          Case{nullptr, AF_UNSPEC, 0, "80", WSAHOST_NOT_FOUND},
          Case{"ziel.example", 99, 0, nullptr, WSAEAFNOSUPPORT},
          Case{"ziel.example", AF_UNSPEC, 0x8000, nullptr, WSAEINVAL},
          Case{"ziel.example", AF_UNSPEC, 0, "http", WSATYPE_NOT_FOUND},
          Case{"ziel.example", AF_UNSPEC, 0, "65536", WSATYPE_NOT_FOUND}})
        EXPECT_EQ(Look(c.node, c.family, c.flags, c.service).error, c.error)
            << (c.node != nullptr ? std::string(c.node).substr(0, 20) : "null");
    EXPECT_EQ(platform.resolver.Lookups(), 0);
    EXPECT_EQ(getaddrinfo("ziel.example", nullptr, nullptr, nullptr), WSAEFAULT);
}

// getnameinfo of an IPv6 or IPv4 socket address: the name, the address text, or an error.
TEST(NameInfo, NamesAnAddressOrWritesItsText) {
    ScriptedPlatform platform;
    platform.resolver.AddHost("router6.example", {"2001:db8:0:1::1"});
    platform.resolver.AddHost("router4.example", {"192.0.2.1"});
    Started winsock;
    const auto six = [](const char* text, USHORT port = 0) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        inet_pton(AF_INET6, text, &address.sin6_addr);
        return address;
    };
    const auto name = [](const auto& address, int flags, socklen_t length = sizeof address) {
        char host[NI_MAXHOST] = "unverändert";
        const int error = getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host,
                                      sizeof host, nullptr, 0, flags);
        return error != 0 ? "error " + std::to_string(error) : std::string(host);
    };
    EXPECT_EQ(name(six("2001:db8:0:1:0:0:0:1"), 0), "router6.example");
    EXPECT_EQ(name(six("2001:db8:0:1::1"), NI_NUMERICHOST), "2001:db8:0:1::1");
    EXPECT_EQ(name(six("2001:db8:0:2::1"), 0), "2001:db8:0:2::1");
    EXPECT_EQ(name(six("2001:db8:0:2::1"), NI_NAMEREQD), "error 11001");
    EXPECT_EQ(name(six("::"), NI_NAMEREQD), "error 11001"); // a time-out's address
    EXPECT_EQ(name(six("2001:db8:0:1::1"), 0, sizeof(sockaddr_in6) - 1), "error 10014");
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_addr.s_addr = inet_addr("192.0.2.1");
    EXPECT_EQ(name(four, NI_NAMEREQD), "router4.example");
    sockaddr_in other = four;
    other.sin_family = 99;
    EXPECT_EQ(name(other, 0), "error 10047");

    // The port is the service; a buffer too small for the text is an error.
    const sockaddr_in6 withPort = six("2001:db8:0:1::1", 33434);
    char host[8];
    char service[NI_MAXSERV];
    EXPECT_EQ(getnameinfo(reinterpret_cast<const sockaddr*>(&withPort), sizeof withPort, nullptr, 0,
                          service, sizeof service, NI_NUMERICSERV),
              0);
    EXPECT_STREQ(service, "33434");
    EXPECT_EQ(getnameinfo(reinterpret_cast<const sockaddr*>(&withPort), sizeof withPort, host,
                          sizeof host, nullptr, 0, 0),
              WSAEFAULT);
}

// The system resolver, on names that /etc/hosts answers (no name server is asked). Its
// addresses come as the C library gives them, repeats included: where the hosts file has
// "::1 localhost" too, as Debian's installer writes it, glibc answers an IPv4 question for
// localhost with 127.0.0.1 twice (it reads that line's ::1 as 127.0.0.1). A trace takes the
// first address.
TEST(SystemResolver, AnswersLocalhostBothWays) {
    Started winsock;
    hostent* entry = gethostbyname("localhost");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "localhost");
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    for (char** address = entry->h_addr_list; *address != nullptr; ++address)
        EXPECT_EQ(std::memcmp(*address, "\x7f\x00\x00\x01", 4), 0);

    const ULONG loopback = inet_addr("127.0.0.1");
    entry = gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, AF_INET);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "localhost");

    // A dotted name is its own entry.
    entry = gethostbyname("127.0.0.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "127.0.0.1");

    // The protocol-independent calls ask it as well.
    const AddressList list = Look("localhost", AF_INET, AI_CANONNAME);
    ASSERT_FALSE(list.addresses.empty());
    for (const std::string& address : list.addresses)
        EXPECT_EQ(address, "4 127.0.0.1 0");
    EXPECT_EQ(list.canonicalName, "localhost");
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = loopback;
    char host[NI_MAXHOST];
    ASSERT_EQ(getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, host, sizeof host,
                          nullptr, 0, NI_NAMEREQD),
              0);
    EXPECT_STREQ(host, "localhost");
}

} // namespace
