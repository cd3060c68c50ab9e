#include "ScriptedPlatform.h"

#include "echo/EchoHelper.h"
#include "trace/PingWithTTL.h"
#include "trace/TTLPingTread.h"
#include "win32/Module.h"
#include "win32/WinSock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win32;
using win32::testing::Address;
using win32::testing::Address6;
using win32::testing::ScriptedEchoEngine;
using win32::testing::ScriptedPlatform;

namespace {

std::vector<std::string> LinesOf(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Strings(i));
    return lines;
}

using Lines = std::vector<std::string>;

class Probe : public ::testing::Test {
protected:
    Probe() {
        platform.resolver.AddHost("ziel.example", {"203.0.113.9", "203.0.113.10"});
        platform.resolver.AddHost("router1.example", {"192.0.2.1"});
        platform.resolver.AddForwardOnly("ohne-ptr.example", "198.51.100.77");
    }

    // Answers the attempts in turn.
    void Answer(std::vector<EchoAnswer> answers) {
        auto next = std::make_shared<std::size_t>(0);
        platform.engine.SetResponder([answers, next](const EchoRequest& request) {
            return *next < answers.size() ? answers[(*next)++]
                                          : ScriptedEchoEngine::TimedOut(request.timeout);
        });
    }

    // Everything a call acquires it has released.
    void ExpectReleased() {
        EXPECT_EQ(ModuleLoadCount("ICMP.DLL"), 0);
        EXPECT_EQ(WSAStartupCount(), 0);
        EXPECT_EQ(platform.engine.OpenChannels(), 0);
    }

    ScriptedPlatform platform;
    TStringList list;
};

TEST_F(Probe, ThreeAnsweredEchoesGiveTheMeanAfterTwoPauses) {
    Answer({ScriptedEchoEngine::Reply("203.0.113.9", 10, 57),
            ScriptedEchoEngine::Reply("203.0.113.9", 11, 57),
            ScriptedEchoEngine::Reply("203.0.113.9", 13, 57)});
    list.Add("vorher");
    EXPECT_EQ(PingWithTTL("ziel.example", &list, 7), 11);
    EXPECT_EQ(LinesOf(list),
              (Lines{"AN|203.0.113.9|ziel.example|", "VON|203.0.113.9|ziel.example|10 ms|57 ms|",
                     "VON|203.0.113.9|ziel.example|11 ms|57 ms|",
                     "VON|203.0.113.9|ziel.example|13 ms|57 ms|"}));
    EXPECT_EQ(platform.sleeper.Sleeps(), (std::vector<DWORD>{200, 200}));
    const auto requests = platform.engine.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const EchoRequest& request : requests) {
        EXPECT_EQ(request.destination, Address("203.0.113.9")); // the first address
        EXPECT_EQ(request.ttl, 7);
        EXPECT_EQ(request.timeout, 5000u);
        EXPECT_TRUE(request.data.empty());
    }
    ExpectReleased();
}

TEST_F(Probe, ARouterAnsweringTheFirstEchoEndsTheAttempts) {
    Answer({ScriptedEchoEngine::Expired("192.0.2.1", 3, 255)});
    EXPECT_EQ(PingWithTTL("ziel.example", &list, 1), -1);
    EXPECT_EQ(LinesOf(list),
              (Lines{"AN|203.0.113.9|ziel.example|", "VON|192.0.2.1|router1.example|3 ms|255 ms|",
                     "F||IcmpEcho-Status=11013"}));
    EXPECT_TRUE(platform.sleeper.Sleeps().empty());
    EXPECT_EQ(platform.engine.Requests().size(), 1u);
    ExpectReleased();
}

