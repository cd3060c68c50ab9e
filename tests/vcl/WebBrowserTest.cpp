// The browser control against a scripted HTTP server on loopback.
#include "LoopbackHttpServer.h"
#include "PumpUntil.h"

#include "vcl/WebBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Exchange = LoopbackHttpServer::Exchange;

struct Report {
    int progress;
    int progressMax;
    bool busy;
};

// What the scripted server answers, by path.
void Answer(const Exchange& client, const std::string& target) {
    if (target == "/text") {
        client.Reply(std::string("STATUS: OK\r\nLAT: 1\0\xff\r\n", 22));
    } else if (target.rfind("/hop/", 0) == 0) {
        // /hop/N redirects N more times (relative Location), then answers.
        const int left = std::stoi(target.substr(5));
        if (left == 0)
            client.Reply("angekommen");
        else
            client.Reply("", "text/plain", 302, "Location: " + std::to_string(left - 1) + "\r\n");
    } else if (target == "/loop") {
        client.Reply("", "text/plain", 301, "Location: /loop\r\n");
    } else if (target == "/to-file") {
        client.Reply("", "text/plain", 302, "Location: file:///etc/passwd\r\n");
    } else if (target == "/missing") {
        client.Reply("STATUS: OK\r\n", "text/plain", 404);
    } else if (target == "/exactly-cap") {
        client.Reply(std::string(1 << 20, 'x'));
    } else if (target == "/over-cap-announced") {
        client.Send("HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n");
        client.HoldUntilClosed(5000);
    } else if (target == "/over-cap-chunked") {
        client.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
        for (int i = 0; i < 17 && client.Send(chunk); ++i) {
        }
        client.HoldUntilClosed(5000);
    } else if (target == "/silent") {
        client.HoldUntilClosed(10000);
    } else if (target == "/big-frames") {
        client.Reply("<frame src=half><frame src=over-half>", "text/html");
    } else if (target == "/half") {
        client.Reply(std::string(1 << 19, 'q'));
    } else if (target == "/over-half") {
        client.Reply(std::string((1 << 19) + 1, 't'));
    } else if (target == "/eins.txt") {
        client.Reply("Rahmen eins\n");
    } else if (target == "/inner.html") {
        client.Reply("<frameset><frame src=eins.txt><frame src=eins.txt></frameset>",
                     "text/html; charset=utf-8");
    } else if (target == "/many-frames") {
        std::string page;
        for (int i = 0; i < TCppWebBrowser::MaxFrames + 5; ++i)
            page += "<iframe src=eins.txt></iframe>";
        client.Reply(page, "text/html");
    } else if (target == "/plain-markup") {
        client.Reply("<frame src=eins.txt><frame src=eins.txt>", "text/plain");
    } else {
        client.Reply("unbekannt", "text/plain", 500);
    }
}

class Browser : public testing::Test {
protected:
    Browser()
        : server([this](const Exchange& client, const std::string& target) {
              if (target == "/frames")
                  client.Reply(
                      "<html><FRAMESET cols='*,*,*'><frame src=\"eins.txt\"><FRAME SRC=missing>"
                      "<frame src='" +
                          server.Url("/inner.html") + "'></FRAMESET></html>",
                      "text/html");
              else
                  Answer(client, target);
          }) {
        browser.OnProgressChange = [this](TObject* sender, int progress, int progressMax) {
            EXPECT_EQ(sender, &browser);
            reports.push_back({progress, progressMax, browser.Busy()});
        };
    }

    int Completions() const {
        int count = 0;
        for (const Report& report : reports)
            count += report.progress == report.progressMax && report.progress <= 0;
        return count;
    }

    // Navigates and waits for the completion report; then the event loop runs a little
    // longer, so that a second report would show.
    void Load(const std::string& url) {
        browser.Navigate(url);
        ASSERT_TRUE(PumpUntil([this] { return Completions() > 0; }));
        PumpFor(100);
    }

    LoopbackHttpServer server;
    TCppWebBrowser browser{nullptr};
    std::vector<Report> reports;
};

TEST_F(Browser, BeforeTheFirstNavigationItHoldsNothing) {
    EXPECT_FALSE(browser.Busy());
    EXPECT_EQ(browser.Document(), nullptr);
    EXPECT_EQ(browser.LocationURL(), "about:blank");
}

