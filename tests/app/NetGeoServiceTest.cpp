#include "app/NetGeoService.h"

#include "LoopbackClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

// One GET over loopback; the whole answer, or empty when nothing answered.
std::string Get(const std::string& hostPort, const std::string& path) {
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos || hostPort.substr(0, colon) != "127.0.0.1")
        return {};
    try {
        const loopback::HttpResponse response =
            loopback::get(static_cast<std::uint16_t>(std::stoi(hostPort.substr(colon + 1))), path);
        return response.headers.empty() ? std::string() : response.headers + "\r\n" + response.body;
    } catch (const std::runtime_error&) {
        return {};
    }
}

// Sets or clears an environment variable for the length of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

const std::string Query = "/perl/netgeo.cgi?method=getLatLong&target=";

TEST(NetGeoService, WithoutASettingTheProgramAnswersOnLoopbackItself) {
    ScopedEnv host("TRACEMAP_NETGEO_HOST", nullptr);
    std::ostringstream errors;
    NetGeoService service(errors);
    ASSERT_TRUE(service.Embedded());
    ASSERT_EQ(service.Host().rfind("127.0.0.1:", 0), 0u) << service.Host();
    const std::string documentation = Get(service.Host(), Query + "192.0.2.1");
    EXPECT_NE(documentation.find("200 OK"), std::string::npos) << documentation;
    EXPECT_NE(documentation.find("STATUS: NO MATCH\r\n"), std::string::npos) << documentation;
    // The set-up installs the database, so a public address has a position.
    EXPECT_EQ(errors.str(), "");
    const std::string located = Get(service.Host(), Query + "8.8.4.4");
    EXPECT_NE(located.find("STATUS: OK\r\n"), std::string::npos) << located;
    EXPECT_NE(located.find("LAT: "), std::string::npos) << located;
    // An IPv6 hop's request: its compressed text as the target, colons as they stand.
    const std::string documentation6 = Get(service.Host(), Query + "2001:db8:0:3::10");
    EXPECT_NE(documentation6.find("TARGET: 2001:db8:0:3::10\r\n"), std::string::npos)
        << documentation6;
    EXPECT_NE(documentation6.find("STATUS: NO MATCH\r\n"), std::string::npos) << documentation6;
    const std::string located6 = Get(service.Host(), Query + "2001:4860:4860::8844");
    EXPECT_NE(located6.find("STATUS: OK\r\n"), std::string::npos) << located6;
    EXPECT_NE(located6.find("LAT: "), std::string::npos) << located6;
}

TEST(NetGeoService, ASetHostIsUsedAsItStandsAndNothingIsStarted) {
    ScopedEnv host("TRACEMAP_NETGEO_HOST", "netgeo.example:8080");
    std::ostringstream errors;
    NetGeoService service(errors);
    EXPECT_FALSE(service.Embedded());
    EXPECT_EQ(service.Host(), "netgeo.example:8080");
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(service.Problem(), "");
}

TEST(NetGeoService, AMissingDatabaseIsNamedAndEveryReplyHasNoPosition) {
    ScopedEnv host("TRACEMAP_NETGEO_HOST", nullptr);
    ScopedEnv db("TRACEMAP_GEODB", "/nonexistent/tracemap/geo.mmdb");
    std::ostringstream errors;
    NetGeoService service(errors);
    ASSERT_TRUE(service.Embedded());
    EXPECT_NE(errors.str().find("/nonexistent/tracemap/geo.mmdb"), std::string::npos)
        << errors.str();
    EXPECT_NE(errors.str().find("Geodatenbank"), std::string::npos) << errors.str();
    // The user is told what is missing and how to get it, in the same words.
    EXPECT_NE(service.Problem().find("/nonexistent/tracemap/geo.mmdb"), std::string::npos);
    EXPECT_NE(service.Problem().find("Abhilfe: "), std::string::npos) << service.Problem();
    EXPECT_NE(service.Problem().find("TRACEMAP_GEODB"), std::string::npos) << service.Problem();
    EXPECT_EQ(errors.str(), "Tracemap: " + service.Problem() + "\n");
    const std::string answer = Get(service.Host(), Query + "8.8.4.4");
    EXPECT_NE(answer.find("STATUS: NO MATCH\r\n"), std::string::npos) << answer;
}

// Another local user holds every connection it can get to the program's own service (each
// with a request begun, never finished): the program's requests are all answered, since
// the service serves its own user alone. Needs root, to be another user.
TEST(NetGeoService, AnotherUserHoldingEveryConnectionLeavesTheProgramServed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    ScopedEnv host("TRACEMAP_NETGEO_HOST", nullptr);
    std::ostringstream errors;
    NetGeoService service(errors);
    ASSERT_TRUE(service.Embedded());
    const auto port =
        static_cast<std::uint16_t>(std::stoi(service.Host().substr(service.Host().rfind(':') + 1)));

    constexpr int attempts = 64; // twice the service's slots
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other user: only system calls from here on.
        ::close(ready[0]);
        ::close(done[1]);
        char connected = 0;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (int i = 0; i < attempts; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                if (fd >= 0 &&
                    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    ++connected;
                    (void)!::send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
                }
            }
        }
        (void)!::write(ready[1], &connected, 1);
        char end = 0;
        (void)!::read(done[0], &end, 1); // holds the connections until the test is done
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char connected = 0;
    EXPECT_EQ(::read(ready[0], &connected, 1), 1);
    EXPECT_EQ(connected, attempts) << "the other user's connections";
    for (int i = 0; i < 5; ++i) {
        const std::string answer = Get(service.Host(), Query + "8.8.4.4");
        EXPECT_NE(answer.find("STATUS: OK\r\n"), std::string::npos) << i << ": " << answer;
    }
    ::close(done[1]);
    ::close(ready[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