TEST_F(Probe, ASecondAttemptThatFailsLeavesTheFirstOnesTime) {
    Answer({ScriptedEchoEngine::Reply("203.0.113.9", 20, 60), ScriptedEchoEngine::TimedOut(5000)});
    EXPECT_EQ(PingWithTTL("203.0.113.9", &list, 30), 20);
    EXPECT_EQ(LinesOf(list),
              (Lines{"AN|203.0.113.9|ziel.example|", "VON|203.0.113.9|ziel.example|20 ms|60 ms|",
                     "VON|0.0.0.0||5000 ms|0 ms|", "F||IcmpEcho-Status=11010"}));
    EXPECT_EQ(platform.sleeper.Sleeps(), (std::vector<DWORD>{200}));
    ExpectReleased();
}

TEST_F(Probe, AnAnswerWithoutReverseEntryHasAnEmptyName) {
    Answer({ScriptedEchoEngine::Expired("198.51.100.5", 4, 62)});
    PingWithTTL("ziel.example", &list, 2);
    EXPECT_EQ(list.Strings(1), "VON|198.51.100.5||4 ms|62 ms|");
}

// Most router addresses have no reverse name; such an address is probed all the same, and
// the resolution line names it by the address itself (also when typed in a short form).
TEST_F(Probe, ADottedAddressWithoutReverseNameIsProbedAndNamesItself) {
    for (const char* typed : {"198.51.100.77", "198.51.25677"}) {
        Answer({ScriptedEchoEngine::Expired("192.0.2.1", 3, 255)});
        EXPECT_EQ(PingWithTTL(typed, &list, 1), -1);
        EXPECT_EQ(LinesOf(list),
                  (Lines{"AN|198.51.100.77|198.51.100.77|",
                         "VON|192.0.2.1|router1.example|3 ms|255 ms|", "F||IcmpEcho-Status=11013"}))
            << typed;
        EXPECT_EQ(platform.engine.Requests().back().destination, Address("198.51.100.77"));
    }
    ExpectReleased();
}

// A name whose answers rotate: each call resolves afresh, unless a search scope is open on
// the thread, which keeps the first destination (address and name) for that host text.
TEST_F(Probe, ASearchScopeKeepsTheFirstDestinationOfItsHost) {
    platform.resolver.AddRotatingHost("rr.example", {"203.0.113.1", "203.0.113.2", "203.0.113.3"});
    const auto firstLines = [this](const std::string& host) {
        std::vector<std::string> resolution;
        for (int ttl = 1; ttl <= 3; ++ttl) {
            PingWithTTL(host, &list, ttl);
            resolution.push_back(list.Strings(0));
        }
        return resolution;
    };
    EXPECT_EQ(firstLines("rr.example"),
              (Lines{"AN|203.0.113.1|rr.example|", "AN|203.0.113.2|rr.example|",
                     "AN|203.0.113.3|rr.example|"}));
    {
        const TSearchDestination search;
        EXPECT_EQ(firstLines("rr.example"),
                  (Lines{"AN|203.0.113.1|rr.example|", "AN|203.0.113.1|rr.example|",
                         "AN|203.0.113.1|rr.example|"}));
        // Another host text in the same scope is resolved as usual.
        EXPECT_EQ(firstLines("ziel.example")[2], "AN|203.0.113.9|ziel.example|");
    }
    EXPECT_EQ(firstLines("rr.example")[0], "AN|203.0.113.2|rr.example|");
    ExpectReleased();
}

TEST_F(Probe, WithoutAListTheEchoesAreStillSent) {
    Answer({ScriptedEchoEngine::Reply("203.0.113.9", 4, 60),
            ScriptedEchoEngine::Reply("203.0.113.9", 6, 60),
            ScriptedEchoEngine::Reply("203.0.113.9", 9, 60)});
    EXPECT_EQ(PingWithTTL("ziel.example", nullptr, 5), 6);
    EXPECT_EQ(platform.engine.Requests().size(), 3u);
    ExpectReleased();
}

TEST_F(Probe, OnlyTheLowEightBitsOfTheTtlReachTheRequest) {
    for (int ttl : {255, 256, 257, 300, -1}) {
        Answer({ScriptedEchoEngine::Expired("192.0.2.1", 1, 255)});
        PingWithTTL("ziel.example", &list, ttl);
        EXPECT_EQ(platform.engine.Requests().back().ttl, ttl & 0xff) << ttl;
    }
}

