#include "app/NetGeoService.h"

#include "LoopbackClient.h"

#include <gtest/gtest.h>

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

} // namespace
