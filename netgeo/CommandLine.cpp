#include "netgeo/CommandLine.h"

#include "netgeo/ClientKey.h"
#include "netgeo/Defaults.h"
#include "netgeo/Files.h"
#include "netgeo/Text.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <thread>

namespace netgeo {

namespace {

// A number within low..high; anything else (NaN and infinities included) is refused with
// the range in the message.
template <typename Number>
Number parseNumber(const std::string& option, const std::string& text, Number low, Number high,
                   std::string_view unit = "") {
    Number value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Written so that NaN, which compares false with everything, fails the range test.
    const bool inRange = value >= low && value <= high;
    if (text.empty() || result.ec != std::errc{} || result.ptr != end || !inRange) {
        std::ostringstream range;
        range << low << " to " << high << unit;
        throw UsageError(option + ": bad value " + quote(text) + " (" + range.str() + ")");
    }
    return value;
}

void parseListen(const std::string& text, ServiceOptions& options) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen: expected ADDR:PORT, got " + quote(text));
    std::string address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    options.address = address;
    options.port = parseNumber<std::uint16_t>("--listen", text.substr(colon + 1), 0, 65535);
}

std::chrono::milliseconds parseSeconds(const std::string& option, const std::string& text,
                                       double low, double high) {
    const double seconds = parseNumber<double>(option, text, low, high, " seconds");
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

// --db, --db6, --asdb and --overrides name regular files that can be read.
std::string parseDataFile(const std::string& option, const std::string& path) {
    if (path.empty())
        throw UsageError(option + ": empty path");
    if (const std::string problem = dataFileProblem(path); !problem.empty())
        throw UsageError(option + ": " + path + " " + problem);
    return path;
}

// --proxy-from: addresses separated by commas (IPv6 with or without brackets).
void parseProxies(const std::string& text, ServiceOptions& options) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string address = text.substr(start, comma - start);
        if (address.size() > 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        boost::system::error_code ec;
        const auto parsed = boost::asio::ip::make_address(address, ec);
        // A scope or a shortened IPv4 form ("127.1") is no address that a peer has.
        if (ec || address.find('%') != std::string::npos ||
            (parsed.is_v4() && parsed.to_string() != address))
            throw UsageError("--proxy-from: bad address " + quote(address) +
                             " (expected ADDR[,ADDR...])");
        options.proxies.push_back(plainAddress(parsed));
        if (comma == std::string::npos)
            return;
        start = comma + 1;
    }
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.options.port = 8080;
    line.options.threads = std::max(std::thread::hardware_concurrency(), 1u);
    line.options.requireDatabase = true;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::string value;
        bool hasValue = false;
        if (const std::size_t eq = option.find('=');
            option.starts_with("--") && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
            hasValue = true;
        }
        const auto takeValue = [&]() -> const std::string& {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    throw UsageError(option + " needs a value");
                value = arguments[++i];
                hasValue = true;
            }
            return value;
        };
        const auto noValue = [&] {
            if (hasValue)
                throw UsageError(option + " takes no value");
        };