// Over IPv6 (addresses of 2001:db8::/32).
class Probe6 : public Probe {
protected:
    Probe6() {
        platform.resolver.AddHost("ziel6.example", {"2001:db8:0:3::10", "2001:db8:0:3::11"});
        platform.resolver.AddHost("router6.example", {"2001:db8:0:1::1"});
        platform.resolver.AddHost("beide.example", {"2001:db8:0:5::9", "203.0.113.9"});
        platform.resolver.AddForwardOnly("ohne-ptr6.example", "2001:db8:0:4::77");
    }

    void ExpectReleased6() {
        ExpectReleased();
        EXPECT_EQ(ModuleLoadCount("IPHLPAPI.DLL"), 0);
    }
};

// A name with IPv6 addresses only is traced to its first one, as a name with IPv4
// addresses is: three echoes, two pauses, the mean. The reply record carries no hop limit.
TEST_F(Probe6, ANameWithIPv6AddressesOnlyIsEchoedOverIPv6) {
    Answer({ScriptedEchoEngine::Reply("2001:db8:0:3::10", 10, 57),
            ScriptedEchoEngine::Reply("2001:db8:0:3::10", 11, 57),
            ScriptedEchoEngine::Reply("2001:db8:0:3::10", 13, 57)});
    list.Add("vorher");
    EXPECT_EQ(PingWithTTL("ziel6.example", &list, 7), 11);
    EXPECT_EQ(LinesOf(list), (Lines{"AN|2001:db8:0:3::10|ziel6.example|",
                                    "VON|2001:db8:0:3::10|ziel6.example|10 ms||",
                                    "VON|2001:db8:0:3::10|ziel6.example|11 ms||",
                                    "VON|2001:db8:0:3::10|ziel6.example|13 ms||"}));
    EXPECT_EQ(platform.sleeper.Sleeps(), (std::vector<DWORD>{200, 200}));
    const auto requests = platform.engine.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const EchoRequest& request : requests) {
        ASSERT_TRUE(request.destination6.has_value());
        EXPECT_EQ(*request.destination6, Address6("2001:db8:0:3::10"));
        EXPECT_EQ(request.ttl, 7);
        EXPECT_EQ(request.timeout, 5000u);
        EXPECT_TRUE(request.data.empty());
    }
    ExpectReleased6();
}

// An IPv6 address in any of its texts: named by its reverse name, or by its compressed text.
TEST_F(Probe6, AnIPv6AddressIsProbedInItsCompressedText) {
    struct Typed {
        const char* text;
        const char* resolution;
    };
    for (const Typed& typed :
         {Typed{"2001:db8:0:3::10", "AN|2001:db8:0:3::10|ziel6.example|"},
          Typed{"2001:DB8:0:3:0:0:0:10", "AN|2001:db8:0:3::10|ziel6.example|"},
          Typed{"2001:0db8:0000:0003:0000:0000:0000:0010", "AN|2001:db8:0:3::10|ziel6.example|"},
          Typed{"2001:db8:0:4:0::77", "AN|2001:db8:0:4::77|2001:db8:0:4::77|"}}) {
        Answer({ScriptedEchoEngine::Expired("2001:db8:0:1::1", 3, 64)});
        EXPECT_EQ(PingWithTTL(typed.text, &list, 1), -1);
        EXPECT_EQ(LinesOf(list),
                  (Lines{typed.resolution, "VON|2001:db8:0:1::1|router6.example|3 ms||",
                         "F||IcmpEcho-Status=11013"}))
            << typed.text;
    }
    ExpectReleased6();
}

