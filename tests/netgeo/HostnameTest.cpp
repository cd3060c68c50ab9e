// Places by reverse name: the checks on a resolver's answer, the cache's bounds, the pool
// and its queue, and the service answering through them with resolvers that misbehave.
#include "ScriptedResolver.h"
#include "TempFolder.h"
#include "TestClient.h"

#include "netgeo/Defaults.h"
#include "netgeo/HostnameLookup.h"
#include "netgeo/NameCache.h"
#include "netgeo/Reply.h"
#include "netgeo/Service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace netgeo {
namespace {

using namespace std::chrono_literals;
using test::hangBound;
using test::lookupTarget;
using test::ScriptedResolver;
using test::TestConnection;

const Location frankfurt{50.11, 8.68, "Frankfurt am Main", "Hessen", "DE"};

// The test's own rule: a name under .fra.example is in Frankfurt. It keeps every name it is
// given, so that a test can tell that no bad name ever reached a rule.
struct FrankfurtRule {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();

    PlaceOfHostname function() const {
        return [mutex = mutex, seen = seen](std::string_view name) -> std::optional<Location> {
            const std::lock_guard lock(*mutex);
            seen->emplace_back(name);
            if (name.ends_with(".fra.example"))
                return frankfurt;
            return std::nullopt;
        };
    }
    std::vector<std::string> names() const {
        const std::lock_guard lock(*mutex);
        return *seen;
    }
};

TEST(Hostname, OnlyWellFormedNamesAreTakenInLowerCase) {
    const struct {
        std::string name;
        std::optional<std::string> checked;
    } cases[] = {
        {"ae-2-3602.ear4.Frankfurt1.Level3.net", "ae-2-3602.ear4.frankfurt1.level3.net"},
        {"be3187.ccr41.fra03.atlas.cogentco.com.", "be3187.ccr41.fra03.atlas.cogentco.com"},
        {"_gateway.lan", "_gateway.lan"},
        {std::string(63, 'a') + ".example", std::string(63, 'a') + ".example"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"a..example", std::nullopt},
        {".example", std::nullopt},
        {"example..", std::nullopt},
        {std::string(64, 'a') + ".example", std::nullopt},
        {std::string(250, 'a').replace(50, 1, ".") + ".net", std::nullopt}, // 254 characters
        {std::string(10 * 1024, 'a'), std::nullopt},
        {"r1.fra.example\r\nSTATUS: OK", std::nullopt},
        {"r1.fra:example", std::nullopt},
        {"r1 fra.example", std::nullopt},
        {"r\xc3\xbc.fra.example", std::nullopt},
        {std::string("r1\0.fra.example", 15), std::nullopt},
        {"r1/fra.example", std::nullopt},
        {"r1.fra.example%", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 60));
        EXPECT_EQ(checkedHostname(c.name), c.checked);
    }
}

TEST(Hostname, CacheIsBoundedInSizeAndAge) {
    const NameCache::TimePoint start{};
    NameCache cache(3, 100s, 10s);
    cache.store("a", {true, frankfurt}, start);
    cache.store("b", {false, std::nullopt}, start);
    cache.store("c", {true, std::nullopt}, start);
    ASSERT_NE(cache.find("a", start), nullptr);
    EXPECT_EQ(cache.find("a", start)->place->city, "Frankfurt am Main");
    // A fourth answer pushes out the oldest.
    cache.store("d", {true, std::nullopt}, start + 1s);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find("a", start + 1s), nullptr);
    EXPECT_NE(cache.find("b", start + 1s), nullptr);
    // A failure is forgotten sooner than a name.
    EXPECT_EQ(cache.find("b", start + 10s), nullptr);
    EXPECT_NE(cache.find("c", start + 10s), nullptr);
    EXPECT_NE(cache.find("c", start + 99s), nullptr);
    EXPECT_EQ(cache.find("c", start + 100s), nullptr);
    EXPECT_NE(cache.find("d", start + 100s), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    // Stored again, an answer counts from then.
    cache.store("d", {true, std::nullopt}, start + 150s);
    EXPECT_NE(cache.find("d", start + 200s), nullptr);
}