TEST_F(Browser, LoadsAPageAndReportsItsEndOnceAfterBusyHasTurnedFalse) {
    browser.Navigate(server.Url("/text"));
    EXPECT_TRUE(browser.Busy());
    EXPECT_TRUE(reports.empty()) << "nothing is reported from within Navigate";
    ASSERT_TRUE(PumpUntil([this] { return Completions() > 0; }));
    PumpFor(100);

    ASSERT_EQ(Completions(), 1);
    const Report& last = reports.back();
    EXPECT_EQ(last.progress, -1);
    EXPECT_FALSE(last.busy);
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i].progress, 0);
        EXPECT_GT(reports[i].progressMax, 0);
        EXPECT_LE(reports[i].progress, reports[i].progressMax);
    }
    ASSERT_NE(browser.Document(), nullptr);
    EXPECT_FALSE(browser.Document()->Failed());
    EXPECT_EQ(browser.Document()->Text(), std::string("STATUS: OK\r\nLAT: 1\0\xff\r\n", 22));
    EXPECT_EQ(browser.Document()->FrameCount(), 0);
    EXPECT_EQ(browser.LocationURL(), server.Url("/text"));
}

TEST_F(Browser, FollowsTenRedirectsAndTheDocumentKeepsTheFinalAddress) {
    Load(server.Url("/hop/10"));
    ASSERT_EQ(Completions(), 1);
    EXPECT_FALSE(browser.Document()->Failed()) << browser.Document()->Text();
    EXPECT_EQ(browser.Document()->Text(), "angekommen");
    EXPECT_EQ(browser.LocationURL(), server.Url("/hop/0"));
    EXPECT_EQ(server.Targets().size(), 11u);
}

struct Failure {
    const char* name;
    const char* path; // on the scripted server; a whole address when it has a scheme
    const char* why;  // part of the error document's text
};

class FailedLoad : public Browser, public testing::WithParamInterface<Failure> {};

TEST_P(FailedLoad, CompletesOnceWithAGermanErrorDocument) {
    browser.SetTimeout(1500);
    const std::string path = GetParam().path;
    Load(path.find(':') != std::string::npos ? path : server.Url(path));
    EXPECT_EQ(Completions(), 1);
    EXPECT_FALSE(browser.Busy());
    ASSERT_NE(browser.Document(), nullptr);
    const std::string& text = browser.Document()->Text();
    EXPECT_TRUE(browser.Document()->Failed());
    EXPECT_NE(text.find("Fehler: Die Seite konnte nicht geladen werden."), std::string::npos);
    EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
    EXPECT_EQ(text.find("STATUS"), std::string::npos) << text;
}

const Failure failures[] = {
    {"ElevenRedirects", "/hop/11", "Zu viele Weiterleitungen"},
    {"ARedirectLoop", "/loop", "Zu viele Weiterleitungen"},
    {"ARedirectToAFile", "/to-file", "nur http-Adressen"},
    {"AnHttpErrorStatus", "/missing", "HTTP-Status 404"},
    {"ALengthOverTheCap", "/over-cap-announced", "größer als 1048576 Bytes"},
    {"ABodyOverTheCap", "/over-cap-chunked", "größer als 1048576 Bytes"},
    {"AServerThatNeverAnswers", "/silent", "Zeitüberschreitung"},
    {"ARefusedConnection", "http://127.0.0.1:1/", "abgelehnt"},
    {"AnotherScheme", "ftp://127.0.0.1/", "nur http-Adressen"},
    {"NoHost", "http:///perl/netgeo.cgi", "ungültig"},
};

INSTANTIATE_TEST_SUITE_P(Loads, FailedLoad, testing::ValuesIn(failures),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Browser, ADocumentOfExactlyTheCapLoads) {
    Load(server.Url("/exactly-cap"));
    EXPECT_FALSE(browser.Document()->Failed());
    EXPECT_EQ(browser.Document()->Text().size(), 1u << 20);
}

