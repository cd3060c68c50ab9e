// The probe on real sockets, in network namespaces that each test builds and removes:
// client - r1 - r2 - r3 (silent) - r4 (no name) - ziel.
#include "Netns.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>

using netns::Output;
using netns::Topology;
using netns::Values;

namespace {

// How the probe gets its ICMP socket.
struct SocketKind {
    const char* name;
    bool rangeOpen; // net.ipv4.ping_group_range admits every group
    const char* user;
    const char* expected;
    bool installed = false; // the probe run from an installation whose helper has cap_net_raw
};

void PrintTo(const SocketKind& kind, std::ostream* out) {
    *out << kind.name;
}

class Namespaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (netns::Unavailable().empty())
            Topology::Sweep();
    }

    void SetUp() override {
        const std::string why = netns::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        topology = std::make_unique<Topology>();
        ASSERT_TRUE(topology->Ok()) << topology->Error();
        topology->SetProbeHelper(PROBE_HELPER);
    }

    // The helper's slots: slot number -> text.
    static std::map<int, std::string> Slots(const std::string& out) {
        std::map<int, std::string> slots;
        for (const std::string& value : Values(out, "SLOT")) {
            const std::size_t blank = value.find(' ');
            slots[std::stoi(value.substr(0, blank))] = value.substr(blank + 1);
        }
        return slots;
    }

    std::unique_ptr<Topology> topology;
};

class WithSocketKind : public Namespaces, public ::testing::WithParamInterface<SocketKind> {
protected:
    void SetUp() override {
        Namespaces::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        topology->SetPingGroupRange(GetParam().rangeOpen);
        if (GetParam().installed) {
            installation = std::make_unique<netns::Installation>(PROBE_HELPER, true);
            ASSERT_TRUE(installation->Ok()) << installation->Error();
            topology->SetProbeHelper(installation->Program());
        }
        const Output kind = topology->Helper(GetParam().user, {"kind"});
        ASSERT_EQ(Values(kind.out, "KIND"), std::vector<std::string>{GetParam().expected});
    }

    Output Echo(const std::string& address, int ttl, int timeout) {
        return topology->Helper(GetParam().user,
                                {"echo", address, std::to_string(ttl), std::to_string(timeout)});
    }

    std::unique_ptr<netns::Installation> installation;

    static void ExpectAnswer(const Output& echo, const std::string& status,
                             const std::string& address, const std::string& ttl) {
        EXPECT_EQ(Values(echo.out, "STATUS"), std::vector<std::string>{status}) << echo.out;
        EXPECT_EQ(Values(echo.out, "ADDRESS"), std::vector<std::string>{address}) << echo.out;
        EXPECT_EQ(Values(echo.out, "REPLYTTL"), std::vector<std::string>{ttl}) << echo.out;
    }
};

TEST_P(WithSocketKind, AWholeSearchFindsEveryHopAndWaitsOutTheSilentOne) {
    const Output trace = topology->Helper(GetParam().user, {"trace", "ziel.tracemap.test"});
    ASSERT_EQ(trace.status, 0);
    EXPECT_EQ(Values(trace.out, "TTL"), std::vector<std::string>{"6"});
    const std::map<int, std::string> slots = Slots(trace.out);
    ASSERT_EQ(slots.size(), 7u) << trace.out;
    EXPECT_EQ(slots.at(0), "AN|203.0.113.2|ziel.tracemap.test|");
    const std::pair<int, const char*> expected[] = {
        {2, R"(VON\|192\.0\.2\.2\|r1\.tracemap\.test\|\d{1,3} ms\|64 ms\|)"},
        {3, R"(VON\|192\.0\.2\.6\|r2\.tracemap\.test\|\d{1,3} ms\|63 ms\|)"},
        {4, R"(VON\|0\.0\.0\.0\|\|5\d{3} ms\|0 ms\|)"},
        {5, R"(VON\|198\.51\.100\.6\|\|\d{1,3} ms\|61 ms\|)"},
        {6, R"(VON\|203\.0\.113\.2\|ziel\.tracemap\.test\|\d{1,3} ms\|60 ms\|)"}};
    for (const auto& [slot, pattern] : expected)
        EXPECT_TRUE(std::regex_match(slots.at(slot), std::regex(pattern)))
            << "slot " << slot << ": " << slots.at(slot);
    EXPECT_EQ(slots.at(50), "203.0.113.2");
}

// The same route over IPv6, to a name with an IPv6 address only and to an address typed in
// a long form; the handle for ICMPv6 is of the same kind as for ICMP.
TEST_P(WithSocketKind, AnIPv6SearchFindsEveryHopAndWaitsOutTheSilentOne) {
    const Output kind = topology->Helper(GetParam().user, {"kind6"});
    ASSERT_EQ(Values(kind.out, "KIND"), std::vector<std::string>{GetParam().expected});
    const std::pair<int, const char*> expected[] = {
        {2, R"(VON\|2001:db8:0:1::2\|r1\.tracemap\.test\|\d{1,3} ms\|\|)"},
        {3, R"(VON\|2001:db8:0:2::2\|r2\.tracemap\.test\|\d{1,3} ms\|\|)"},
        {4, R"(VON\|::\|\|5\d{3} ms\|\|)"},
        {5, R"(VON\|2001:db8:0:4::2\|\|\d{1,3} ms\|\|)"},
        {6, R"(VON\|2001:db8:0:5::2\|ziel6\.tracemap\.test\|\d{1,3} ms\|\|)"}};
    for (const char* host : {"ziel6.tracemap.test", "2001:DB8:0:5:0:0:0:0002"}) {
        const Output trace = topology->Helper(GetParam().user, {"trace", host});
        ASSERT_EQ(trace.status, 0);
        EXPECT_EQ(Values(trace.out, "TTL"), std::vector<std::string>{"6"}) << host;
        const std::map<int, std::string> slots = Slots(trace.out);
        ASSERT_EQ(slots.size(), 7u) << trace.out;
        EXPECT_EQ(slots.at(0), "AN|2001:db8:0:5::2|ziel6.tracemap.test|");
        for (const auto& [slot, pattern] : expected)
            EXPECT_TRUE(std::regex_match(slots.at(slot), std::regex(pattern)))
                << host << " slot " << slot << ": " << slots.at(slot);
        EXPECT_EQ(slots.at(50), "2001:db8:0:5::2");
    }
}