// A clock the test moves, and the answers of a look-up, taken as they come.
struct LookupFixture : testing::Test {
    std::shared_ptr<std::atomic<long>> seconds = std::make_shared<std::atomic<long>>(0);
    HostnameLookup::Clock clock = [seconds = seconds] {
        return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds->load()));
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::optional<Location>> answers;

    HostnameLookup::Callback collect() {
        return [this](const std::optional<Location>& place) {
            const std::lock_guard lock(mutex);
            answers.push_back(place);
            arrived.notify_all();
        };
    }
    bool answered(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, hangBound, [&] { return answers.size() >= count; });
    }

    // Clients of the requests.
    const HostnameLookup::Client client = boost::asio::ip::make_address("127.0.0.1");
    const HostnameLookup::Client other = boost::asio::ip::make_address("127.0.0.2");
};

TEST_F(LookupFixture, EachAddressIsLookedUpOnceUntilItsAnswerIsTooOld) {
    auto resolver = std::make_shared<ScriptedResolver>([](const std::string& address) {
        return address == "192.0.2.1" ? std::optional<std::string>("r1.fra.example") : std::nullopt;
    });
    resolver->hold("192.0.2.1");
    resolver->hold("192.0.2.2");
    HostnameLimits limits;
    limits.nameAge = 100s;
    limits.failureAge = 10s;
    HostnameLookup lookup(resolver, FrankfurtRule().function(), limits, clock);
    using State = HostnameLookup::Found::State;

    // Requests that come while the look-up runs wait for it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lookup.find("192.0.2.1", client, collect()).state, State::Waiting);
    EXPECT_EQ(lookup.find("192.0.2.2", client, collect()).state, State::Waiting);
    ASSERT_TRUE(resolver->releaseAndWait());
    ASSERT_TRUE(answered(6));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), std::nullopt), 1);
    EXPECT_EQ(resolver->calls("192.0.2.1"), 1);

    const auto known = lookup.find("192.0.2.1", client, collect());
    EXPECT_EQ(known.state, State::Known);
    ASSERT_TRUE(known.place.has_value());
    EXPECT_EQ(known.place->city, "Frankfurt am Main");
    EXPECT_EQ(lookup.find("192.0.2.2", client, collect()).state, State::Known);
    EXPECT_FALSE(lookup.find("192.0.2.2", client, collect()).place.has_value());

    // The failure ages first, then the name; each is then looked up once more.
    *seconds = 10;
    EXPECT_EQ(lookup.find("192.0.2.1", client, collect()).state, State::Known);
    EXPECT_EQ(lookup.find("192.0.2.2", client, collect()).state, State::Waiting);
    ASSERT_TRUE(answered(7));
    *seconds = 100;
    EXPECT_EQ(lookup.find("192.0.2.1", client, collect()).state, State::Waiting);
    ASSERT_TRUE(answered(8));
    EXPECT_EQ(resolver->calls("192.0.2.1"), 2);
    EXPECT_EQ(resolver->calls("192.0.2.2"), 2);
}

