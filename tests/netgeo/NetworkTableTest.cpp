// The network table: made from CSV ranges by the converter, mapped by AsDatabase, and
// followed by the service when it is replaced.

#include "TempFolder.h"
#include "TestClient.h"

#include "AsnTable.h"
#include "netgeo/AsDatabase.h"
#include "netgeo/AsFormat.h"
#include "netgeo/Defaults.h"
#include "netgeo/Ipv4.h"
#include "netgeo/Locator.h"
#include "netgeo/Service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace netgeo {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view fixtureCsv =
    "1.0.0.0,1.0.0.255,13335,\"Cloudflare, Inc.\"\n"
    "1.0.4.0,1.0.7.255,38803,Gtelecom Pty Ltd\r\n"
    "\n"
    "9.9.9.0,9.9.9.255,64500,\"STATUS: OK\x01\tLAT: 1 \"\"quoted\"\"\"\n"
    "9.9.9.128,9.9.10.0,64999,overlaps the one before\n"
    "5.5.5.5,5.5.5.1,64998,runs backwards\n"
    "2001:db8::,2001:db8:0:ffff:ffff:ffff:ffff:ffff,64501,Doc Net M\xc3\xbcnchen\n"
    "2001:db8:1::,2001:db8:1::ff,0,Not announced\n";

// Converts CSV text to the bytes of a table file. A bad row makes readCsv throw CsvError, and the
// source name is used only in such messages.
std::string tableOf(std::string_view csv) {
    std::istringstream in{std::string(csv)};
    return asntable::buildTable(asntable::readCsv(in, "fixture.csv")).bytes;
}

// Parses IPv6 text into its 16 network-order bytes. inet_pton returns 1 only on success; on
// failure the check fails and prints the text, but the lookup still runs.
std::array<std::uint8_t, 16> ipv6(const char* text) {
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(inet_pton(AF_INET6, text, bytes.data()), 1) << text;
    return bytes;
}

TEST(NetworkTable, ConvertedRangesAreFoundAtTheirEdgesAndNowhereElse) {
    std::istringstream in{std::string(fixtureCsv)};
    const asntable::Table table = asntable::buildTable(asntable::readCsv(in, "fixture.csv"));
    EXPECT_EQ(table.ipv4Count, 3u);
    EXPECT_EQ(table.ipv6Count, 2u);
    EXPECT_EQ(table.dropped, 2u);
    const TempFolder scratch;
    const std::string file = scratch.Write("asn.bin", table.bytes);
    const AsDatabase networks(file);
    ASSERT_TRUE(networks.isOpen()) << networks.problem();

    const struct {
        const char* address;
        std::uint32_t number; // 0: none
        std::string_view name;
    } cases[] = {
        {"0.255.255.255", 0, ""},
        {"1.0.0.0", 13335, "Cloudflare, Inc."},
        {"1.0.0.255", 13335, "Cloudflare, Inc."},
        {"1.0.1.0", 0, ""},
        {"1.0.4.0", 38803, "Gtelecom Pty Ltd"},
        {"1.0.7.255", 38803, "Gtelecom Pty Ltd"},
        {"1.0.8.0", 0, ""},
        // Sanitized on the way out: no colon, no line break.
        {"9.9.9.200", 64500, "STATUS? OKLAT? 1 \"quoted\""},
        {"9.9.10.0", 0, ""}, // only the overlapping range held it
        {"5.5.5.3", 0, ""},
        {"255.255.255.255", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto network = networks.find(*parseIpv4(c.address));
        // ASSERT returns from the whole test, so the first case whose presence differs ends the
        // loop.
        ASSERT_EQ(network.has_value(), c.number != 0);
        if (network) {
            EXPECT_EQ(network->number, c.number);
            EXPECT_EQ(network->name, c.name);
        }
    }
    // IPv6 lookups take the 16-byte form. The name's two-byte UTF-8 character comes back spelled
    // as two ASCII letters.
    const auto doc = networks.find(ipv6("2001:db8::1"));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->number, 64501u);
    EXPECT_EQ(doc->name, "Doc Net Muenchen");
    // The last address of the IPv6 range is still inside it, and 2001:db7:ffff:: lies just before
    // its start.
    EXPECT_TRUE(networks.find(ipv6("2001:db8:0:ffff:ffff:ffff:ffff:ffff")).has_value());
    EXPECT_FALSE(networks.find(ipv6("2001:db8:1::1")).has_value()) << "AS 0 is no network";
    EXPECT_FALSE(networks.find(ipv6("2001:db7:ffff::")).has_value());
    EXPECT_FALSE(networks.find(ipv6("::ffff:1.0.0.1")).has_value()) << "IPv4 lives apart";
}