TEST_F(Browser, ANewNavigationCancelsTheRunningOneUnreported) {
    browser.Navigate(server.Url("/silent"));
    PumpFor(100);
    Load(server.Url("/text"));
    PumpFor(200);
    EXPECT_EQ(Completions(), 1);
    EXPECT_EQ(browser.LocationURL(), server.Url("/text"));
}

TEST_F(Browser, StopCancelsWithoutAnyReport) {
    Load(server.Url("/text"));
    reports.clear();
    browser.Navigate(server.Url("/silent"));
    PumpFor(100);
    browser.Stop();
    EXPECT_FALSE(browser.Busy());
    PumpFor(300);
    EXPECT_EQ(Completions(), 0);
    EXPECT_EQ(browser.LocationURL(), server.Url("/text")) << "the last document stays";
}

TEST_F(Browser, AFramesetLoadsItsFramesOneLevelDeepBeforeItsEnd) {
    Load(server.Url("/frames"));
    ASSERT_EQ(Completions(), 1);
    const THTMLDocument* page = browser.Document();
    ASSERT_EQ(page->FrameCount(), 3);
    ASSERT_NE(page->Frame(0), nullptr);
    EXPECT_EQ(page->Frame(0)->Text(), "Rahmen eins\n");
    EXPECT_EQ(page->Frame(0)->URL(), server.Url("/eins.txt"));
    EXPECT_EQ(page->Frame(1), nullptr) << "a frame whose page failed has no document";
    ASSERT_NE(page->Frame(2), nullptr);
    EXPECT_EQ(page->Frame(2)->FrameCount(), 0) << "frames of a frame are not loaded";
    EXPECT_EQ(page->Frame(3), nullptr);
    const auto targets = server.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/eins.txt"), 1);
}

TEST_F(Browser, FramesAreLoadedUpToTheLimitAndOnlyForHtml) {
    Load(server.Url("/many-frames"));
    EXPECT_EQ(browser.Document()->FrameCount(), TCppWebBrowser::MaxFrames);
    reports.clear();
    Load(server.Url("/plain-markup"));
    EXPECT_EQ(browser.Document()->FrameCount(), 0);
}

TEST_F(Browser, FramesShareOneDocumentsSizeCap) {
    Load(server.Url("/big-frames"));
    ASSERT_EQ(browser.Document()->FrameCount(), 2);
    ASSERT_NE(browser.Document()->Frame(0), nullptr);
    EXPECT_EQ(browser.Document()->Frame(0)->Text().size(), 1u << 19);
    EXPECT_EQ(browser.Document()->Frame(1), nullptr) << "over its half of the cap";
}

TEST_F(Browser, ASetCapHoldsForThePageAndAgainForItsFrames) {
    browser.SetMaxBytes(1 << 19);
    Load(server.Url("/half"));
    EXPECT_FALSE(browser.Document()->Failed());
    Load(server.Url("/over-half"));
    EXPECT_TRUE(browser.Document()->Failed());
    Load(server.Url("/big-frames"));
    ASSERT_EQ(browser.Document()->FrameCount(), 2);
    EXPECT_EQ(browser.Document()->Frame(0), nullptr) << "over its half of the cap";
}

// A page may name frames anywhere; only those from its own scheme, host and port are
// requested, so that a hostile page cannot probe other ports through the browser.
TEST_F(Browser, FramesLoadOnlyFromThePagesOwnSchemeHostAndPort) {
    LoopbackHttpServer elsewhere(
        [](const Exchange& client, const std::string&) { client.Reply("fremd"); });
    std::atomic<int> ownPort{0};
    LoopbackHttpServer own([&](const Exchange& client, const std::string& target) {
        if (target != "/mixed")
            return Answer(client, target);
        const std::string port = std::to_string(ownPort);
        const std::string other = std::to_string(elsewhere.Port());
        client.Reply("<frame src=eins.txt><frame src='" + elsewhere.Url("/port") +
                         "'><frame src='http://localhost:" + port +
                         "/eins.txt'><frame src='https://127.0.0.1:" + port +
                         "/eins.txt'><frame src='//127.0.0.1:" + other +
                         "/relative'><frame src='http://127.0.0.1:" + port + "/eins.txt'>",
                     "text/html");
    });
    ownPort = own.Port();
    Load(own.Url("/mixed"));
    const THTMLDocument* page = browser.Document();
    ASSERT_FALSE(page->Failed());
    ASSERT_EQ(page->FrameCount(), 6);
    for (const int left : {1, 2, 3, 4})
        EXPECT_EQ(page->Frame(left), nullptr) << "frame " << left;
    ASSERT_NE(page->Frame(0), nullptr);
    ASSERT_NE(page->Frame(5), nullptr);
    EXPECT_EQ(page->Frame(5)->Text(), "Rahmen eins\n");
    EXPECT_TRUE(elsewhere.Targets().empty());
    const auto targets = own.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/eins.txt"), 2);
}

