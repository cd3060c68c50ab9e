#include "ScriptedRoute.h"

#include "trace/TTLPingTread.h"
#include "win32/Module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace win32;
using win32::testing::Address;
using win32::testing::ExampleRoute;
using win32::testing::Gated;
using win32::testing::ScriptedPlatform;
using win32::testing::ScriptedRoute;

namespace {

class ProbeThread : public ::testing::Test {
protected:
    ProbeThread() { win32::testing::AddExampleNames(platform.resolver); }

    // Runs a whole search to its end, as the search control starts it.
    std::unique_ptr<TTLPing> Run(const std::string& host) {
        auto ping = std::make_unique<TTLPing>(true);
        ping->Host = host;
        ping->TTL = 1;
        ping->Resume();
        ping->WaitFor();
        return ping;
    }

    static std::vector<std::string> Routers(int count) {
        std::vector<std::string> routers;
        for (int i = 1; i <= count; ++i)
            routers.push_back("192.0.2." + std::to_string(i));
        return routers;
    }

    ScriptedPlatform platform;
};

TEST_F(ProbeThread, DestinationAtTtlOne) {
    platform.engine.SetResponder(ScriptedRoute{{}, "203.0.113.9"});
    auto ping = Run("ziel.example");
    EXPECT_EQ(ping->TTL, 2);
    EXPECT_FALSE(ping->Running);
    EXPECT_EQ(ping->Hops[0], "AN|203.0.113.9|ziel.example|");
    EXPECT_EQ(ping->Hops[1], "");
    EXPECT_EQ(ping->Hops[2], "VON|203.0.113.9|ziel.example|20 ms|63 ms|");
    EXPECT_EQ(ping->Hops[3], "");
    EXPECT_EQ(ping->Hops[50], "203.0.113.9");
    EXPECT_EQ(platform.engine.ProbedTtls(), (std::vector<int>{1}));
}

TEST_F(ProbeThread, KeepsTheFirstReplyLineOfEveryProbeIncludingASilentHop) {
    platform.engine.SetResponder(ExampleRoute());
    auto ping = Run("ziel.example");
    EXPECT_EQ(ping->TTL, 5);
    EXPECT_EQ(ping->Hops[2], "VON|192.0.2.1|router1.example|3 ms|255 ms|");
    EXPECT_EQ(ping->Hops[3], "VON|0.0.0.0||5000 ms|0 ms|");
    EXPECT_EQ(ping->Hops[4], "VON|198.51.100.1|router3.example|5 ms|255 ms|");
    EXPECT_EQ(ping->Hops[5], "VON|203.0.113.9|ziel.example|20 ms|60 ms|");
    EXPECT_EQ(ping->Hops[6], "");
    EXPECT_EQ(ping->Hops[50], "203.0.113.9");
}

// Over IPv6 the slots carry compressed addresses, and the search ends at the destination.
TEST_F(ProbeThread, AnIPv6RouteEndsAtItsDestination) {
    win32::testing::AddExampleNames6(platform.resolver);
    platform.engine.SetResponder(win32::testing::ExampleRoute6());
    auto ping = Run("2001:DB8:0:3:0:0:0:10");
    EXPECT_EQ(ping->TTL, 5);
    EXPECT_EQ(ping->Hops[0], "AN|2001:db8:0:3::10|ziel6.example|");
    EXPECT_EQ(ping->Hops[2], "VON|2001:db8:0:1::1|router6-1.example|3 ms||");
    EXPECT_EQ(ping->Hops[3], "VON|::||5000 ms||");
    EXPECT_EQ(ping->Hops[4], "VON|2001:db8:0:2::1||5 ms||");
    EXPECT_EQ(ping->Hops[5], "VON|2001:db8:0:3::10|ziel6.example|20 ms||");
    EXPECT_EQ(ping->Hops[6], "");
    EXPECT_EQ(ping->Hops[50], "2001:db8:0:3::10");
    EXPECT_EQ(platform.engine.ProbedTtls(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ProbeThread, DestinationAtTtl49TakesOverSlot50) {
    platform.engine.SetResponder(ScriptedRoute{Routers(48), "203.0.113.9"});
    auto ping = Run("ziel.example");
    EXPECT_EQ(ping->TTL, 50);
    EXPECT_EQ(ping->Hops[49], "VON|192.0.2.48||50 ms|255 ms|");
    EXPECT_EQ(ping->Hops[50], "VON|203.0.113.9|ziel.example|20 ms|15 ms|");
    EXPECT_EQ(ping->Hops[51], "");
}

TEST_F(ProbeThread, ADestinationThatNeverAnswersEndsAfterProbe50) {
    platform.engine.SetResponder(ScriptedRoute{Routers(60), ""});
    auto ping = Run("ziel.example");
    EXPECT_EQ(ping->TTL, 51);
    EXPECT_EQ(ping->Hops[50], "VON|192.0.2.49||51 ms|255 ms|");
    EXPECT_EQ(ping->Hops[51], "VON|192.0.2.50||52 ms|255 ms|");
    EXPECT_EQ(ping->Hops[0], "AN|203.0.113.9|ziel.example|");
    const std::vector<int> ttls = platform.engine.ProbedTtls();
    ASSERT_EQ(ttls.size(), 50u);
    EXPECT_EQ(ttls.front(), 1);
    EXPECT_EQ(ttls.back(), 50);
}

// Round-robin DNS: every look-up of the name answers another of three addresses, each
// behind its own route. The search keeps to the address its first probe resolved.
TEST_F(ProbeThread, ANameWithRotatingAnswersGivesOneRouteToOneDestination) {
    platform.resolver.AddRotatingHost("rr.example", {"203.0.113.1", "203.0.113.2", "203.0.113.3"});
    const std::map<IPAddr, ScriptedRoute> routes{
        {Address("203.0.113.1"), {{"192.0.2.11", "192.0.2.12"}, "203.0.113.1"}},
        {Address("203.0.113.2"), {{"192.0.2.21", "192.0.2.22", "192.0.2.23"}, "203.0.113.2"}},
        {Address("203.0.113.3"), {{"192.0.2.31"}, "203.0.113.3"}}};
    platform.engine.SetResponder(
        [routes](const EchoRequest& request) { return routes.at(request.destination)(request); });
    auto ping = Run("rr.example");
    for (const EchoRequest& request : platform.engine.Requests())
        EXPECT_EQ(request.destination, Address("203.0.113.1"));
    EXPECT_EQ(ping->TTL, 4);
    EXPECT_EQ(ping->Hops[0], "AN|203.0.113.1|rr.example|");
    EXPECT_EQ(ping->Hops[2], "VON|192.0.2.11||3 ms|255 ms|");
    EXPECT_EQ(ping->Hops[3], "VON|192.0.2.12||4 ms|255 ms|");
    EXPECT_EQ(ping->Hops[4], "VON|203.0.113.1|rr.example|20 ms|61 ms|");
    EXPECT_EQ(ping->Hops[50], "203.0.113.1");
}

TEST_F(ProbeThread, AnUnresolvableHostEndsWithTheFailureLineInSlot2) {
    auto ping = Run("nirgendwo.example");
    EXPECT_EQ(ping->TTL, 2);
    EXPECT_EQ(ping->Hops[2], "F||Adresse nirgendwo.example wurde nicht gefunden !");
    EXPECT_EQ(ping->Hops[0], "");
    EXPECT_EQ(ping->Hops[50], "");
    EXPECT_FALSE(ping->Running);
}

TEST_F(ProbeThread, AFailureBeforeEchoingAtTtl50GoesToSlot51) {
    // The library goes away while probe 49 runs, so probe 50 cannot load it.
    ScriptedRoute route{Routers(60), ""};
    platform.engine.SetResponder([this, route](const EchoRequest& request) {
        if (request.ttl == 49)
            platform.modules.Unregister("ICMP.DLL");
        return route(request);
    });
    auto ping = Run("ziel.example");
    EXPECT_EQ(ping->TTL, 51);
    EXPECT_EQ(ping->Hops[50], "VON|192.0.2.49||51 ms|255 ms|");
    EXPECT_EQ(ping->Hops[51], "F||Could not load ICMP.DLL");
}

TEST_F(ProbeThread, TerminationBeforeTheFirstProbeProbesNothing) {
    platform.engine.SetResponder(ScriptedRoute{{}, "203.0.113.9"});
    auto ping = std::make_unique<TTLPing>(true);
    ping->Host = "ziel.example";
    ping->TTL = 1;
    ping->Terminate();
    ping->Resume();
    ping->WaitFor();
    EXPECT_EQ(ping->TTL, 1);
    EXPECT_FALSE(ping->Running);
    for (const std::string& slot : ping->Hops)
        EXPECT_EQ(slot, "");
    EXPECT_TRUE(platform.engine.Requests().empty());
}

TEST_F(ProbeThread, TerminationDuringProbeKStoresProbeKAndStops) {
    auto gate = std::make_shared<win32::testing::EchoGate>();
    platform.engine.SetResponder(Gated(ScriptedRoute{Routers(10), "203.0.113.9"}, gate, 3));
    auto ping = std::make_unique<TTLPing>(true);
    ping->Host = "ziel.example";
    ping->TTL = 1;
    ping->Resume();
    ASSERT_TRUE(gate->WaitArrived());
    EXPECT_EQ(ping->Snapshot().TTL, 3);
    EXPECT_TRUE(ping->Snapshot().Running);
    ping->Terminate();
    gate->Open();
    ping->WaitFor();
    EXPECT_EQ(ping->TTL, 4);
    EXPECT_EQ(ping->Hops[4], "VON|192.0.2.3||5 ms|255 ms|");
    EXPECT_EQ(ping->Hops[5], "");
    EXPECT_EQ(platform.engine.ProbedTtls(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ProbeThread, DeletingTheObjectWaitsForTheProbeInProgress) {
    auto gate = std::make_shared<win32::testing::EchoGate>();
    platform.engine.SetResponder(Gated(ScriptedRoute{Routers(10), "203.0.113.9"}, gate, 2));
    auto* ping = new TTLPing(true);
    ping->Host = "ziel.example";
    ping->Resume();
    ASSERT_TRUE(gate->WaitArrived());
    // The probe is let go only a while after the deletion has begun; the deletion returns
    // after that, however the two threads are scheduled.
    std::atomic<bool> opened{false};
    std::thread opener([gate, &opened] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened.store(true);
        gate->Open();
    });
    delete ping; // requests termination, waits for Execute to return
    EXPECT_TRUE(opened.load());
    opener.join();
    EXPECT_EQ(platform.engine.ProbedTtls(), (std::vector<int>{1, 2}));
}

// Every copy the timer takes holds TTL and its slots together: slots 2 to TTL filled and
// nothing beyond; a copy that finds Running false holds the final slots. The probe of TTL 25
// is held until a copy has been taken mid-route, so that however the threads are scheduled
// copies are taken while the thread runs as well as after it ended.
TEST_F(ProbeThread, SnapshotsAreConsistentWhileTheThreadRuns) {
    constexpr int HeldTtl = 25;
    auto gate = std::make_shared<win32::testing::EchoGate>();
    platform.engine.SetResponder(Gated(ScriptedRoute{Routers(60), ""}, gate, HeldTtl));
    auto ping = std::make_unique<TTLPing>(true);
    ping->Host = "ziel.example";
    ping->TTL = 1;
    ping->Resume();
    const auto consistent = [](const TTLPing::TSnapshot& copy) {
        ASSERT_EQ(copy.Hops.size(), static_cast<std::size_t>(copy.TTL) + 1);
        for (int slot = 2; slot <= copy.TTL && slot <= 51; ++slot)
            ASSERT_FALSE(copy.Hops[slot].empty()) << "slot " << slot << " of " << copy.TTL;
    };

    ASSERT_TRUE(gate->WaitArrived());
    TTLPing::TSnapshot copy = ping->Snapshot();
    EXPECT_TRUE(copy.Running);
    EXPECT_EQ(copy.TTL, HeldTtl);
    consistent(copy);
    ASSERT_FALSE(HasFatalFailure());
    gate->Open();

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        copy = ping->Snapshot();
        consistent(copy);
        ASSERT_FALSE(HasFatalFailure());
    } while (copy.Running && std::chrono::steady_clock::now() < limit);
    EXPECT_EQ(copy.TTL, 51);
    EXPECT_FALSE(copy.Running);
    EXPECT_EQ(copy.Hops[51], "VON|192.0.2.50||52 ms|255 ms|");
}

} // namespace
