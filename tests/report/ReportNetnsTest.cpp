// tracemap --report as a program on the namespace route (client - r1 - r2 - r3 (silent) - r4
// (no name) - ziel), as root and as an ordinary user; its picture against the window's own
// drawing of the same route, in this process on the offscreen platform.
#include "ChildProcess.h"
#include "MainWindowFixture.h"
#include "RouteFixture.h"

#include "route/CommandLine.h"
#include "route/RouteFile.h"
#include "route/RouteJson.h"
#include "route/RouteText.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Status starts at -1 so that a Result never filled in cannot match the 0 or the Report* exit
// codes the tests compare against.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Builds on netns::RouteTest, which provides `topology`, and adds one scratch folder per test for
// nft rule files, route files and pictures, which TearDown removes again.
class ReportOnTheNamespaceRoute : public netns::RouteTest {
protected:
    void SetUp() override {
        netns::RouteTest::SetUp();
        // When the base fixture skipped or failed, no folder is made and `folder` stays empty,
        // which is what TearDown checks before removing anything.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The process ID in the name keeps two runs of the test binary from sharing a folder.
        folder = std::filesystem::path(testing::TempDir()) /
                 ("tracemap-report-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // All permission bits are set so the folder itself does not stop a program that runs as
        // another user, as the AsUser calls below do.
        std::filesystem::permissions(folder, std::filesystem::perms::all);
    }
    void TearDown() override {
        // Only a folder that SetUp created is removed; an empty path means SetUp returned early.
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // A program in the client namespace, both its output streams collected. Its resolver
    // asks only the namespace's loopback, where nothing answers: names are on there (the
    // test's own process keeps them off).
    Result InClient(const std::vector<std::string>& argv, int seconds = 60) {
        // `ip netns exec` starts the command in the client namespace, and `env -u` removes
        // TRACEMAP_HOSTNAMES from its environment before the caller's argv is appended, so the
        // argv's first element is the program that env runs.
        std::vector<std::string> full{
            "ip", "netns", "exec", topology->Client(), "env", "-u", "TRACEMAP_HOSTNAMES"};
        full.insert(full.end(), argv.begin(), argv.end());
        // Standard input is the null device so nothing can wait on it; both output streams are
        // piped to fill Result.out and Result.err.
        ChildProcess::Setup setup;
        setup.in = ChildProcess::Stream::Null;
        setup.out = ChildProcess::Stream::Pipe;
        setup.err = ChildProcess::Stream::Pipe;
        setup.diesWithTest = true;
        setup.ownGroup = true;
        ChildProcess child(full, setup);
        // The pipes are read to their end before End waits for the exit, so a child blocked on a
        // full pipe cannot hold up the wait; `seconds` bounds each of the two steps.
        child.ReadOutputToEnd(std::chrono::seconds(seconds));
        Result result;
        result.status = child.End(std::chrono::seconds(seconds));
        result.out = child.Output();
        result.err = child.Errors();
        return result;
    }

    // Every report run prefixes the program and --report and keeps InClient's 60-second default.
    Result Report(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{TRACEMAP_PROGRAM, "--report"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return InClient(argv);
    }

    // nft rules in a namespace of the route.
    void Rules(const std::string& node, const std::string& rules) {
        // One file per node in the test's folder, for example r2.nft, written whole before nft
        // reads it.
        const std::string file = (folder / (node + ".nft")).string();
        std::ofstream(file) << rules;
        const std::string client = topology->Client(); // PREFIX-c
        // Client names end in "c", so dropping that last character and appending `node` gives the
        // node's namespace: "r2" turns PREFIX-c into PREFIX-r2, and "d" gives PREFIX-d.
        const std::string name = client.substr(0, client.size() - 1) + node;
        // `nft -f` loads the whole file in that namespace, with 10 seconds allowed for the run.
        ASSERT_EQ(netns::Run({"ip", "netns", "exec", name, "nft", "-f", file}, 10).status, 0);
    }

    std::string Path(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

// EXPECT rather than ASSERT because the function returns a value; on a failed parse the empty
// route comes back, and the callers' hop-count checks then fail as well.
SavedRoute Parsed(const Result& result) {
    SavedRoute route;
    std::string problem;
    EXPECT_TRUE(RouteFromJson(result.out, route, problem)) << problem << "\n" << result.out;
    return route;
}

// The traced route: r1, r2, the silent r3, r4 and ziel, each probed in every round.
void ExpectTheRoute(const SavedRoute& route, int rounds) {
    // The five hops are r1, r2, the silent r3, r4 and ziel; index i is hop i + 1.
    ASSERT_EQ(route.Hops.size(), 5u);
    const char* addresses[] = {"192.0.2.2", "192.0.2.6", "0.0.0.0", "198.51.100.6", "203.0.113.2"};
    const char* names[] = {"r1.tracemap.test", "r2.tracemap.test", "", "", "ziel.tracemap.test"};
    for (std::size_t i = 0; i < 5; ++i) {
        // Hop numbers are text, "1" to "5".
        EXPECT_EQ(route.Hops[i].Number, std::to_string(i + 1));
        EXPECT_EQ(route.Hops[i].Address, addresses[i]);
        EXPECT_EQ(route.Hops[i].Name, names[i]);
        ASSERT_TRUE(route.Hops[i].Statistics.has_value());
        EXPECT_EQ(route.Hops[i].Statistics->Sent, rounds);
        // Only index 2, the silent r3, receives nothing; every other hop answered in each of the
        // `rounds` rounds.
        EXPECT_EQ(route.Hops[i].Statistics->Received, i == 2 ? 0 : rounds) << "hop " << i + 1;
        EXPECT_FALSE(route.Hops[i].Details.Status.empty()) << "every hop was asked for its place";
    }
    ASSERT_TRUE(route.Report.has_value());
    // "destination" means the trace ended by reaching ziel, not by running out of answering hops.
    EXPECT_EQ(route.Report->End, "destination");
    EXPECT_EQ(route.DestinationAddress, "203.0.113.2");
    EXPECT_EQ(route.DestinationName, "ziel.tracemap.test");
}

// As root the program probes directly; the same route is checked here in each of the three output
// formats.
TEST_F(ReportOnTheNamespaceRoute, EachFormatAsRoot) {
    const Result text = Report({"--rounds", "2", "--interval", "0.5", "ziel.tracemap.test"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "") << "no progress line where standard error is no terminal";
    // rfind from position 0 is a prefix test: the header must open the output, not just appear in
    // it.
    EXPECT_EQ(
        text.out.rfind("Route zu ziel.tracemap.test (203.0.113.2), 2 Runden, Ziel erreicht;", 0),
        0u)
        << text.out;
    // These finds include the column spacing and the decimal comma, so a change of column width or
    // number format fails them: the silent hop shows 100,0% loss of 2 probes, ziel 0,0%.
    EXPECT_NE(text.out.find("\n3 0.0.0.0      100,0%    2      -"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n5 203.0.113.2    0,0%    2"), std::string::npos) << text.out;

    const Result json =
        Report({"--rounds", "2", "--interval", "0.5", "--format", "json", "ziel.tracemap.test"});
    ASSERT_EQ(json.status, 0) << json.err;
    ExpectTheRoute(Parsed(json), 2);

    // One round without --interval is enough to check the CSV reader and its header, which ends in
    // CRLF.
    const Result csv = Report({"--rounds", "1", "--format", "csv", "ziel.tracemap.test"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    SavedRoute read;
    std::string problem;
    ASSERT_TRUE(RouteFromCsv(csv.out, read, problem)) << problem;
    ASSERT_EQ(read.Hops.size(), 5u);
    // Index 3 is hop 4, r4, the first hop after the silent one, read back through the CSV form.
    EXPECT_EQ(read.Hops[3].Address, "198.51.100.6");
    EXPECT_NE(csv.out.find(",Jitter ms,Adressen\r\n"), std::string::npos);
}

// An ordinary user traces through a datagram socket where ping_group_range allows it (over
// IPv4 and IPv6), through the echo helper's probes in flight where it does not (as on a stock
// Debian 12); without the helper's capability the report is refused.
TEST_F(ReportOnTheNamespaceRoute, AnOrdinaryUserThroughADatagramSocketOrTheEchoHelper) {
    // With the range open, the unprivileged "nobody" gets a datagram socket, once for the IPv4
    // name and once for an IPv6 literal.
    topology->SetPingGroupRange(true);
    for (const char* host : {"ziel.tracemap.test", "2001:db8:0:5::2"}) {
        const Result json =
            InClient(netns::AsUser("nobody", {TRACEMAP_PROGRAM, "--report", "--rounds", "3",
                                              "--interval", "0.5", "--format", "json", host}));
        ASSERT_EQ(json.status, 0) << json.err;
        const SavedRoute route = Parsed(json);
        ASSERT_EQ(route.Hops.size(), 5u) << json.out;
        // Index 4 is ziel, which answers all 3 rounds; index 2 is the silent r3.
        EXPECT_EQ(route.Hops[4].Statistics->Received, 3) << host;
        EXPECT_EQ(route.Hops[2].Statistics->Received, 0) << host;
        EXPECT_EQ(route.Report->End, "destination") << host;
    }

    // With the range closed, the datagram path is gone; the installation made with `true` here,
    // unlike `plain` below made with `false`, is the one that succeeds.
    topology->SetPingGroupRange(false);
    const netns::Installation installed(TRACEMAP_PROGRAM, true);
    ASSERT_TRUE(installed.Ok()) << installed.Error();
    const Result json = InClient(
        netns::AsUser("nobody", {installed.Program(), "--report", "--rounds", "3", "--interval",
                                 "0.5", "--format", "json", "ziel.tracemap.test"}));
    ASSERT_EQ(json.status, 0) << json.err;
    ExpectTheRoute(Parsed(json), 3);
    // The IPv6 name through the helper, with one round: here the silent hop shows as "::", the
    // IPv6 counterpart of 0.0.0.0.
    const Result six = InClient(netns::AsUser(
        "nobody", {installed.Program(), "--report", "--rounds", "1", "--format", "json",
                   "ziel6.tracemap.test"}));
    ASSERT_EQ(six.status, 0) << six.err;
    const SavedRoute route6 = Parsed(six);
    ASSERT_EQ(route6.Hops.size(), 5u) << six.out;
    EXPECT_EQ(route6.Hops[1].Address, "2001:db8:0:2::2");
    EXPECT_EQ(route6.Hops[2].Address, "::");
    EXPECT_EQ(route6.Hops[4].Statistics->Received, 1);

    const netns::Installation plain(TRACEMAP_PROGRAM, false);
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    const Result refused =
        InClient(netns::AsUser("nobody", {plain.Program(), "--report", "ziel.tracemap.test"}));
    // A refused report exits with ReportRefused, writes nothing to standard output and names the
    // setcap command for this installation's helper path.
    EXPECT_EQ(refused.status, ReportRefused);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep " +
                               plain.Helper()),
              std::string::npos)
        << refused.err;
}

// r2 drops half of its time-exceeded messages at random (nftables: this kernel has no netem):
// its hop shows loss, the hops before and after it none.
TEST_F(ReportOnTheNamespaceRoute, LossOnAHop) {
    // The rule sits in r2's output hook, which sees only packets r2 sends itself, so traffic it
    // forwards for the other hops is untouched. With 12 rounds at one half each, all kept or all
    // dropped happens with chance 2 × 0.5^12, about 1 in 2048, and then one of the two loss bounds
    // below fails.
    Rules("r2", "table ip loss {\n"
                "    chain out {\n"
                "        type filter hook output priority 0; policy accept;\n"
                "        icmp type time-exceeded numgen random mod 100 < 50 drop\n"
                "    }\n"
                "}\n");
    const Result json =
        Report({"--rounds", "12", "--interval", "0.5", "--format", "json", "ziel.tracemap.test"});
    ASSERT_EQ(json.status, 0) << json.err;
    const SavedRoute route = Parsed(json);
    ASSERT_EQ(route.Hops.size(), 5u);
    const HopStatistics& r2 = *route.Hops[1].Statistics;
    EXPECT_EQ(r2.Sent, 12);
    EXPECT_GT(r2.LossPercent(), 0);
    EXPECT_LT(r2.LossPercent(), 100);
    // Hop 1 and ziel lose nothing because the drop applies only to r2's own time-exceeded
    // messages.
    EXPECT_EQ(route.Hops[0].Statistics->Received, 12);
    EXPECT_EQ(route.Hops[4].Statistics->Received, 12);
}

// ziel answers no echo: after r4 nothing answers, and the report ends max-silent hops on.
TEST_F(ReportOnTheNamespaceRoute, EndsAfterMaxSilentHops) {
    // Node "d" is the destination's namespace; dropping the echo replies it sends leaves every TTL
    // past r4 without an answer.
    Rules("d", "table ip mute {\n"
               "    chain out {\n"
               "        type filter hook output priority 0; policy accept;\n"
               "        icmp type echo-reply drop\n"
               "    }\n"
               "}\n");
    // The silent r3 is a run of only one, broken by r4, so it does not end the report; only the
    // run after r4 reaches 3. The report ends there and lists no hop 5.
    const Result text = Report({"--rounds", "1", "--max-silent", "3", "ziel.tracemap.test"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("1 Runde, nach 3 stummen Hops in Folge beendet"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n4 198.51.100.6"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("\n5 "), std::string::npos) << text.out;
}

// A saved route whose names say more than the hosts file: r2 and r4 named as backbone
// routers. Its hops are not traced, but located afresh by the program's own responder with
// the file's names, which place them (a name looked up again would be the hosts file's,
// which places nothing).
SavedRoute NamedRoute() {
    // No hop has coordinates, so any position in the report's output must come from locating the
    // hops again.
    SavedRoute route;
    route.Host = "ziel.tracemap.test";
    route.DestinationAddress = "203.0.113.2";
    route.DestinationName = "ziel.tracemap.test";
    route.Time = "2026-12-17T04:31:57Z";
    // The fields in order are number, address, name, round trip, latitude, longitude, details and
    // statistics; hops 2 and 4 carry the router names that place them.
    route.Hops = {
        {"1", "192.0.2.2", "r1.tracemap.test", "1 ms", "", "", {}, {}},
        {"2", "192.0.2.6", "ae-2-3602.ear4.Frankfurt1.Level3.net", "1 ms", "", "", {}, {}},
        {"3", "0.0.0.0", "", "", "", "", {}, {}},
        {"4", "198.51.100.6", "ae-20.r22.dllstx14.us.bb.gin.ntt.net", "1 ms", "", "", {}, {}},
        {"5", "203.0.113.2", "ziel.tracemap.test", "1 ms", "", "", {}, {}},
    };
    return route;
}

TEST_F(ReportOnTheNamespaceRoute, ASavedRouteIsLocatedAfreshWithItsOwnNames) {
    // The same route in both file forms must give the same located hops.
    for (const char* name : {"named.json", "named.csv"}) {
        std::string message;
        ASSERT_TRUE(WriteRouteFile(Path(name), NamedRoute(), message)) << message;
        const Result json = Report({"--format", "json", Path(name)});
        ASSERT_EQ(json.status, 0) << json.err;
        const SavedRoute route = Parsed(json);
        ASSERT_EQ(route.Hops.size(), 5u) << name;
        // The name in the output is the file's, not one looked up again.
        EXPECT_EQ(route.Hops[1].Name, "ae-2-3602.ear4.Frankfurt1.Level3.net");
        EXPECT_EQ(route.Hops[1].Details.City, "Frankfurt am Main") << name;
        EXPECT_EQ(route.Hops[1].Details.LookupType, "hostname") << name;
        EXPECT_EQ(route.Hops[3].Details.City, "Dallas") << name;
        EXPECT_NE(route.Hops[1].Latitude, "") << name;
        // A report from a file probes nothing, so no hop has statistics.
        EXPECT_FALSE(route.Hops[1].Statistics.has_value()) << "nothing was probed";
    }
}

QImage Picture(const std::string& path) {
    // QImage equality also compares the pixel format, so the file and the grab are both converted
    // to RGB32 before comparing.
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

QImage MapOf(TTracemap* form) {
    // Only the map panel is grabbed, the part that the report's --png draws.
    return form->WPANEL->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The report as JSON opens in the window, which shows its cells; the report's picture is the
// window's own drawing of that route, pixel for pixel, whole and in the route's frame.
TEST_F(ReportOnTheNamespaceRoute, TheJsonOpensInTheWindowAndThePictureIsTheWindowsDrawing) {
    // Three pictures of the same file: the default view, the view framed to the route with --fit,
    // and one at double scale.
    std::string message;
    ASSERT_TRUE(WriteRouteFile(Path("named.json"), NamedRoute(), message)) << message;
    const Result whole =
        Report({"--format", "json", "--png", Path("whole.png"), Path("named.json")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The report's JSON output, saved so the window can open what the report produced.
    std::ofstream(Path("report.json")) << whole.out;
    const Result fit = Report({"--png", Path("fit.png"), "--fit", Path("named.json")});
    ASSERT_EQ(fit.status, 0) << fit.err;
    const Result sharp = Report({"--png", Path("sharp.png"), "--scale", "2", Path("named.json")});
    ASSERT_EQ(sharp.status, 0) << sharp.err;

    TTracemap* form = ShowMainWindow();
    form->OpenRouteFile(Path("report.json"));
    // Row 2 of the grid and HopInfo[2] both hold hop 2, the router whose name places it in
    // Frankfurt am Main.
    EXPECT_EQ(form->SG->Cells(TTracemap::ColHost, 2), "ae-2-3602.ear4.Frankfurt1.Level3.net");
    EXPECT_EQ(form->HopInfo[2].City, "Frankfurt am Main");
    // Only the two hops placed by their names are drawn.
    ASSERT_EQ(form->DrawnHops().size(), 2u) << "Frankfurt and Dallas";
    const QImage window = MapOf(form);
    EXPECT_EQ(Picture(Path("whole.png")), window);
    // The double click reframes the map; processEvents lets the repaint run before the grab, and
    // the framed picture must differ from the whole one so the --fit comparison means something.
    form->PAINTDblClick(nullptr);
    QApplication::processEvents();
    const QImage framed = MapOf(form);
    EXPECT_NE(framed, window);
    EXPECT_EQ(Picture(Path("fit.png")), framed);
    CloseMainWindow(form);

    // The double-scale picture is checked only for its size: twice the window's width and twice
    // its height.
    const QImage twice = Picture(Path("sharp.png"));
    EXPECT_EQ(twice.width(), 2 * window.width());
    EXPECT_EQ(twice.height(), 2 * window.height());
}

// Every bad input must exit with its own status, print nothing on standard output and name its
// problem on standard error.
TEST_F(ReportOnTheNamespaceRoute, BadInputsEndWithTheirStatusAndWriteNothing) {
    std::ofstream(Path("broken.json")) << "{";
    std::string message;
    // A valid route file, so the last case fails only in writing the picture.
    ASSERT_TRUE(WriteRouteFile(Path("named.json"), NamedRoute(), message)) << message;
    const struct {
        std::vector<std::string> argv;
        int status;
        std::string message;
    } cases[] = {
        {{TRACEMAP_PROGRAM, "--report", "--farbe", "rot", "ziel.tracemap.test"},
         ReportUsage,
         "unbekannte Option „--farbe“"},
        {{TRACEMAP_PROGRAM, "--report", "--rounds", "0", "ziel.tracemap.test"},
         ReportUsage,
         "ungültiger Wert „0“ für --rounds"},
        {{TRACEMAP_PROGRAM, "--report", "nirgendwo.tracemap.test"},
         ReportNoRoute,
         "Adresse nirgendwo.tracemap.test wurde nicht gefunden."},
        {{TRACEMAP_PROGRAM, "--report", Path("fehlt.json")},
         ReportNoRoute,
         "die Datei oder ihren Ordner gibt es nicht"},
        {{TRACEMAP_PROGRAM, "--report", Path("broken.json")},
         ReportNoRoute,
         "die Datei ist kein gültiges JSON"},
        {{"env", "TRACEMAP_NETGEO_HOST=127.0.0.1:9", TRACEMAP_PROGRAM, "--report", "--rounds", "1",
          "ziel.tracemap.test"},
         ReportNoPositions,
         "Der NetGeo-Dienst 127.0.0.1:9 hat für 5 von 5 Hops nicht geantwortet"},
        {{TRACEMAP_PROGRAM, "--report", "--png", Path("fehlt/karte.png"), Path("named.json")},
         ReportNotWritten,
         "Das Bild lässt sich nicht in „" + Path("fehlt/karte.png") + "“ schreiben"},
    };
    // Each case runs in the client namespace like a real report.
    for (const auto& c : cases) {
        const Result result = InClient(c.argv);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // The failed picture write must not have created the missing folder.
    EXPECT_FALSE(std::filesystem::exists(Path("fehlt")));
}

} // namespace