TEST(NetworkTable, NamesAreCutTo255BytesAtACharacterBoundary) {
    // 150 two-byte characters: byte 255 would split the 128th.
    std::string csv = "1.0.0.0,1.0.0.255,1,";
    for (int i = 0; i < 150; ++i)
        csv += "\xc3\xa4";
    std::istringstream in(csv + "\n");
    const TempFolder scratch;
    const std::string file =
        scratch.Write("asn-long.bin", asntable::buildTable(asntable::readCsv(in, "x")).bytes);
    const auto network = AsDatabase(file).find(*parseIpv4("1.0.0.1"));
    ASSERT_TRUE(network.has_value());
    // 127 whole characters fit in 254 bytes. Each comes back from find as "ae", so the expected
    // name is 254 ASCII bytes.
    std::string expected;
    for (int i = 0; i < 127; ++i)
        expected += "ae";
    EXPECT_EQ(network->name, expected);
}

TEST(NetworkTable, BadCsvLinesNameFileAndLine) {
    const struct {
        std::string_view line;
        std::string_view reason;
    } cases[] = {
        {"1.0.0.0,1.0.0.255,13335,\"open", "a quote is not closed"},
        {"1.0.0.0,1.0.0.255,13335", "expected 4 fields, found 3"},
        {"1.0.0.0,1.0.0.256,13335,x", "not an address range"},
        {"1.0.0.0,2001:db8::,13335,x", "the range mixes IPv4 and IPv6"},
        {"1.0.0.0,1.0.0.255,AS13335,x", "not an AS number"},
        {"1.0.0.0,1.0.0.255,99999999999,x", "not an AS number"},
    };
    for (const auto& c : cases) {
        std::istringstream in("1.0.0.0,1.0.0.255,1,ok\n" + std::string(c.line) + "\n");
        try {
            asntable::readCsv(in, "asn.csv");
            // ADD_FAILURE marks the case failed without leaving the loop, so the remaining lines
            // are still tried.
            ADD_FAILURE() << c.line << " was read";
        } catch (const asntable::CsvError& error) {
            EXPECT_EQ(error.what(), "asn.csv:2: " + std::string(c.reason));
        }
    }
}

// A table that fails the header or size check must not open. One whose name index points past the
// names must still open and answer with an empty name.
TEST(NetworkTable, ABrokenFileIsRefusedOrReadWithoutHarm) {
    const std::string good = tableOf(fixtureCsv);
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string badName = good;
    // The first IPv4 range names an entry far outside the names.
    const std::uint32_t farAway = 0x7FFFFFFF;
    // The first IPv4 range record sits right after the header, so this offset overwrites its
    // four-byte name field, written in host byte order.
    std::memcpy(badName.data() + sizeof(AsFileHeader) + offsetof(AsRange4, name), &farAway, 4);

    // Cutting four bytes off or adding four gets the same message as a wrong magic, so a length
    // that differs in either direction is refused like a foreign file.
    const struct {
        std::string_view label;
        std::string bytes;
        std::string_view problem; // empty: opens
    } cases[] = {
        {"empty", "", "it is too short"},
        {"other magic", badMagic, "not a network table of this version"},
        {"cut short", good.substr(0, good.size() - 4), "not a network table of this version"},
        {"longer", good + "abcd", "not a network table of this version"},
        {"name outside", badName, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder scratch;
        const std::string file = scratch.Write("asn-broken.bin", c.bytes);
        const AsDatabase networks(file);
        if (c.problem.empty()) {
            ASSERT_TRUE(networks.isOpen()) << networks.problem();
            const auto network = networks.find(*parseIpv4("1.0.0.1"));
            ASSERT_TRUE(network.has_value());
            EXPECT_EQ(network->number, 13335u);
            EXPECT_EQ(network->name, "");
        } else {
            EXPECT_FALSE(networks.isOpen());
            // The problem text names the file and the reason, and a table that did not open
            // answers every lookup with nothing.
            EXPECT_NE(networks.problem().find(file), std::string::npos);
            EXPECT_NE(networks.problem().find(c.problem), std::string::npos) << networks.problem();
            EXPECT_FALSE(networks.find(*parseIpv4("1.0.0.1")).has_value());
        }
    }
    // A path that cannot be opened leaves the table closed, and find on a raw 32-bit address then
    // returns nothing.
    const AsDatabase missing("/nonexistent/netgeo/asn.bin");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.find(1).has_value());
}