// An IPv4-mapped IPv6 address is the IPv4 address it carries, and is traced over IPv4.
TEST_F(Probe6, AnIPv4MappedAddressIsTracedOverIPv4) {
    for (const char* typed : {"::ffff:198.51.100.77", "::FFFF:c633:644d"}) {
        Answer({ScriptedEchoEngine::Expired("192.0.2.1", 3, 255)});
        EXPECT_EQ(PingWithTTL(typed, &list, 1), -1);
        EXPECT_EQ(list.Strings(0), "AN|198.51.100.77|198.51.100.77|") << typed;
        EXPECT_FALSE(platform.engine.Requests().back().destination6.has_value());
        EXPECT_EQ(platform.engine.Requests().back().destination, Address("198.51.100.77"));
    }
    EXPECT_EQ(PingWithTTL("::ffff:0.0.0.0", &list, 1), -1);
    EXPECT_EQ(list.Strings(0), "F||Adresse ::ffff:0.0.0.0 wurde nicht gefunden !");
    ExpectReleased6();
}

// Every non-zero status ends the attempts as its IPv4 kin does, with its reply line first.
TEST_F(Probe6, EveryFailureStatusEndsTheAttemptsAfterItsReplyLine) {
    for (const IP_STATUS status :
         {IP_HOP_LIMIT_EXCEEDED, IP_DEST_NO_ROUTE, IP_DEST_ADDR_UNREACHABLE, IP_DEST_PROHIBITED,
          IP_DEST_PORT_UNREACHABLE, IP_PACKET_TOO_BIG, IP_PARAMETER_PROBLEM, IP_GENERAL_FAILURE}) {
        EchoAnswer answer = ScriptedEchoEngine::Reply("2001:db8:0:2::1", 4, 0);
        answer.status = status;
        Answer({ScriptedEchoEngine::Reply("2001:db8:0:3::10", 6, 60), answer});
        EXPECT_EQ(PingWithTTL("ziel6.example", &list, 9), 6);
        EXPECT_EQ(LinesOf(list),
                  (Lines{"AN|2001:db8:0:3::10|ziel6.example|",
                         "VON|2001:db8:0:3::10|ziel6.example|6 ms||", "VON|2001:db8:0:2::1||4 ms||",
                         "F||IcmpEcho-Status=" + std::to_string(status)}))
            << status;
    }
    EXPECT_EQ(IP_HOP_LIMIT_EXCEEDED, IP_TTL_EXPIRED_TRANSIT);
    // Nobody answers: the unspecified address and the waited time.
    Answer({ScriptedEchoEngine::TimedOut(5000)});
    EXPECT_EQ(PingWithTTL("ziel6.example", &list, 2), -1);
    EXPECT_EQ(LinesOf(list), (Lines{"AN|2001:db8:0:3::10|ziel6.example|", "VON|::||5000 ms||",
                                    "F||IcmpEcho-Status=11010"}));
    ExpectReleased6();
}

// A name with an IPv4 address is traced over IPv4 as always, even when it has IPv6 ones.
TEST_F(Probe6, ANameWithBothFamiliesIsTracedOverIPv4AsBefore) {
    Answer({ScriptedEchoEngine::Expired("192.0.2.1", 3, 255)});
    EXPECT_EQ(PingWithTTL("beide.example", &list, 1), -1);
    EXPECT_EQ(LinesOf(list),
              (Lines{"AN|203.0.113.9|beide.example|", "VON|192.0.2.1|router1.example|3 ms|255 ms|",
                     "F||IcmpEcho-Status=11013"}));
    ASSERT_EQ(platform.engine.Requests().size(), 1u);
    EXPECT_FALSE(platform.engine.Requests()[0].destination6.has_value());
    EXPECT_EQ(platform.engine.Requests()[0].destination, Address("203.0.113.9"));
    ExpectReleased6();
}

// A search scope keeps an IPv6 destination as it keeps an IPv4 one.
TEST_F(Probe6, ASearchScopeKeepsAnIPv6Destination) {
    platform.resolver.AddRotatingHost("rr6.example", {"2001:db8::1", "2001:db8::2"});
    const TSearchDestination search;
    for (int ttl = 1; ttl <= 3; ++ttl) {
        PingWithTTL("rr6.example", &list, ttl);
        EXPECT_EQ(list.Strings(0), "AN|2001:db8::1|rr6.example|");
    }
    for (const EchoRequest& request : platform.engine.Requests())
        EXPECT_EQ(request.destination6, Address6("2001:db8::1"));
}