// A look-up past its wait holds no request and no place among the threads, though its
// resolver call goes on; a queued one that nobody waits for any more never starts.
TEST_F(LookupFixture, ALookUpPastItsWaitGivesUpItsThreadAndQueuedOnesAreDropped) {
    auto resolver = std::make_shared<ScriptedResolver>(
        [](const std::string&) { return std::optional<std::string>("r.fra.example"); });
    for (const char* address : {"192.0.2.1", "192.0.2.2"})
        resolver->hold(address);
    HostnameLimits limits;
    limits.threads = 1;
    limits.maxQueued = 1;
    limits.wait = 2s;
    const FrankfurtRule rule;
    auto lookup = std::make_unique<HostnameLookup>(resolver, rule.function(), limits, clock);
    using State = HostnameLookup::Found::State;

    EXPECT_EQ(lookup->find("192.0.2.1", client, collect()).state, State::Waiting);
    ASSERT_TRUE(resolver->asked("192.0.2.1"));
    EXPECT_EQ(lookup->find("192.0.2.3", other, collect()).state, State::Waiting); // queued
    EXPECT_EQ(lookup->find("192.0.2.4", other, collect()).state, State::Unknown); // no room
    *seconds = 1;
    EXPECT_EQ(lookup->find("192.0.2.2", client, collect()).state, State::Unknown); // still none
    // At 2 s the first look-up is overdue and the one queued with it dropped: the next one
    // gets the thread while the first still blocks in the resolver.
    *seconds = 2;
    EXPECT_EQ(lookup->find("192.0.2.2", client, collect()).state, State::Waiting);
    ASSERT_TRUE(resolver->asked("192.0.2.2"));
    // Past its wait, a look-up still running holds no new request, nor starts another.
    EXPECT_EQ(lookup->find("192.0.2.1", client, collect()).state, State::Unknown);
    resolver->release("192.0.2.2");
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(lookup->find("192.0.2.2", client, collect()).state, State::Known);
    EXPECT_EQ(resolver->calls("192.0.2.1"), 1);
    EXPECT_EQ(resolver->calls("192.0.2.3"), 0);
    EXPECT_EQ(resolver->calls("192.0.2.4"), 0);

    // Once stopped, nothing is looked up.
    lookup->stop();
    EXPECT_EQ(lookup->find("192.0.2.5", client, collect()).state, State::Unknown);
    EXPECT_EQ(resolver->calls("192.0.2.5"), 0);
    // The overdue look-up, released after the stop, answers into nothing: no callback
    // and no place rule is called, and its thread has let go of everything (the resolver
    // last) before the test ends.
    const std::size_t namesSeen = rule.names().size();
    lookup.reset();
    ASSERT_TRUE(resolver->releaseAndWait());
    ASSERT_TRUE(test::soleOwner(resolver)) << "a look-up thread still holds the resolver";
    EXPECT_EQ(answers.size(), 1u) << "the overdue and the dropped look-ups answer nobody";
    EXPECT_EQ(rule.names().size(), namesSeen) << "no rule is asked after the stop";
}

// The service with a resolver of the test's own, on one thread as the program has it.
class ServiceWithNames : public testing::Test {
protected:
    void start(ScriptedResolver::Answer answer, std::chrono::milliseconds wait = 4 * hangBound,
               std::size_t cacheEntries = 1000) {
        resolver = std::make_shared<ScriptedResolver>(std::move(answer));
        ServiceOptions options;
        options.threads = 1;
        options.overridesPath = overridesPath;
        options.readTimeout = 8 * hangBound;
        options.maxConnectionsPerClient = 1000;
        options.resolver = resolver;
        options.placeOfHostname = rule.function();
        options.hostnameLimits.wait = wait;
        options.hostnameLimits.cacheEntries = cacheEntries;
        service = std::make_unique<Service>(options);
    }

    std::string get(std::string_view address) {
        return test::get(service->port(), lookupTarget(address)).body;
    }
    // The answer from the database (and the overrides) alone.
    std::string database(std::string_view address) {
        return formatAnswer(reference.locate(address));
    }

    void TearDown() override {
        // Look-ups still held answer, and no call is left in the resolver when the test
        // ends; the service itself never waits for them.
        if (resolver) {
            EXPECT_TRUE(resolver->releaseAndWait());
        }
        service.reset();
    }

    static constexpr const char* overrides = "203.0.113.0/24 -33.87 151.21 Sydney\n";
    TempFolder folder{"netgeo-hostname"};
    std::string overridesPath = folder.Write("overrides.txt", overrides);
    const Locator reference{defaultDatabasePath(), Overrides::parse(overrides, "test"),
                            defaultNetworksPath()};
    FrankfurtRule rule;
    std::shared_ptr<ScriptedResolver> resolver;
    std::unique_ptr<Service> service;
};