        if (option == "--help" || option == "-h") {
            noValue();
            line.help = true;
        } else if (option == "--version") {
            noValue();
            line.version = true;
        } else if (option == "--log-requests") {
            noValue();
            line.options.logRequests = true;
        } else if (option == "--no-hostnames") {
            noValue();
            line.options.hostnames = false;
        } else if (option == "--listen") {
            parseListen(takeValue(), line.options);
        } else if (option == "--db") {
            line.options.databasePath = parseDataFile(option, takeValue());
        } else if (option == "--db6") {
            line.options.database6Path = parseDataFile(option, takeValue());
        } else if (option == "--asdb") {
            line.options.networksPath = parseDataFile(option, takeValue());
        } else if (option == "--overrides") {
            line.options.overridesPath = parseDataFile(option, takeValue());
        } else if (option == "--proxy-from") {
            parseProxies(takeValue(), line.options);
        } else if (option == "--threads") {
            line.options.threads = parseNumber<unsigned>(option, takeValue(), 1, 1024);
        } else if (option == "--max-connections") {
            line.options.maxConnections =
                parseNumber<std::size_t>(option, takeValue(), 1, 1'000'000);
        } else if (option == "--max-connections-per-client") {
            line.options.maxConnectionsPerClient =
                parseNumber<std::size_t>(option, takeValue(), 1, 1'000'000);
        } else if (option == "--lookups-per-minute") {
            line.options.hostnameLimits.lookupsPerMinute =
                parseNumber<std::size_t>(option, takeValue(), 1, 1'000'000);
        } else if (option == "--lookups-per-minute-per-client") {
            line.options.hostnameLimits.lookupsPerMinutePerClient =
                parseNumber<std::size_t>(option, takeValue(), 1, 1'000'000);
        } else if (option == "--read-timeout") {
            const double seconds =
                parseNumber<double>(option, takeValue(), 0.001, 86'400, " seconds");
            line.options.readTimeout =
                std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
        } else if (option == "--drain-seconds") {
            line.options.drainTime = parseSeconds(option, takeValue(), 0, 3'600);
        } else {
            throw UsageError("unknown option " + quote(arguments[i]) + " (see --help)");
        }
    }
    return line;
}

std::string usageText() {
    const HostnameLimits defaults;
    return "Usage: netgeod [OPTION]...\n"
           "NetGeo-compatible geolocation service for Tracemap:\n"
           "  GET /perl/netgeo.cgi?method=getLatLong&target=ADDRESS (or method=getRecord)\n"
           "  GET /healthz: 200 OK while serving, 503 while stopping (for load balancers)\n"
           "\n"
           "  --listen ADDR:PORT     address to listen on (default 127.0.0.1:8080)\n"
           "  --db FILE              geolocation database, MaxMind DB format\n"
           "                         (default: $TRACEMAP_GEODB, else\n"
           "                         " +
           builtInDatabasePath() +
           ")\n"
           "  --db6 FILE             the same for IPv6 addresses (default:\n"
           "                         $TRACEMAP_GEODB6, else\n"
           "                         " +
           builtInDatabase6Path() +
           ")\n"
           "  --asdb FILE            network table (AS number and name), made by\n"
           "                         asn-table-generator (default: $TRACEMAP_ASNDB, else\n"
           "                         " +
           builtInNetworksPath() +
           ")\n"
           "  --overrides FILE       lines \"CIDR LAT LONG [name]\", consulted first\n"
           "  --threads N            worker threads (default: one per core)\n"
           "  --read-timeout SECONDS time allowed to send a request (default 10)\n"
           "  --max-connections N    open connections at most (default 10000)\n"
           "  --max-connections-per-client N\n"
           "                         open connections from one client at most\n"
           "                         (default 100); a client is an IPv4 address or an\n"
           "                         IPv6 /64, for every per-client limit\n"
           "  --proxy-from ADDR[,ADDR...]\n"
           "                         proxies in front of netgeod (HAProxy with\n"
           "                         send-proxy-v2): their connections must begin with a\n"
           "                         PROXY protocol header (version 1 or 2), whose client\n"
           "                         the per-client limits and --log-requests then use;\n"
           "                         a header from any other peer is refused\n"
           "  --no-hostnames         never look up the reverse names of the addresses\n"
           "                         asked for (by default a place that a router's name\n"
           "                         gives wins over the database, unless\n"
           "                         $TRACEMAP_HOSTNAMES is \"off\")\n"
           "  --drain-seconds SECONDS\n"
           "                         on SIGTERM or SIGINT, time allowed to answer the\n"
           "                         requests received before exiting (default 5)\n"
           "  --lookups-per-minute N reverse-name look-ups that miss the cache, a minute,\n"
           "                         of all clients together (default " +
           std::to_string(defaults.lookupsPerMinute) +
           ")\n"
           "  --lookups-per-minute-per-client N\n"
           "                         the same for one client (default " +
           std::to_string(defaults.lookupsPerMinutePerClient) +
           ")\n"
           "  --log-requests         one line per request on stderr\n"
           "  --help, --version\n"
           "\n"
           "Reverse names: a request waits " +
           std::to_string(defaults.wait.count() / 1000) +
           " s at most for its address's name. Names are\n"
           "looked up on " +
           std::to_string(defaults.threads) + " threads, at most " +
           std::to_string(defaults.threadsPerClient) + " of them for one client, with at most\n" +
           std::to_string(defaults.maxPerClient) + " look-ups of one client under way and " +
           std::to_string(defaults.maxQueued) +
           " waiting in all; beyond these limits\n"
           "and the rates above, a request gets the database's answer at once. A look-up\n"
           "still running when its wait is over gives up its place to the next one (the\n"
           "resolver cannot be interrupted); while " +
           std::to_string(defaults.maxOverdue) +
           " run so late, none starts.\n"
           "\n"
           "SIGHUP reloads the database, the network table and the override file; a\n"
           "database or network table replaced by renaming a new file over it is picked\n"
           "up by itself. A reload that fails keeps the data in use and says why on\n"
           "stderr.\n"
           "\n"
           "SIGTERM or SIGINT stops gracefully: no new connections, /healthz answers 503,\n"
           "every request received is answered with \"Connection: close\", and netgeod\n"
           "exits once no connection is left or --drain-seconds have passed.\n"
           "\n"
           "Exit status: 0 after SIGINT or SIGTERM, 1 when the address cannot be used,\n"
           "2 for a bad command line, database or override file.\n"
           "\n" +
           std::string(dataCredit);
}

} // namespace netgeo
