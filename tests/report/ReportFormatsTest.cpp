// The report's outputs (table, CSV, JSON), reading them back, its command line and the echo
// helper's probe lines.
#include "echo/EchoHelper.h"
#include "echo/EchoProtocol.h"
#include "report/ReportText.h"
#include "route/CommandLine.h"
#include "route/RouteJson.h"
#include "route/RouteText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (const char c : line)
        columns += (static_cast<unsigned char>(c) & 0xc0) == 0x80 ? 0 : 1;
    return columns;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A reported route: a hop with two addresses, a silent one, long places and networks, and
// texts that a spreadsheet would run.
SavedRoute Reported() {
    SavedRoute route;
    route.Host = "ziel.tracemap.test";
    route.DestinationAddress = "203.0.113.2";
    route.DestinationName = "ziel.tracemap.test";
    route.Time = "2026-12-17T04:31:57Z";
    route.Report = ReportSettings{10, 1, 50, 5, "destination"};
    SavedHop first{"1", "192.0.2.2", "=HYPERLINK(\"x\")", "1 ms", "50,11", "8,68", {}, {}};
    first.Details = {"Frankfurt am Main",
                     "Hessen",
                     "DE",
                     "3320",
                     "Deutsche Telekom AG mit einem sehr langen Namen des Netzes",
                     "City",
                     "database",
                     "OK",
                     ""};
    HopStatistics statistics;
    statistics.Sent = 10;
    statistics.Received = 9;
    statistics.Last = 1.25;
    statistics.Mean = 1.5;
    statistics.Best = 0.75;
    statistics.Worst = 2.5;
    statistics.StdDev = 0.5;
    statistics.Jitter = 0.25;
    statistics.Addresses = {{"192.0.2.2", "=HYPERLINK(\"x\")", 6},
                            {"192.0.2.10", "r1b.example", 3}};
    first.Statistics = statistics;
    SavedHop silent{"2",   "0.0.0.0", "", "",
                    "0,0", "0,0",     {}, HopStatistics{10, 0, 0, 0, 0, 0, 0, 0, {}}};
    SavedHop last{"3", "203.0.113.2", "ziel.tracemap.test", "2 ms", "-33,87", "151,21", {}, {}};
    last.Details.City = "Sydney und eine Stadt mit einem außerordentlich langen Namen";
    last.Details.Country = "AU";
    last.Statistics =
        HopStatistics{10, 10, 2, 2, 2, 2, 0, 0, {{"203.0.113.2", "ziel.tracemap.test", 10}}};
    route.Hops = {first, silent, last};
    return route;
}

TEST(ReportText, FitsInATerminalUnlessWideAndListsEveryAddress) {
    const std::vector<std::string> narrow = Lines(report::ReportToText(Reported(), false));
    ASSERT_EQ(narrow.size(), 6u); // heading, columns, three hops, the second address of hop 1
    EXPECT_EQ(narrow[0], "Route zu ziel.tracemap.test (203.0.113.2), 10 Runden, Ziel erreicht; "
                         "Zeiten in ms");
    for (const std::string& line : narrow)
        EXPECT_LE(Columns(line), report::TableWidth) << line;
    EXPECT_NE(narrow[2].find(
                  " 10,0%   10    1,2    1,5    0,8    2,5    0,5    0,2 Frankfurt am Main, DE"),
              std::string::npos)
        << narrow[2];
    EXPECT_NE(narrow[2].find("AS3320 Deutsche Telekom"), std::string::npos) << narrow[2];
    EXPECT_EQ(narrow[3], "  192.0.2.10 (auch, 3 von 10)");
    EXPECT_NE(narrow[4].find("100,0%   10      -      -"), std::string::npos) << narrow[4];
    EXPECT_NE(narrow[5].find("Sydney und eine Stadt mi…"), std::string::npos)
        << "the long place is cut: " << narrow[5];
    EXPECT_EQ(narrow[2].find("HYPERLINK"), std::string::npos) << "no names without --wide";

    const std::string wide = report::ReportToText(Reported(), true);
    EXPECT_NE(wide.find("Deutsche Telekom AG mit einem sehr langen Namen des Netzes"),
              std::string::npos);
    EXPECT_NE(wide.find("192.0.2.10 r1b.example (auch, 3 von 10)"), std::string::npos);
    EXPECT_NE(wide.find("außerordentlich langen Namen, AU"), std::string::npos);
}