TEST_F(ServiceWithNames, ANamedPlaceWinsOverTheDatabaseButNotOverAnOverride) {
    start([](const std::string& address) -> std::optional<std::string> {
        if (address == "198.51.100.7")
            return "host.example"; // a name no rule takes
        return "ae-" + std::string(address == "8.8.8.8" ? "1" : "2") + ".cr1.FRA.example.";
    });
    for (const char* address : {"8.8.8.8", "10.1.2.3", "192.0.2.9", "2001:db8::9"}) {
        SCOPED_TRACE(address);
        const std::string body = get(address);
        EXPECT_EQ(test::desktopReadValue(body, "STATUS"), "OK");
        EXPECT_EQ(test::desktopReadValue(body, "LAT"), "50.11");
        EXPECT_EQ(test::desktopReadValue(body, "LONG"), "8.68");
        EXPECT_NE(body.find("CITY: Frankfurt am Main\r\nSTATE: Hessen\r\nCOUNTRY: DE\r\n"
                            "LAT_LONG_GRAN: City\r\nLOOKUP_TYPE: hostname\r\n"),
                  std::string::npos)
            << body;
    }
    ASSERT_TRUE(database("8.8.8.8").find("LOOKUP_TYPE: database") != std::string::npos)
        << "the installed database places 8.8.8.8";
    EXPECT_EQ(get("198.51.100.7"), database("198.51.100.7"));
    EXPECT_EQ(get("203.0.113.5"), database("203.0.113.5"));
    EXPECT_EQ(resolver->calls("203.0.113.5"), 0) << "an override needs no name";
    EXPECT_EQ(get("not-an-address"), database("not-an-address"));
}