// A name with addresses of both families is traced over IPv4, as it always was.
TEST_F(Namespaces, ANameWithBothFamiliesIsTracedOverIPv4) {
    const Output ping = topology->Helper("", {"ping", "ziel.tracemap.test", "64"});
    const std::vector<std::string> lines = Values(ping.out, "LINE");
    ASSERT_EQ(lines.size(), 4u) << ping.out;
    EXPECT_EQ(lines[0], "AN|203.0.113.2|ziel.tracemap.test|");
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(R"(VON\|203\.0\.113\.2\|ziel\.tracemap\.test\|\d{1,3} ms\|60 ms\|)")))
        << lines[1];
}

// Someone else pings the same destination from the same namespace all the while: the
// destination's replies and the second router's time-exceeded messages to that pinger
// reach this namespace, and none of them is taken for the answer to our request.
TEST_P(WithSocketKind, AnswersToAConcurrentPingAreNeverTakenForOurs) {
    const pid_t flood = topology->StartHelper({"flood", "203.0.113.2", "6000"});

    const Output silent = Echo("203.0.113.2", 3, 1500);
    ExpectAnswer(silent, "11010", "0.0.0.0", "0");
    ASSERT_EQ(Values(silent.out, "RTT").size(), 1u);
    EXPECT_GE(std::stoi(Values(silent.out, "RTT")[0]), 1500);
    // A wait that began again at every foreign answer would last as long as the flood (6 s):
    // well beyond this bound, which leaves a loaded machine seconds to spare.
    EXPECT_LT(std::stoi(Values(silent.out, "RTT")[0]), 5000);

    ExpectAnswer(Echo("203.0.113.2", 2, 1500), "11013", "192.0.2.6", "63");
    ExpectAnswer(Echo("203.0.113.2", 64, 1500), "0", "203.0.113.2", "60");
    // From the first router, whose route-error budget the second router's messages to the
    // pinger do not touch.
    ExpectAnswer(Echo("203.0.113.70", 64, 1500), "11003", "192.0.2.2", "64");

    Topology::Wait(flood, 15);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WithSocketKind,
    ::testing::Values(SocketKind{"DatagramAsNobody", true, "nobody", "datagram"},
                      SocketKind{"RawAsRoot", false, "", "raw"},
                      SocketKind{"HelperAsNobody", false, "nobody", "helper", true}),
    [](const ::testing::TestParamInfo<SocketKind>& kind) { return kind.param.name; });

// Neither socket is allowed and the installation's echo helper lacks its capability.
TEST_F(Namespaces, WithoutAnyIcmpSocketTheSearchEndsWithTheReasonAndTheRemedy) {
    topology->SetPingGroupRange(false);
    const netns::Installation installation(PROBE_HELPER, false);
    ASSERT_TRUE(installation.Ok()) << installation.Error();
    topology->SetProbeHelper(installation.Program());
    const Output trace = topology->Helper("nobody", {"trace", "ziel.tracemap.test"});
    EXPECT_EQ(Values(trace.out, "TTL"), std::vector<std::string>{"2"});
    const std::map<int, std::string> slots = Slots(trace.out);
    ASSERT_EQ(slots.size(), 1u) << trace.out;
    EXPECT_EQ(slots.at(2), "F||ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep " +
                               installation.Helper() +
                               " (dem Echo-Hilfsprogramm fehlt CAP_NET_RAW, und "
                               "net.ipv4.ping_group_range schließt die Gruppe des Benutzers vom "
                               "ICMP-Socket aus)");
}

// Host texts as typed, through the system resolver: each ends the probe with the
// not-found line, by itself (the run's limit kills a probe that hangs: status -1).
TEST_F(Namespaces, HostTextsThatNameNoHostGiveTheNotFoundLine) {
    topology->SetPingGroupRange(true);
    const std::string texts[] = {"",
                                 std::string(64 * 1024, 'a'),
                                 "   ",
                                 "ziel|tracemap.test",
                                 "zähler.tracemap.test",
                                 "-ziel.tracemap.test",
                                 "2001:db8:0:5::2%2", // a zone, which the C library reads
                                 "::"};
    for (const std::string& text : texts) {
        const Output probe = topology->Helper("nobody", {"ping", text, "1"});
        EXPECT_EQ(probe.status, 0) << text.substr(0, 40);
        EXPECT_EQ(probe.out, "LINE F||Adresse " + text + " wurde nicht gefunden !\nRESULT -1\n")
            << text.substr(0, 40);
    }
    // A dotted address with a name probes.
    const Output named = topology->Helper("nobody", {"ping", "203.0.113.2", "2"});
    EXPECT_EQ(Values(named.out, "LINE")[0], "AN|203.0.113.2|ziel.tracemap.test|");
    EXPECT_EQ(Values(named.out, "LINE")[2], "F||IcmpEcho-Status=11013");
}

} // namespace