// line (a CSV record) without count fields from the one numbered first (0 the first).
std::string WithoutFields(const std::string& line, std::size_t first, std::size_t count) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(first),
                 fields.begin() + static_cast<std::ptrdiff_t>(first + count));
    std::string joined = fields.front();
    for (std::size_t i = 1; i < fields.size(); ++i)
        joined += "," + fields[i];
    return joined;
}

TEST(ReportCsv, AddsTheStatisticsGuardsFormulasAndReadsBackAsARoute) {
    const SavedRoute route = Reported();
    const std::string csv = RouteToCsv(route);
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(",Status,Gezeichnet,Begründung,Gesendet,Empfangen,Verlust %,Letzte "
                            "ms,Mittel ms,Beste ms,"
                            "Schlechteste ms,StdAbw ms,Jitter ms,Adressen\r"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(
                  ",10,9,10.0,1.250,1.500,0.750,2.500,0.500,0.250,192.0.2.2 (6) 192.0.2.10 (3)\r"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(",10,0,100.0,,,,,,,\r"), std::string::npos) << lines[2];

    SavedRoute read;
    std::string problem;
    ASSERT_TRUE(RouteFromCsv(csv, read, problem)) << problem;
    EXPECT_EQ(read.Host, route.Host);
    EXPECT_EQ(read.Time, route.Time);
    ASSERT_EQ(read.Hops.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.Hops[i].Address, route.Hops[i].Address);
        EXPECT_EQ(read.Hops[i].Name, route.Hops[i].Name) << "the guard comes off again";
        EXPECT_EQ(read.Hops[i].Latitude, route.Hops[i].Latitude);
        EXPECT_EQ(read.Hops[i].Details.City, route.Hops[i].Details.City);
    }
    // The window's own CSV (no statistics) reads the same way.
    SavedRoute plain = route;
    plain.Report.reset();
    ASSERT_TRUE(RouteFromCsv(RouteToCsv(plain), read, problem)) << problem;
    EXPECT_EQ(read.Hops.size(), 3u);

    // The map's verdicts come back; a route saved before them, without their two columns,
    // still reads, and an unknown verdict is refused.
    plain.Hops[1].Details.Drawn = "false";
    plain.Hops[1].Details.Verdict = "Nicht gezeichnet: zu weit";
    ASSERT_TRUE(RouteFromCsv(RouteToCsv(plain), read, problem)) << problem;
    EXPECT_EQ(read.Hops[1].Details.Drawn, "false");
    EXPECT_EQ(read.Hops[1].Details.Verdict, "Nicht gezeichnet: zu weit");
    std::string older;
    for (const std::string& line : Lines(RouteToCsv(plain)))
        older += WithoutFields(line, 18, 2) + "\n";
    ASSERT_TRUE(RouteFromCsv(older, read, problem)) << problem << "\n" << older;
    EXPECT_EQ(read.Hops[1].Details.Drawn, "");
    std::string wrong = RouteToCsv(plain);
    wrong.replace(wrong.find(",nein,"), 6, ",kaum,");
    EXPECT_FALSE(RouteFromCsv(wrong, read, problem));
    EXPECT_EQ(problem, "Zeile 3: „Gezeichnet“ ist weder „ja“ noch „nein“");
}