// A frame of the page's own origin that redirects elsewhere is not followed there, on any
// step; redirects within the origin are, and the page itself may still go anywhere.
TEST_F(Browser, AFramesRedirectsStayAtThePagesOrigin) {
    LoopbackHttpServer elsewhere([](const Exchange& client, const std::string& target) {
        if (target == "/start")
            client.Reply("<frame src=/a><frame src=/b><frame src=/c>", "text/html");
        else
            client.Reply("fremd");
    });
    std::atomic<int> ownPort{0};
    LoopbackHttpServer own([&](const Exchange& client, const std::string& target) {
        const std::string self = "http://127.0.0.1:" + std::to_string(ownPort);
        if (target == "/a") // straight to another server
            client.Reply("", "text/plain", 302,
                         "Location: " + elsewhere.Url("/admin/reboot") + "\r\n");
        else if (target == "/b") // first within the origin, then away
            client.Reply("", "text/plain", 307, "Location: /b2\r\n");
        else if (target == "/b2")
            client.Reply("", "text/plain", 301,
                         "Location: http://localhost:" + std::to_string(ownPort) + "/eins.txt\r\n");
        else if (target == "/c") // within the origin only
            client.Reply("", "text/plain", 302, "Location: " + self + "/eins.txt\r\n");
        else if (target == "/page")
            client.Reply("", "text/plain", 302, "Location: " + elsewhere.Url("/start") + "\r\n");
        else if (target == "/frames")
            client.Reply("<frame src=/a><frame src=/b><frame src=/c>", "text/html");
        else
            Answer(client, target);
    });
    ownPort = own.Port();

    Load(own.Url("/frames"));
    const THTMLDocument* page = browser.Document();
    ASSERT_FALSE(page->Failed());
    ASSERT_EQ(page->FrameCount(), 3);
    EXPECT_EQ(page->Frame(0), nullptr);
    EXPECT_EQ(page->Frame(1), nullptr);
    ASSERT_NE(page->Frame(2), nullptr);
    EXPECT_EQ(page->Frame(2)->Text(), "Rahmen eins\n");
    EXPECT_TRUE(elsewhere.Targets().empty()) << elsewhere.Targets().front();
    const auto targets = own.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/eins.txt"), 1)
        << "only /c's redirect is followed";

    // The page's own redirect is followed to the other server, whose frames are its own.
    reports.clear();
    Load(own.Url("/page"));
    page = browser.Document();
    ASSERT_FALSE(page->Failed());
    EXPECT_EQ(page->URL(), elsewhere.Url("/start"));
    ASSERT_EQ(page->FrameCount(), 3);
    const auto asked = elsewhere.Targets();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/admin/reboot"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/start"), 1);
}

TEST_F(Browser, ADocumentSavesItsBytesAsReceived) {
    Load(server.Url("/text"));
    const std::string file = testing::TempDir() + "/browser-save.txt";
    ASSERT_TRUE(browser.Document()->Save(file));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), browser.Document()->Text());
    std::filesystem::remove(file);
    EXPECT_FALSE(browser.Document()->Save(testing::TempDir() + "/no-such-folder/x.txt"));
}

TEST_F(Browser, DeletingTheBrowserDuringALoadReportsNothing) {
    auto* doomed = new TCppWebBrowser(nullptr);
    int calls = 0;
    doomed->OnProgressChange = [&calls](TObject*, int, int) { ++calls; };
    doomed->Navigate(server.Url("/over-cap-chunked"));
    PumpFor(50);
    const int before = calls;
    delete doomed;
    PumpFor(300);
    EXPECT_EQ(calls, before);
}

} // namespace