// Failures before any echo: one line, -1, nothing sent, everything released; a list
// filled earlier is emptied first.
struct EarlyFailure {
    const char* name;
    std::function<void(ScriptedPlatform&)> arrange;
    std::string host;
    std::string line;
};

class ProbeFailure : public ::testing::TestWithParam<EarlyFailure> {};

TEST_P(ProbeFailure, GivesExactlyOneFailureLine) {
    ScriptedPlatform platform;
    platform.resolver.AddHost("ziel.example", {"203.0.113.9"});
    platform.resolver.AddForwardOnly("ohne-ptr.example", "198.51.100.77");
    platform.resolver.AddHost("ziel6.example", {"2001:db8:0:3::10"});
    GetParam().arrange(platform);
    TStringList list;
    list.Add("alt");
    list.Add("alt");
    EXPECT_EQ(PingWithTTL(GetParam().host, &list, 1), -1);
    EXPECT_EQ(LinesOf(list), Lines{GetParam().line});
    EXPECT_TRUE(platform.engine.Requests().empty());
    EXPECT_EQ(ModuleLoadCount("ICMP.DLL"), 0);
    EXPECT_EQ(ModuleLoadCount("IPHLPAPI.DLL"), 0);
    EXPECT_EQ(WSAStartupCount(), 0);
}

const WinSockStack NotReady{MAKEWORD(1, 0), MAKEWORD(2, 2), false};
const WinSockStack OnlyTwo{MAKEWORD(2, 0), MAKEWORD(2, 2), true};
const WinSockStack OnlyOneZero{MAKEWORD(1, 0), MAKEWORD(1, 0), true};
void Nothing(ScriptedPlatform&) {}