TEST(ReportCsv, RefusesWhatIsNoSavedRoute) {
    const std::string header = Lines(RouteToCsv(Reported()))[0] + "\n";
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {"",
         "die Datei ist keine als CSV gespeicherte Route (die Kopfzeile fehlt oder lautet anders)"},
        {"Host,Zieladresse\r\nx,y\r\n",
         "die Datei ist keine als CSV gespeicherte Route (die Kopfzeile fehlt oder lautet anders)"},
        {header, "die Route hat keinen Hop"},
        {header + "a,\"b\r\n",
         "die Datei ist kein gültiges CSV (ein Anführungszeichen steht falsch)"},
        {header + "a,b\r\n", "Zeile 2 hat 2 Felder statt 30"},
    };
    for (const auto& c : cases) {
        SavedRoute read;
        std::string problem;
        EXPECT_FALSE(RouteFromCsv(c.text, read, problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

TEST(ReportJson, CarriesTheStatisticsAndOlderFilesStillOpen) {
    const SavedRoute route = Reported();
    SavedRoute read;
    std::string problem;
    ASSERT_TRUE(RouteFromJson(RouteToJson(route), read, problem)) << problem;
    ASSERT_TRUE(read.Report.has_value());
    EXPECT_EQ(read.Report->End, "destination");
    EXPECT_EQ(read.Report->Rounds, 10);
    ASSERT_TRUE(read.Hops[0].Statistics.has_value());
    EXPECT_EQ(read.Hops[0].Statistics->Received, 9);
    EXPECT_DOUBLE_EQ(read.Hops[0].Statistics->Jitter, 0.25);
    ASSERT_EQ(read.Hops[0].Statistics->Addresses.size(), 2u);
    EXPECT_EQ(read.Hops[0].Statistics->Addresses[1].Name, "r1b.example");

    // A route the window saved has no statistics, and reads as before.
    std::ifstream saved(std::string(ROUTE_CORPUS) + "/route.json");
    std::stringstream bytes;
    bytes << saved.rdbuf();
    ASSERT_TRUE(RouteFromJson(bytes.str(), read, problem)) << problem;
    EXPECT_FALSE(read.Report.has_value());
    for (const SavedHop& hop : read.Hops)
        EXPECT_FALSE(hop.Statistics.has_value());

    // Statistics that cannot be are refused with the rest of the file.
    SavedRoute wrong = route;
    wrong.Hops[0].Statistics->Received = 11;
    EXPECT_FALSE(RouteFromJson(RouteToJson(wrong), read, problem));
    EXPECT_EQ(problem, "Hop 1 hat mehr Antworten als Proben");
}

TEST(ReportCommandLine, OptionsAndWrongValues) {
    const CommandLine full = ParseCommandLine(
        {"--report", "--rounds", "3", "--interval=0,5", "--max-ttl", "30", "--max-silent", "2",
         "--format", "csv", "--wide", "--png", "k.png", "--scale", "2", "--fit", "ziel.example"});
    ASSERT_EQ(full.What, CommandLine::Report) << full.Error;
    EXPECT_EQ(full.Request.Target, "ziel.example");
    EXPECT_EQ(full.Request.Rounds, 3);
    EXPECT_DOUBLE_EQ(full.Request.Interval, 0.5);
    EXPECT_EQ(full.Request.MaxTtl, 30);
    EXPECT_EQ(full.Request.MaxSilent, 2);
    EXPECT_EQ(full.Request.Output, ReportRequest::Csv);
    EXPECT_TRUE(full.Request.Wide && full.Request.Fit);
    EXPECT_EQ(full.Request.Png, "k.png");
    EXPECT_EQ(full.Request.Scale, 2);

    const CommandLine plain = ParseCommandLine({"r.json", "--report"});
    ASSERT_EQ(plain.What, CommandLine::Report);
    EXPECT_EQ(plain.Request.Target, "r.json");
    EXPECT_EQ(plain.Request.Rounds, 10);
    EXPECT_EQ(plain.Request.MaxTtl, 50);
    EXPECT_EQ(plain.Request.MaxSilent, 5);

    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } wrong[] = {
        {{"--report"}, "--report braucht einen Host oder eine gespeicherte Route"},
        {{"--report", "a", "b"}, "--report nimmt nur einen Host oder eine Datei"},
        {{"--rounds", "3", "a"}, "die Option „--rounds“ gilt nur mit --report"},
        {{"--report", "--rounds", "0", "a"},
         "ungültiger Wert „0“ für --rounds (erwartet: eine ganze Zahl von 1 bis 1000)"},
        {{"--report", "--rounds", "-3", "a"},
         "ungültiger Wert „-3“ für --rounds (erwartet: eine ganze Zahl von 1 bis 1000)"},
        {{"--report", "--interval", "0.1", "a"},
         "ungültiger Wert „0.1“ für --interval (erwartet: Sekunden von 0,5 bis 60)"},
        {{"--report", "--max-ttl", "256", "a"},
         "ungültiger Wert „256“ für --max-ttl (erwartet: eine ganze Zahl von 1 bis 255)"},
        {{"--report", "--format", "xml", "a"},
         "ungültiger Wert „xml“ für --format (erwartet: text, json oder csv)"},
        {{"--report", "--scale", "3", "--png", "k.png", "a"},
         "ungültiger Wert „3“ für --scale (erwartet: 1 oder 2)"},
        {{"--report", "--fit", "a"}, "--fit und --scale gelten nur mit --png"},
        {{"--report", "--wide=ja", "a"}, "die Option „--wide“ nimmt keinen Wert"},
        {{"--report", "a", "--rounds"}, "der Option „--rounds“ fehlt ihr Wert"},
        {{"--report", "--farbe", "a"}, "unbekannte Option „--farbe“"},
    };
    for (const auto& c : wrong) {
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.What, CommandLine::Fail) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.Error, c.error) << testing::PrintToString(c.arguments);
    }
}

