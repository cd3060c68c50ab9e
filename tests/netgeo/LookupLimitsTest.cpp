// The service's look-ups under a burst and a flood from one client: the client gets its
// share, its requests are all answered, and the other clients are served as if it were not
// there. Each loopback address is a client of its own; the resolver is the test's.
#include "ScriptedResolver.h"
#include "TestClient.h"

#include "netgeo/Defaults.h"
#include "netgeo/Reply.h"
#include "netgeo/Service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace netgeo {
namespace {

using namespace std::chrono_literals;
using test::hangBound;
using test::lookupTarget;
using test::ScriptedResolver;
using test::TestConnection;

const Location frankfurt{50.11, 8.68, "Frankfurt am Main", "Hessen", "DE"};

std::string request(std::string_view address) {
    return "GET " + lookupTarget(address) + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

bool named(const std::string& body) {
    return body.find("LOOKUP_TYPE: hostname") != std::string::npos;
}

class LookupLimits : public testing::Test {
protected:
    // Every address has a name in Frankfurt; the test holds back some.
    void start() {
        resolver = std::make_shared<ScriptedResolver>(
            [](const std::string&) { return std::optional<std::string>("ae-1.cr1.fra.example"); });
        ServiceOptions options;
        options.threads = 1;
        options.readTimeout = 8 * hangBound;
        options.maxConnectionsPerClient = 1000;
        options.resolver = resolver;
        options.placeOfHostname = [](std::string_view name) -> std::optional<Location> {
            if (name.ends_with(".fra.example"))
                return frankfurt;
            return std::nullopt;
        };
        options.hostnameLimits = limits;
        service = std::make_unique<Service>(options);
    }

    void TearDown() override {
        // Held look-ups answer, and no call is left in the resolver when the test ends.
        if (resolver) {
            EXPECT_TRUE(resolver->releaseAndWait());
        }
        service.reset();
    }

    // One request from the client address `from`, on a connection of its own.
    std::string get(const char* from, std::string_view address) {
        TestConnection connection(service->port(), from);
        if (!connection.send(request(address)))
            return {};
        const auto response = connection.readResponse();
        return response ? response->body : std::string();
    }

    // The database's answer alone.
    std::string database(std::string_view address) {
        return formatAnswer(reference.locate(address));
    }

    // count requests from `from`, for as many new addresses (prefix and a number), over
    // four kept-alive connections, one request after another on each; how many got a
    // name. Every answer without one is the database's.
    int flood(const char* from, const std::string& prefix, int count) {
        std::vector<std::unique_ptr<TestConnection>> connections;
        for (int i = 0; i < 4; ++i)
            connections.push_back(std::make_unique<TestConnection>(service->port(), from));
        int names = 0;
        for (int i = 0; i < count; ++i) {
            const std::string address =
                prefix + std::to_string(i / 256) + "." + std::to_string(i % 256);
            TestConnection& connection = *connections[static_cast<std::size_t>(i) % 4];
            if (!connection.send(request(address))) {
                ADD_FAILURE() << "connection closed at " << address;
                return -1;
            }
            const auto response = connection.readResponse();
            if (!response) {
                ADD_FAILURE() << "no answer for " << address;
                return -1;
            }
            if (named(response->body))
                ++names;
            else
                EXPECT_EQ(response->body, database(address));
        }
        return names;
    }

    HostnameLimits limits;
    const Locator reference{defaultDatabasePath(), {}, defaultNetworksPath()};
    std::shared_ptr<ScriptedResolver> resolver;
    std::unique_ptr<Service> service;
};

// Requests from `from` for each address, all at once, on a connection each.
std::vector<std::unique_ptr<TestConnection>> burst(std::uint16_t port, const char* from,
                                                   const std::vector<std::string>& addresses) {
    std::vector<std::unique_ptr<TestConnection>> connections;
    for (const std::string& address : addresses) {
        connections.push_back(std::make_unique<TestConnection>(port, from));
        EXPECT_TRUE(connections.back()->send(request(address)));
    }
    return connections;
}

// count addresses from first on of the range prefix.
std::vector<std::string> addresses(const std::string& prefix, int first, int count) {
    std::vector<std::string> list;
    for (int i = first; i < first + count; ++i)
        list.push_back(prefix + std::to_string(i));
    return list;
}

// 80 requests at once for addresses whose look-ups do not answer: the client gets its
// share of the threads and of the look-ups under way, its further requests the database's
// answer, and another client's new address a thread at once.
TEST_F(LookupLimits, ABurstFromOneClientLeavesTheOthersTheirThreads) {
    limits.wait = hangBound; // no deadline passes in this test
    start();
    const std::vector<std::string> held = addresses("198.51.100.", 1, 80);
    for (const std::string& address : held)
        resolver->hold(address);
    auto connections = burst(service->port(), "127.0.0.2", held);
    ASSERT_TRUE(resolver->askedInAll(2));
    // Were the burst's look-ups all the threads', this request would wait for their end.
    EXPECT_TRUE(named(get("127.0.0.3", "192.0.2.50")));
    int asked = 0;
    for (const std::string& address : held)
        asked += resolver->calls(address);
    EXPECT_EQ(asked, static_cast<int>(limits.threadsPerClient));

    resolver->release();
    int names = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto response = connections[i]->readResponse();
        ASSERT_TRUE(response.has_value()) << held[i];
        if (named(response->body))
            ++names;
        else
            EXPECT_EQ(response->body, database(held[i]));
    }
    EXPECT_EQ(names, static_cast<int>(limits.maxPerClient));
}

// Two clients' bursts of addresses whose look-ups never answer take every thread: once
// their requests have had the database's answer, their look-ups, still blocked in the
// resolver, give the threads up, so that other clients get names, and those queued
// behind them never start.
TEST_F(LookupLimits, LookUpsThatNeverAnswerGiveUpTheirThreadsOnceNobodyWaits) {
    start();
    const std::vector<std::string> first = addresses("198.51.100.", 1, 40);
    const std::vector<std::string> second = addresses("198.51.100.", 101, 40);
    for (const auto* list : {&first, &second})
        for (const std::string& address : *list)
            resolver->hold(address);
    auto firstConnections = burst(service->port(), "127.0.0.2", first);
    auto secondConnections = burst(service->port(), "127.0.0.6", second);
    ASSERT_TRUE(resolver->askedInAll(static_cast<int>(limits.threads)));
    // A new address while every thread is held, halfway through the bursts' wait: it gets
    // the first thread whose look-up is overdue, before the bursts' own queued look-ups,
    // and so its name within its own wait.
    std::this_thread::sleep_for(limits.wait / 2);
    EXPECT_TRUE(named(get("127.0.0.3", "192.0.2.50")));

    int asked = 0;
    for (const auto& [list, connections] :
         {std::pair{&first, &firstConnections}, std::pair{&second, &secondConnections}}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto response = (*connections)[i]->readResponse();
            ASSERT_TRUE(response.has_value()) << (*list)[i];
            EXPECT_EQ(response->body, database((*list)[i]));
            asked += resolver->calls((*list)[i]);
        }
    }
    EXPECT_LE(asked, 2 * static_cast<int>(limits.maxPerClient));