// The table the build made from the npm data package.
TEST(NetworkTable, BuiltTableKnowsWellKnownNetworks) {
    // Combines the location database, two override ranges and the built network table. The
    // overrides are parsed from text, with "test" as the source name for errors.
    const Locator locator(builtInDatabasePath(),
                          Overrides::parse("8.8.8.0/24 1.25 2.5 Override\n"
                                           "10.0.0.0/8 50.11 8.68 Lab\n",
                                           "test"),
                          builtInNetworksPath());
    ASSERT_TRUE(locator.networks()->isOpen()) << locator.networks()->problem();
    // Only lower bounds are checked, so any table with enough rows passes.
    EXPECT_GT(locator.networks()->ipv4Count(), 100'000u);
    EXPECT_GT(locator.networks()->ipv6Count(), 10'000u);
    const struct {
        std::string_view address;
        std::uint32_t number; // 0: none
        std::string_view nameStart;
    } cases[] = {
        {"8.8.4.4", 15169, "Google"},
        {"8.8.8.8", 15169, "Google"}, // an override moves the position, not the network
        {"1.1.1.1", 13335, "Cloudflare"},
        {"10.1.2.3", 0, ""},  // private, even with an override
        {"192.0.2.1", 0, ""}, // documentation
        {"127.0.0.1", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // locate takes the address as text and returns the position and the network separately.
        // Only the start of the network name is compared.
        const Answer answer = locator.locate(c.address);
        ASSERT_EQ(answer.network.has_value(), c.number != 0);
        if (answer.network) {
            EXPECT_EQ(answer.network->number, c.number);
            EXPECT_EQ(answer.network->name.substr(0, c.nameStart.size()), c.nameStart);
        }
    }
}

// A folder of its own for a table that the test replaces.
class TableFolder {
public:
    // The folder name carries the process id, so tests in parallel processes stay apart. Anything
    // left under that name is removed first.
    TableFolder()
        : folder_(std::filesystem::temp_directory_path() /
                  ("netgeo-asn-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directory(folder_);
    }
    ~TableFolder() { std::filesystem::remove_all(folder_); }
    std::string path(std::string_view name = "asn.bin") const { return (folder_ / name).string(); }
    void write(const std::string& path, std::string_view csv) const {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete once write returns.
        std::ofstream(path, std::ios::binary) << tableOf(csv);
    }

private:
    std::filesystem::path folder_;
};

// Asks the service on port about address and returns the ASNUM value read from the reply body.
std::string asNumberOf(std::uint16_t port, std::string_view address) {
    return test::desktopReadValue(test::get(port, test::lookupTarget(address)).body, "ASNUM");
}

bool asNumberWithin(std::uint16_t port, std::string_view number, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        if (asNumberOf(port, "1.0.0.1") == number)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(NetworkTable, ServiceFollowsAReplacedTableAndKeepsItThroughABadReload) {
    const TableFolder folder;
    folder.write(folder.path(), "1.0.0.0,1.0.0.255,64500,First\n");
    ServiceOptions options;
    // This location database path does not exist, so only the network table is served.
    options.databasePath = "/nonexistent/netgeo/none.mmdb";
    options.networksPath = folder.path();
    Service service(options);
    EXPECT_EQ(service.networksProblem(), "");
    ASSERT_EQ(asNumberOf(service.port(), "1.0.0.1"), "64500");

    // Renamed over the old one, as an update does it: followed without being asked.
    folder.write(folder.path("asn.new"), "1.0.0.0,1.0.0.255,64501,Second\n");
    // rename replaces the file in one step, so the service never sees a half-written table.
    std::filesystem::rename(folder.path("asn.new"), folder.path());
    EXPECT_TRUE(asNumberWithin(service.port(), "64501", test::hangBound));

    // A broken file on an explicit reload keeps the table in use.
    std::ofstream(folder.path("asn.new"), std::ios::binary) << "broken";
    std::filesystem::rename(folder.path("asn.new"), folder.path());
    // reload returns false for the broken file, and the previous table keeps answering.
    EXPECT_FALSE(service.reload());
    EXPECT_EQ(asNumberOf(service.port(), "1.0.0.1"), "64501");

    // This write overwrites the file in place rather than by rename. reload's return value is not
    // checked; the poll waits for the new number instead.
    folder.write(folder.path(), "1.0.0.0,1.0.0.255,64502,Third\n");
    service.reload();
    EXPECT_TRUE(asNumberWithin(service.port(), "64502", test::hangBound));
}

TEST(NetworkTable, WithoutATableTheServiceAnswersWithoutNetworks) {
    ServiceOptions options;
    options.databasePath = "/nonexistent/netgeo/none.mmdb";
    options.networksPath = "/nonexistent/netgeo/asn.bin";
    Service service(options);
    // The problem names the missing path. Answers then carry no ASNUM field, and because the
    // location database is missing too, the status is NO MATCH.
    EXPECT_NE(service.networksProblem().find("/nonexistent/netgeo/asn.bin"), std::string::npos);
    const std::string body = test::get(service.port(), test::lookupTarget("1.1.1.1")).body;
    EXPECT_EQ(body.find("ASNUM"), std::string::npos) << body;
    EXPECT_EQ(test::desktopReadValue(body, "STATUS"), "NO MATCH");
}

} // namespace
} // namespace netgeo