TEST(ProbeProtocol, LinesOfVersionThree) {
    const win32::echo::ParsedProbe probe = win32::echo::ParseProbe("PROBE 4711 203.0.113.2 3");
    ASSERT_EQ(probe.verdict, win32::echo::Verdict::Accepted);
    EXPECT_EQ(probe.sequence, 4711);
    EXPECT_EQ(probe.request.ttl, 3);
    EXPECT_EQ(win32::echo::FormatProbe(4711, probe.request), "PROBE 4711 203.0.113.2 3");
    const win32::echo::ParsedProbe six = win32::echo::ParseProbe("PROBE6 1 2001:db8:0:5::2 64");
    ASSERT_EQ(six.verdict, win32::echo::Verdict::Accepted);
    EXPECT_EQ(win32::echo::FormatProbe(1, six.request), "PROBE6 1 2001:db8:0:5::2 64");

    for (const char* line :
         {"PROBE 65536 203.0.113.2 3", "PROBE 1 203.0.113.2 0", "PROBE 1 203.0.113.2",
          "PROBE 01 203.0.113.2 3", "PROBE6 1 203.0.113.2 3", "ECHO 203.0.113.2 3 5000",
          "PROBE 1  203.0.113.2 3"})
        EXPECT_EQ(win32::echo::ParseProbe(line).verdict, win32::echo::Verdict::Malformed) << line;
    EXPECT_EQ(win32::echo::ParseProbe("PROBE 9 224.0.0.1 3").verdict,
              win32::echo::Verdict::Destination);
    EXPECT_EQ(win32::echo::ParseProbe("PROBE 9 224.0.0.1 3").sequence, 9);

    win32::ProbeAnswer answer;
    answer.sequence = 7;
    answer.status = win32::IP_TTL_EXPIRED_TRANSIT;
    answer.address = *win32::echo::ParseDotted("192.0.2.6");
    answer.roundTripMicroseconds = 1234;
    const std::string line = win32::echo::FormatProbeAnswer(answer, win32::echo::Family::IPv4);
    EXPECT_EQ(line, "ANSWER 7 11013 192.0.2.6 1234");
    const auto read = win32::echo::ParseProbeLine(line, win32::echo::Family::IPv4);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->answer.roundTripMicroseconds, 1234u);
    EXPECT_FALSE(read->answer.refused);
    const auto refused = win32::echo::ParseProbeLine("REFUSED 7 rate", win32::echo::Family::IPv4);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->answer.refused);
    EXPECT_EQ(refused->answer.sequence, 7);
    for (const char* wrong : {"REFUSED 7 later", "ANSWER 7 11013 192.0.2.6", "ANSWER 7 11013 ::1 5",
                              "ERROR request", "11013 192.0.2.6 12 63"})
        EXPECT_FALSE(win32::echo::ParseProbeLine(wrong, win32::echo::Family::IPv4)) << wrong;
}

// A helper of an older installation greets as version 2 and answers the switch to probes in
// flight with "ERROR request": no probe channel, and the error that says why.
TEST(ProbeProtocol, AnOlderHelperRefusesTheSwitchCleanly) {
    const std::string path = testing::TempDir() + "/old-echo-helper-" + std::to_string(getpid());
    std::ofstream(path) << "#!/bin/sh\n"
                           "echo 'READY 2'\n"
                           "while read line; do echo 'ERROR request'; done\n";
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    win32::DWORD error = 0;
    win32::ProbeTarget target;
    target.destination = *win32::echo::ParseDotted("203.0.113.2");
    EXPECT_EQ(win32::OpenProbeHelper(path, target, error), nullptr);
    EXPECT_EQ(error, win32::ERROR_REVISION_MISMATCH);
    ::unlink(path.c_str());
}

} // namespace
