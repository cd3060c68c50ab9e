#include "TempFolder.h"
#include "TestClient.h"

#include "netgeo/Service.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace netgeo {
namespace {

using namespace std::chrono_literals;
using test::HttpResponse;
using test::lookupTarget;
using test::TestConnection;

std::string request(std::string_view method, std::string_view target,
                    std::string_view extraHeaders = "") {
    return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           std::string(extraHeaders) + "\r\n";
}

// An in-process service as the desktop program starts it (loopback, a free port, the
// installed database), with one thread as the program has it and with several as netgeod
// has them; with a lab override. Its read time-out is longer than any test waits, so that
// no connection is dropped however slowly the machine runs; the tests of the time-out
// restart it with a short one.
class ServiceOnLoopback : public testing::TestWithParam<unsigned> {
protected:
    ServiceOnLoopback() { restart(2 * test::hangBound); }

    void restart(std::chrono::milliseconds readTimeout) {
        service_.reset();
        ServiceOptions options;
        options.threads = GetParam();
        options.overridesPath = overrides_;
        options.readTimeout = readTimeout;
        options.maxConnectionsPerClient = 1000; // every test client is 127.0.0.1
        service_ = std::make_unique<Service>(options);
    }

    std::uint16_t port() const { return service_->port(); }

    TempFolder folder_{"netgeo-test"};
    std::string overrides_ = folder_.Write("lab.txt", "10.0.0.0/8 50.11 8.68 Lab\n");
    std::unique_ptr<Service> service_;
};

TEST_P(ServiceOnLoopback, AnswersLookUpsOnAFreeLoopbackPort) {
    EXPECT_NE(port(), 0);
    EXPECT_EQ(service_->databaseProblem(), "");

    const HttpResponse lab = test::get(port(), lookupTarget("10.1.2.3"));
    EXPECT_EQ(lab.status, 200);
    EXPECT_TRUE(lab.header("Content-Type").starts_with("text/plain"));
    EXPECT_EQ(lab.body,
              "TARGET: 10.1.2.3\r\nCITY: Lab\r\nLAT_LONG_GRAN: City\r\nLOOKUP_TYPE: database\r\n"
              "LAT: 50.11\r\nLONG: 8.68\r\nSTATUS: OK\r\n");

    const HttpResponse google = test::get(port(), lookupTarget("8.8.8.8"));
    EXPECT_EQ(test::desktopReadValue(google.body, "STATUS"), "OK");
    EXPECT_EQ(
        test::get(port(), lookupTarget("192.168.0.1")).body,
        "TARGET: 192.168.0.1\r\nADDRESS_TYPE: private\r\nLAT: \r\nLONG: \r\nSTATUS: NO MATCH\r\n");
    EXPECT_EQ(test::get(port(), "/index.html").status, 404);
}

TEST_P(ServiceOnLoopback, KeepsTheConnectionForPipelinedGetAndHead) {
    TestConnection connection(port());
    const std::string target = lookupTarget("10.0.0.1");
    ASSERT_TRUE(connection.send(request("GET", target) + request("HEAD", target) +
                                request("GET", lookupTarget("10.0.0.2"))));
    const auto first = connection.readResponse();
    ASSERT_TRUE(first.has_value());
    const auto head = connection.readResponse(true);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length"), std::to_string(first->body.size()));
    // Had the HEAD reply carried a body, this would read it as a broken response.
    const auto third = connection.readResponse();
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->status, 200);
    EXPECT_TRUE(third->body.starts_with("TARGET: 10.0.0.2\r\n"));
    EXPECT_FALSE(connection.closedWithin(100ms));
}

TEST_P(ServiceOnLoopback, OtherMethodsGet405AndTheConnectionStays) {
    TestConnection connection(port());
    for (const std::string_view method : {"POST", "PUT", "DELETE", "OPTIONS", "TRACE"}) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(connection.send(request(method, lookupTarget("10.0.0.1"))));
        const auto response = connection.readResponse();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 405);
        EXPECT_EQ(response->header("Allow"), "GET, HEAD");
        EXPECT_NE(test::desktopReadValue(response->body, "STATUS"), "OK");
    }
}

TEST_P(ServiceOnLoopback, RefusedRequestsAreAnsweredAndClosed) {
    const std::string target = lookupTarget("10.0.0.1");
    const struct {
        std::string_view name;
        std::string bytes;
        int status;
    } cases[] = {
        {"header over 8 KiB", request("GET", target, "X-Pad: " + std::string(8300, 'a') + "\r\n"),
         431},
        {"long request line", request("GET", target + "&x=" + std::string(9000, 'a')), 431},
        {"body by length", request("POST", target, "Content-Length: 5\r\n") + "hello", 413},
        {"body on a GET", request("GET", target, "Content-Length: 3\r\n") + "abc", 413},
        {"chunked body",
         request("POST", target, "Transfer-Encoding: chunked\r\n") + "3\r\nabc\r\n0\r\n\r\n", 413},
        {"garbage", "GARBAGE\r\n\r\n", 400},
        {"bad version", "GET / HTTP/9\r\n\r\n", 400},
        {"bad header", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConnection connection(port());
        ASSERT_TRUE(connection.send(c.bytes));
        const auto response = connection.readResponse();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, c.status);
        EXPECT_NE(test::desktopReadValue(response->body, "STATUS"), "OK");
        EXPECT_TRUE(connection.closedWithin(test::hangBound));
    }
}

