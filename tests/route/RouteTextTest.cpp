// The route as CSV and as the clipboard's tab-separated text, and the command line.
#include "route/RouteText.h"
#include "route/CommandLine.h"
#include "route/RouteFile.h"
#include "tests/support/SavedRoutes.h"

#include <gtest/gtest.h>

namespace {

// Quoting happens only for a comma, a double quote, CR or LF, and each inner quote is doubled.
// Edge spaces, semicolons, tabs and non-ASCII letters pass unchanged, and empty text stays empty.
TEST(RouteText, CsvFieldsAreQuotedAsRfc4180Asks) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"router1.example", "router1.example"},
        {"Längen", "Längen"},
        {"a,b", "\"a,b\""},
        {"sagt \"hallo\"", "\"sagt \"\"hallo\"\"\""},
        {"\"", "\"\"\"\""},
        {"zwei\r\nZeilen", "\"zwei\r\nZeilen\""},
        {"nur\nLF", "\"nur\nLF\""},
        {"nur\rCR", "\"nur\rCR\""},
        {" Rand ", " Rand "},
        {"a;b\tc", "a;b\tc"},
    };
    // Streaming the input after a failure lets each failing case name itself.
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field) << text;
}

// The first hop is bare and the second carries coordinates and place details. The target name
// contains a comma, a hop name contains a tab, and the longitude uses a comma decimal, so each
// format has to deal with its own separator.
SavedRoute TwoHops() {
    return RouteToZiel(
        {
            {"1", "192.0.2.1", "router\t1", "3 ms", "", "", {}},
            {"2",
             "203.0.113.9",
             "ziel.example",
             "20 ms",
             "50.11",
             "8,68",
             {"Frankfurt am Main", "Hessen", "DE", "3320", "Deutsche \"Telekom\"", "City",
              "database", "OK", ""}},
        },
        "ziel,example");
}

// Every record repeats the route's host, target address, target name and time before the hop's
// fields. The host, "8,68" and the name with quotes come out quoted. The tab in "router\t1" stays
// raw, because in CSV only a comma, a quote or a line break forces quoting. Missing details leave
// empty fields up to the last column.
TEST(RouteText, TheCsvHasAHeaderAndOneRecordPerHopWithTheRoutesFields) {
    EXPECT_EQ(RouteToCsv(TwoHops()),
              "Host,Zieladresse,Zielname,Zeit (UTC),#,IP-Adresse,Hostname,RTT,Breiten,Längen,"
              "Stadt,Region,Land,AS-Nummer,AS-Name,Genauigkeit,Quelle,Status,Gezeichnet,"
              "Begründung\r\n"
              "\"ziel,example\",203.0.113.9,ziel.example,2026-12-17T04:31:57Z,1,192.0.2.1,"
              "router\t1,3 ms,,,,,,,,,,,,\r\n"
              "\"ziel,example\",203.0.113.9,ziel.example,2026-12-17T04:31:57Z,2,203.0.113.9,"
              "ziel.example,20 ms,50.11,\"8,68\",Frankfurt am Main,Hessen,DE,3320,"
              "\"Deutsche \"\"Telekom\"\"\",City,database,OK,,\r\n");
    // A hop checked against its round trip says whether the map drew it, and why not.
    SavedRoute checked = TwoHops();
    // Drawn set to "false" appears as "nein" in the Gezeichnet column. The verdict contains
    // commas, so it is quoted.
    checked.Hops[1].Details.Drawn = "false";
    checked.Hops[1].Details.Verdict = "Nicht gezeichnet: Laut Datenbank Frankfurt am Main, DE – "
                                      "420 km vom Start; 1 ms erlauben höchstens 200 km";
    // Only the tail is compared; the fields before it are checked above.
    EXPECT_TRUE(RouteToCsv(checked).ends_with(
        ",OK,nein,\"Nicht gezeichnet: Laut Datenbank Frankfurt am Main, DE – 420 km vom Start; "
        "1 ms erlauben höchstens 200 km\"\r\n"));
}

// The TSV has no route-level columns, and the tab inside a hop name becomes a space so the columns
// stay aligned. The place joins city, region and country with ", ", the network puts "AS" before
// the number and adds the name, and quotes are not escaped. The bare first hop leaves both columns
// empty.
TEST(RouteText, TheClipboardTextIsTheTableWithPlaceAndNetworkWhereKnown) {
    EXPECT_EQ(RouteToTsv(TwoHops()),
              "#\tIP-Adresse\tHostname\tRTT\tBreiten\tLängen\tOrt\tNetz\n"
              "1\t192.0.2.1\trouter 1\t3 ms\t\t\t\t\n"
              "2\t203.0.113.9\tziel.example\t20 ms\t50.11\t8,68\t"
              "Frankfurt am Main, Hessen, DE\tAS3320 Deutsche \"Telekom\"\n");
}