    const struct {
        const char* client;
        const char* address;
    } others[] = {
        {"127.0.0.3", "192.0.2.51"}, {"127.0.0.4", "192.0.2.52"}, {"127.0.0.5", "192.0.2.53"}};
    for (const auto& other : others)
        EXPECT_TRUE(named(get(other.client, other.address))) << other.client;
}

// One client's flood of new addresses goes to the resolver only at its rate; another
// client still gets look-ups at its own, up to what is left of all clients' rate.
TEST_F(LookupLimits, AFloodOfNewAddressesGoesToTheResolverNoFasterThanTheRates) {
    limits.lookupsPerMinute = 50;
    limits.lookupsPerMinutePerClient = 30;
    limits.wait = hangBound; // a look-up's time is no limit here
    start();
    const auto began = std::chrono::steady_clock::now();
    const int first = flood("127.0.0.2", "10.2.", 1000);
    const int second = flood("127.0.0.3", "10.3.", 200);
    const int third = flood("127.0.0.4", "10.4.", 100);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // What the rates have gained back while the floods ran.
    const int gainedByClient = static_cast<int>(std::ceil(seconds * 30 / 60)) + 1;
    const int gainedByAll = static_cast<int>(std::ceil(seconds * 50 / 60)) + 1;
    SCOPED_TRACE("floods took " + std::to_string(seconds) + " s");

    EXPECT_EQ(resolver->total(), first + second + third) << "each look-up gave its name";
    // The first client's whole minute at once, but no more.
    EXPECT_GE(first, 30);
    EXPECT_LE(first, 30 + gainedByClient);
    // The second gets what is left of all clients' rate, the third hardly any.
    EXPECT_GE(second, 50 - first);
    EXPECT_LE(first + second + third, 50 + gainedByAll);
    EXPECT_LE(third, gainedByAll);
}

} // namespace
} // namespace netgeo