TEST_P(ServiceOnLoopback, HeadersJustUnderTheLimitAreServed) {
    TestConnection connection(port());
    ASSERT_TRUE(connection.send(
        request("GET", lookupTarget("10.0.0.1"), "X-Pad: " + std::string(7000, 'a') + "\r\n")));
    const auto response = connection.readResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
}

TEST_P(ServiceOnLoopback, SlowClientIsDroppedAfterTheReadTimeOut) {
    restart(500ms);
    // The clock starts before the connection, so the server's time-out cannot end before it.
    const auto start = std::chrono::steady_clock::now();
    TestConnection connection(port());
    const std::string bytes = request("GET", lookupTarget("10.0.0.1"));
    std::size_t sent = 0;
    bool dropped = false;
    // One byte every 100 ms at the least: the whole request needs over eight seconds, the
    // time-out is 500 ms. A server that waited for the rest would answer it instead.
    while (sent < bytes.size() && !dropped) {
        if (!connection.send(bytes.substr(sent, 1))) {
            dropped = true;
            break;
        }
        ++sent;
        dropped = connection.closedWithin(100ms);
    }
    EXPECT_TRUE(dropped);
    EXPECT_LT(sent, bytes.size()) << "the whole request went through";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
}

TEST_P(ServiceOnLoopback, IdleKeptAliveConnectionIsDropped) {
    restart(500ms);
    TestConnection connection(port());
    ASSERT_TRUE(connection.send(request("GET", lookupTarget("10.0.0.1"))));
    ASSERT_TRUE(connection.readResponse().has_value());
    EXPECT_TRUE(connection.closedWithin(test::hangBound));
}

TEST_P(ServiceOnLoopback, TwoHundredConcurrentConnectionsAreAllAnswered) {
    constexpr int count = 200;
    std::vector<std::unique_ptr<TestConnection>> connections;
    for (int i = 0; i < count; ++i)
        connections.push_back(std::make_unique<TestConnection>(port()));
    for (int i = 0; i < count; ++i) {
        const std::string address = "10.0." + std::to_string(i) + ".1";
        ASSERT_TRUE(connections[i]->send(request("GET", lookupTarget(address))));
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto response = connections[i]->readResponse();
        ASSERT_TRUE(response.has_value());
        EXPECT_TRUE(response->body.starts_with("TARGET: 10.0." + std::to_string(i) + ".1\r\n"));
        EXPECT_EQ(test::desktopReadValue(response->body, "STATUS"), "OK");
    }
}

TEST_P(ServiceOnLoopback, StopsPromptlyWithClientsConnected) {
    TestConnection idle(port());
    TestConnection halfway(port());
    ASSERT_TRUE(halfway.send("GET /perl/netgeo.cgi?method=getLatLong"));
    // The read time-out is twice the bound: a stop that waited for it would miss the bound.
    const auto start = std::chrono::steady_clock::now();
    service_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::hangBound);
    EXPECT_TRUE(idle.closedWithin(test::hangBound));
    EXPECT_TRUE(halfway.closedWithin(test::hangBound));
}

TEST_P(ServiceOnLoopback, HealthIsAnsweredWithoutALookUp) {
    TestConnection connection(port());
    ASSERT_TRUE(connection.send(request("GET", "/healthz") + request("HEAD", "/healthz?x=1") +
                                request("GET", "/healthz/more")));
    const auto get = connection.readResponse();
    ASSERT_TRUE(get.has_value());
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "OK\r\n");
    const auto head = connection.readResponse(true);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length"), "4");
    const auto other = connection.readResponse();
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->status, 404);
}