// Whatever a resolver does, the answer is the database's, and no other request waits.
TEST_F(ServiceWithNames, MisbehavingResolversLeaveTheDatabasesAnswer) {
    std::string garbage;
    for (int i = 0; i < 256; ++i)
        garbage += static_cast<char>(i);
    const std::map<std::string, std::optional<std::string>> names = {
        {"8.8.4.4", garbage},
        {"192.0.2.10", std::string(10 * 1024, 'x') + ".fra.example"},
        {"192.0.2.11", "r1.fra.example\r\nSTATUS: OK\r\nLAT: 1"},
        {"192.0.2.12", "r1:fra.example"},
        {"192.0.2.13", "r\xc3\xbc\x01.fra.example"},
        {"192.0.2.14", "r1 .fra.example"},
        {"192.0.2.15", ""},
        {"192.0.2.16", std::nullopt},
        {"9.9.9.9", "never"}, // held until the end: its look-up never answers
    };
    // A copy: the held look-up ends after this function, when the test releases it.
    start([names](const std::string& address) { return names.at(address); }, 300ms);
    resolver->hold("9.9.9.9");
    TestConnection stuck(service->port());
    ASSERT_TRUE(stuck.send("GET " + lookupTarget("9.9.9.9") + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(resolver->asked("9.9.9.9"));
    for (const auto& [address, name] : names) {
        SCOPED_TRACE(address);
        EXPECT_EQ(get(address), database(address));
    }
    // The look-up that never answers: the request gets the database's answer after its
    // wait, while the look-up is still held.
    const auto answer = stuck.readResponse();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body, database("9.9.9.9"));
    EXPECT_EQ(resolver->calls("9.9.9.9"), 1);
    // Later requests for it are answered at once, and look up nothing more.
    EXPECT_EQ(get("9.9.9.9"), database("9.9.9.9"));
    EXPECT_EQ(resolver->calls("9.9.9.9"), 1);
    EXPECT_TRUE(rule.names().empty()) << "no bad name reaches a rule";
}

TEST_F(ServiceWithNames, AWaitingRequestHoldsUpNoOtherAndConcurrentOnesShareOneLookUp) {
    start([](const std::string&) { return std::optional<std::string>("ae-1.cr1.fra.example"); });
    resolver->hold("192.0.2.20");
    std::vector<std::unique_ptr<TestConnection>> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(std::make_unique<TestConnection>(service->port()));
        ASSERT_TRUE(waiting.back()->send("GET " + lookupTarget("192.0.2.20") +
                                         " HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    ASSERT_TRUE(resolver->asked("192.0.2.20"));
    // The one thread serves others while six requests wait: a new target, and one without a
    // name to look up.
    EXPECT_NE(get("192.0.2.21").find("LOOKUP_TYPE: hostname"), std::string::npos);
    EXPECT_EQ(get("x"), database("x"));
    resolver->release();
    for (auto& connection : waiting) {
        const auto response = connection->readResponse();
        ASSERT_TRUE(response.has_value());
        EXPECT_NE(response->body.find("LOOKUP_TYPE: hostname"), std::string::npos);
    }
    EXPECT_EQ(resolver->calls("192.0.2.20"), 1);
    EXPECT_NE(get("192.0.2.20").find("LOOKUP_TYPE: hostname"), std::string::npos);
    EXPECT_EQ(resolver->calls("192.0.2.20"), 1);
}

TEST_F(ServiceWithNames, TheCacheKeepsSoManyAddresses) {
    start([](const std::string&) { return std::optional<std::string>("r.fra.example"); },
          4 * hangBound, 2);
    for (const char* address :
         {"192.0.2.30", "192.0.2.31", "192.0.2.30", "192.0.2.32", "192.0.2.31", "192.0.2.30"})
        EXPECT_NE(get(address).find("LOOKUP_TYPE: hostname"), std::string::npos);
    // 30 and 31 cached; 32 pushes out 30; 31 still there; 30 pushes out 31 and is looked up
    // again.
    EXPECT_EQ(resolver->calls("192.0.2.30"), 2);
    EXPECT_EQ(resolver->calls("192.0.2.31"), 1);
    EXPECT_EQ(resolver->calls("192.0.2.32"), 1);
}

// Names that the caller has looked up itself are taken as the look-ups' answers, checked as
// those are: requests for their addresses ask the resolver nothing (here it never answers),
// and one that waits for a look-up has its answer as soon as the name is known.
TEST_F(ServiceWithNames, NamesTheCallerKnowsAreTakenWithoutALookUp) {
    start([](const std::string&) { return std::optional<std::string>("ae-9.cr9.fra.example"); });
    for (const char* address :
         {"8.8.8.8", "192.0.2.40", "2001:db8::41", "192.0.2.42", "192.0.2.43"})
        resolver->hold(address);
    service->knowNames({
        {"8.8.8.8", "ae-1.cr1.FRA.example."},
        {"192.0.2.40", std::nullopt},
        {"2001:DB8:0:0::41", "r1.fra.example"}, // requests name it 2001:db8::41
        {"192.0.2.42", "r2.fra.example\r\nSTATUS: OK"},
        {"not an address", "r3.fra.example"},
        {"", std::nullopt},
    });
    for (const char* address : {"8.8.8.8", "2001:db8::41"}) {
        SCOPED_TRACE(address);
        const std::string body = get(address);
        EXPECT_EQ(test::desktopReadValue(body, "LAT"), "50.11");
        EXPECT_NE(body.find("LOOKUP_TYPE: hostname"), std::string::npos) << body;
    }
    EXPECT_EQ(get("192.0.2.40"), database("192.0.2.40"));
    EXPECT_EQ(get("192.0.2.42"), database("192.0.2.42"));
    EXPECT_EQ(resolver->total(), 0);
    EXPECT_EQ(rule.names(), (std::vector<std::string>{"ae-1.cr1.fra.example", "r1.fra.example"}));

    TestConnection waiting(service->port());
    ASSERT_TRUE(waiting.send("GET " + lookupTarget("192.0.2.43") + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(resolver->asked("192.0.2.43"));
    service->knowNames({{"192.0.2.43", "r4.fra.example"}});
    const auto answer = waiting.readResponse();
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->body.find("LOOKUP_TYPE: hostname"), std::string::npos) << answer->body;
}

// With names off, known names change nothing either.
TEST(ServiceWithoutNames, TakesNoKnownName) {
    ServiceOptions options;
    options.hostnames = false;
    Service service(options);
    const std::string database = test::get(service.port(), lookupTarget("8.8.8.8")).body;
    service.knowNames({{"8.8.8.8", "ae-2-3602.ear4.Frankfurt1.Level3.net"}});
    EXPECT_EQ(test::get(service.port(), lookupTarget("8.8.8.8")).body, database);
}

} // namespace
} // namespace netgeo