// Text that starts with =, +, -, @, a tab or CR gets a leading apostrophe, unless it reads as a
// signed number with a dot or comma decimal. A lone "-" is not a number, and an "=" in the middle
// needs nothing.
TEST(RouteText, AFormulaStaysATextAndNumbersStayNumbers) {
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"http://evil.example\",\"x\")", "'=HYPERLINK(\"http://evil.example\",\"x\")"},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"-", "'-"},
        {"-33.87", "-33.87"},
        {"-8,68", "-8,68"},
        {"+5", "+5"},
        {"151.21", "151.21"},
        {"3", "3"},
        {"20 ms", "20 ms"},
        {"router1.example", "router1.example"},
        {"", ""},
        {"a=b", "a=b"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(SpreadsheetText(text), shown) << text;
}

// The apostrophe is added in both exports and before CSV quoting, so the prefixed name is then
// quoted with its inner quotes doubled. The negative latitude stays a number. In the TSV the city
// is prefixed before it is joined with region and country.
TEST(RouteText, AHostileCellReachesFileAndClipboardAsText) {
    SavedRoute route = TwoHops();
    route.Hops[1].Name = "=HYPERLINK(\"http://evil.example\")";
    route.Hops[1].Latitude = "-33.87";
    route.Hops[1].Details.City = "@Stadt";
    const std::string csv = RouteToCsv(route);
    EXPECT_NE(csv.find(",\"'=HYPERLINK(\"\"http://evil.example\"\")\",20 ms,-33.87,"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",'@Stadt,"), std::string::npos) << csv;
    const std::string tsv = RouteToTsv(route);
    EXPECT_NE(tsv.find("\t'=HYPERLINK(\"http://evil.example\")\t20 ms\t-33.87\t"),
              std::string::npos)
        << tsv;
    EXPECT_NE(tsv.find("\t'@Stadt, Hessen, DE\t"), std::string::npos) << tsv;
}

// Only a ".csv" extension, in any case, selects CSV; everything else, including a file named just
// "csv", counts as JSON.
TEST(RouteText, TheFilesKindFollowsItsExtension) {
    EXPECT_EQ(RouteFileKindOf("/tmp/route.csv"), RouteFileKind::Csv);
    EXPECT_EQ(RouteFileKindOf("/tmp/ROUTE.CSV"), RouteFileKind::Csv);
    EXPECT_EQ(RouteFileKindOf("/tmp/route.json"), RouteFileKind::Json);
    EXPECT_EQ(RouteFileKindOf("/tmp/csv"), RouteFileKind::Json);
}

// Help beats every other argument in either order, and Version beats a file. "--" ends the
// options, and a lone "-" is a file. An unknown option or a second file fails with a message and
// leaves no file.
TEST(CommandLineTest, TakesOneRouteFileOrHelpAndRefusesEverythingElse) {
    struct Case {
        std::vector<std::string> arguments;
        CommandLine::Action what;
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {{}, CommandLine::Run, "", ""},
        {{"route.json"}, CommandLine::Run, "route.json", ""},
        {{"--help"}, CommandLine::Help, "", ""},
        {{"-h", "route.json"}, CommandLine::Help, "", ""},
        {{"--version"}, CommandLine::Version, "", ""},
        {{"route.json", "--version"}, CommandLine::Version, "", ""},
        {{"--version", "--help"}, CommandLine::Help, "", ""},
        {{"--", "-seltsam.json"}, CommandLine::Run, "-seltsam.json", ""},
        {{"-"}, CommandLine::Run, "-", ""},
        {{"--verbose"}, CommandLine::Fail, "", "unbekannte Option „--verbose“"},
        {{"route.json", "-x"}, CommandLine::Fail, "", "unbekannte Option „-x“"},
        {{"a.json", "b.json"}, CommandLine::Fail, "", "nur eine Datei kann geöffnet werden"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.What, c.what) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.RouteFile, c.file) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.Error, c.error) << testing::PrintToString(c.arguments);
    }
    // Where the route starts, with its value as the next argument or after "=".
    CommandLine line = ParseCommandLine({"--origin", "52.52,13.40", "route.json"});
    EXPECT_EQ(line.What, CommandLine::Run);
    EXPECT_EQ(line.Origin, "52.52,13.40");
    EXPECT_EQ(line.RouteFile, "route.json");
    EXPECT_EQ(ParseCommandLine({"--origin=-33.9,151.2"}).Origin, "-33.9,151.2");
    // "--origin" as the last argument has no value and fails the whole line; after "--" the same
    // word is a file name.
    line = ParseCommandLine({"--origin"});
    EXPECT_EQ(line.What, CommandLine::Fail);
    EXPECT_EQ(line.Error, "--origin braucht BREITE,LÄNGE");
    EXPECT_EQ(ParseCommandLine({"--", "--origin"}).RouteFile, "--origin");
    // The help text must show the option together with its value placeholder.
    EXPECT_NE(CommandLineHelp("tracemap").find("--origin BREITE,LÄNGE"), std::string::npos);
}

} // namespace