INSTANTIATE_TEST_SUITE_P(
    Causes, ProbeFailure,
    ::testing::Values(
        EarlyFailure{"NoLibrary", [](ScriptedPlatform& p) { p.modules.Unregister("ICMP.DLL"); },
                     "ziel.example", "F||Could not load ICMP.DLL"},
        EarlyFailure{"NoEntryPoint",
                     [](ScriptedPlatform& p) {
                         p.modules.Register(
                             "ICMP.DLL",
                             {{"IcmpCreateFile", reinterpret_cast<FARPROC>(&IcmpCreateFile)},
                              {"IcmpCloseHandle", reinterpret_cast<FARPROC>(&IcmpCloseHandle)}});
                     },
                     "ziel.example", "F||Error getting ICMP proc address"},
        EarlyFailure{"WinSockNotReady", [](ScriptedPlatform& p) { p.winsock = NotReady; },
                     "ziel.example", "F||Winsock-Initialsierungsfehler: 10091"},
        EarlyFailure{"WinSockTooNew", [](ScriptedPlatform& p) { p.winsock = OnlyTwo; },
                     "ziel.example", "F||Winsock-Initialsierungsfehler: 10092"},
        EarlyFailure{"WinSockTooOld", [](ScriptedPlatform& p) { p.winsock = OnlyOneZero; },
                     "ziel.example", "F||Winsock Version 1.1 oder höher nicht vorhanden !"},
        EarlyFailure{"UnknownName", Nothing, "nirgendwo.example",
                     "F||Adresse nirgendwo.example wurde nicht gefunden !"},
        EarlyFailure{"UnspecifiedAddress", Nothing, "0.0.0.0",
                     "F||Adresse 0.0.0.0 wurde nicht gefunden !"},
        EarlyFailure{"Empty", Nothing, "", "F||Adresse  wurde nicht gefunden !"},
        EarlyFailure{"Blanks", Nothing, "   ", "F||Adresse     wurde nicht gefunden !"},
        EarlyFailure{"Bar", Nothing, "a|b", "F||Adresse a|b wurde nicht gefunden !"},
        EarlyFailure{"NonAscii", Nothing, "zähler.example",
                     "F||Adresse zähler.example wurde nicht gefunden !"},
        EarlyFailure{"LeadingDash", Nothing, "-ziel.example",
                     "F||Adresse -ziel.example wurde nicht gefunden !"},
        EarlyFailure{"Huge", Nothing, std::string(65536, 'x'),
                     "F||Adresse " + std::string(65536, 'x') + " wurde nicht gefunden !"},
        EarlyFailure{
            "NoIcmpSocket", [](ScriptedPlatform& p) { p.engine.SetOpenError(ERROR_ACCESS_DENIED); },
            "ziel.example",
            "F||ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep " + EchoHelperPath() +
                " (dem Echo-Hilfsprogramm fehlt CAP_NET_RAW, und "
                "net.ipv4.ping_group_range schließt die Gruppe des Benutzers vom "
                "ICMP-Socket aus)"},
        EarlyFailure{"HelperOfAnotherVersion",
                     [](ScriptedPlatform& p) { p.engine.SetOpenError(ERROR_REVISION_MISMATCH); },
                     "ziel.example",
                     "F||Das Echo-Hilfsprogramm " + EchoHelperPath() +
                         " spricht eine andere Protokollversion als dieses Programm; es gehört "
                         "zu einer anderen Installation"},
        EarlyFailure{"UnspecifiedIPv6Address", Nothing,
                     "::", "F||Adresse :: wurde nicht gefunden !"},
        EarlyFailure{"ZonedIPv6Address", Nothing, "fe80::1%eth0",
                     "F||Adresse fe80::1%eth0 wurde nicht gefunden !"},
        EarlyFailure{"UnknownIPv6Name", Nothing, "nirgendwo6.example",
                     "F||Adresse nirgendwo6.example wurde nicht gefunden !"},
        EarlyFailure{"NoIpHelperLibrary",
                     [](ScriptedPlatform& p) { p.modules.Unregister("IPHLPAPI.DLL"); },
                     "2001:db8::9", "F||Could not load IPHLPAPI.DLL"},
        EarlyFailure{"NoIcmp6EntryPoint",
                     [](ScriptedPlatform& p) {
                         p.modules.Register(
                             "IPHLPAPI.DLL",
                             {{"Icmp6CreateFile", reinterpret_cast<FARPROC>(&Icmp6CreateFile)},
                              {"IcmpCloseHandle", reinterpret_cast<FARPROC>(&IcmpCloseHandle)}});
                     },
                     "2001:db8::9", "F||Error getting ICMP proc address"},
        EarlyFailure{"NoIcmp6Socket",
                     [](ScriptedPlatform& p) { p.engine.SetOpenError(ERROR_ACCESS_DENIED); },
                     "ziel6.example",
                     "F||ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep " +
                         EchoHelperPath() +
                         " (dem Echo-Hilfsprogramm fehlt CAP_NET_RAW, und "
                         "net.ipv4.ping_group_range schließt die Gruppe des Benutzers vom "
                         "ICMP-Socket aus)"},
        EarlyFailure{"IcmpSocketOtherError",
                     [](ScriptedPlatform& p) { p.engine.SetOpenError(ERROR_TOO_MANY_OPEN_FILES); },
                     "ziel.example",
                     "F||ICMP-Socket konnte nicht geöffnet werden (Systemfehler 4)"}),
    [](const ::testing::TestParamInfo<EarlyFailure>& param) { return param.param.name; });

TEST(ProbeFailureFields, AHostWithABarSplitsTheMessage) {
    ScriptedPlatform platform;
    TStringList list;
    PingWithTTL("a|b", &list, 1);
    EXPECT_EQ(TTLPing::GetField(list.Strings(0), "|", 2), "");
    EXPECT_EQ(TTLPing::GetField(list.Strings(0), "|", 3), "Adresse a");
}

} // namespace