// Draining: the listener closes, a connection that waits for a request is closed, one whose
// request has begun to come is answered (with "Connection: close"), and drain() returns once
// none is left.
TEST_P(ServiceOnLoopback, DrainAnswersWhatHasComeAndClosesTheRest) {
    TestConnection idle(port());
    ASSERT_TRUE(idle.send(request("GET", lookupTarget("10.0.0.1"))));
    const auto first = idle.readResponse();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->header("Connection"), "");
    TestConnection halfway(port());
    const std::string lookUp = request("GET", lookupTarget("10.2.3.4"));
    ASSERT_TRUE(halfway.send(lookUp.substr(0, 20)));
    TestConnection health(port());
    ASSERT_TRUE(health.send(request("GET", "/healthz").substr(0, 10)));

    auto drained = std::async(std::launch::async, [this] { return service_->drain(); });
    EXPECT_TRUE(idle.closedWithin(test::hangBound));
    ASSERT_TRUE(halfway.send(lookUp.substr(20)));
    ASSERT_TRUE(health.send(request("GET", "/healthz").substr(10)));
    const auto answered = halfway.readResponse();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->status, 200);
    EXPECT_TRUE(answered->body.starts_with("TARGET: 10.2.3.4\r\n")) << answered->body;
    EXPECT_EQ(answered->header("Connection"), "close");
    const auto draining = health.readResponse();
    ASSERT_TRUE(draining.has_value());
    EXPECT_EQ(draining->status, 503);
    EXPECT_EQ(draining->body, "DRAINING\r\n");
    EXPECT_EQ(draining->header("Connection"), "close");
    EXPECT_TRUE(halfway.closedWithin(test::hangBound));
    EXPECT_TRUE(health.closedWithin(test::hangBound));

    ASSERT_EQ(drained.wait_for(test::hangBound), std::future_status::ready);
    EXPECT_TRUE(drained.get());
    EXPECT_THROW(TestConnection refused(port()), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Threads, ServiceOnLoopback, testing::Values(1u, 3u),
                         [](const testing::TestParamInfo<unsigned>& threads) {
                             return std::to_string(threads.param) + "Threads";
                         });

TEST(Service, ConnectionsBeyondTheCapAreClosedAtOnce) {
    ServiceOptions options;
    options.databasePath = "/nonexistent/netgeo/none.mmdb";
    options.maxConnections = 2;
    Service service(options);
    const std::string get = request("GET", lookupTarget("8.8.8.8"));

    auto first = std::make_unique<TestConnection>(service.port());
    TestConnection second(service.port());
    for (TestConnection* connection : {first.get(), &second}) {
        ASSERT_TRUE(connection->send(get));
        ASSERT_TRUE(connection->readResponse().has_value());
    }
    TestConnection third(service.port());
    EXPECT_TRUE(third.closedWithin(test::hangBound));

    // Once a connection has gone, a new one is served again (the count drops as the
    // server notices the close: allow it tries for up to half a minute).
    first.reset();
    bool served = false;
    for (int attempt = 0; attempt < 600 && !served; ++attempt) {
        TestConnection next(service.port());
        next.send(get);
        served = next.readResponse().has_value();
        if (!served)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(served);
}

TEST(Service, DrainGivesUpOnAnUnfinishedRequestAtItsDeadline) {
    ServiceOptions options;
    options.drainTime = 200ms;
    options.readTimeout = 2 * test::hangBound;
    auto service = std::make_unique<Service>(options);
    TestConnection halfway(service->port());
    ASSERT_TRUE(halfway.send("GET /perl/netgeo.cgi?method=getLatLong"));
    EXPECT_FALSE(service->drain());
    service.reset();
    EXPECT_TRUE(halfway.closedWithin(test::hangBound));
}

TEST(Service, MissingDatabaseStillServesNoMatchAndNamesThePath) {
    const std::string path = "/nonexistent/netgeo/none.mmdb";
    ServiceOptions options;
    options.databasePath = path;
    Service service(options);
    EXPECT_EQ(service.databasePath(), path);
    EXPECT_NE(service.databaseProblem().find(path), std::string::npos);
    EXPECT_EQ(service.databaseProblem().find('\n'), std::string::npos);
    const HttpResponse response = test::get(service.port(), lookupTarget("8.8.8.8"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(test::desktopReadValue(response.body, "STATUS"), "NO MATCH");
    const HttpResponse health = test::get(service.port(), "/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.body, "NO DATABASE\r\n");

    options.requireDatabase = true;
    try {
        Service refused(options);
        ADD_FAILURE() << "started without its database";
    } catch (const ServiceError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
    }
}

TEST(Service, DatabaseComesFromTheEnvironmentUnlessGiven) {
    const std::string path = "/nonexistent/netgeo/from-environment.mmdb";
    ::setenv("TRACEMAP_GEODB", path.c_str(), 1);
    const Service fromEnvironment;
    ::unsetenv("TRACEMAP_GEODB");
    EXPECT_EQ(fromEnvironment.databasePath(), path);
    EXPECT_NE(fromEnvironment.databaseProblem().find(path), std::string::npos);

    const Service builtIn;
    EXPECT_EQ(builtIn.databaseProblem(), "");
}

TEST(Service, BadOverrideFileOrAddressStopsStartUp) {
    const TempFolder folder("netgeo-test");
    const std::string bad =
        folder.Write("bad.txt", "# lab\n10.0.0.0/8 50 8 Lab\n10.0.0.0/8 fifty 8\n");
    ServiceOptions options;
    options.overridesPath = bad;
    try {
        Service refused(options);
        ADD_FAILURE() << "started with a bad override file";
    } catch (const ServiceError& error) {
        EXPECT_EQ(std::string(error.what()),
                  bad + ":3: bad latitude \"fifty\" (decimal degrees -90 to 90)");
    }

    ServiceOptions wrongAddress;
    wrongAddress.address = "127.0.0.1.1";
    EXPECT_THROW(Service{wrongAddress}, ListenError);
}

} // namespace
} // namespace netgeo
