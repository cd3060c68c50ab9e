#include "netgeo/CommandLine.h"

#include "netgeo/Defaults.h"

#include <charconv>
#include <cmath>
#include <thread>

namespace netgeo {

namespace {

template <typename Number>
Number parseNumber(const std::string& option, const std::string& text, Number low, Number high) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc{} || result.ptr != end || value < low ||
        value > high)
        throw UsageError(option + ": bad value \"" + text + "\"");
    return value;
}

void parseListen(const std::string& text, ServiceOptions& options) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen: expected ADDR:PORT, got \"" + text + "\"");
    std::string address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    options.address = address;
    options.port = parseNumber<std::uint16_t>("--listen", text.substr(colon + 1), 0, 65535);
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
        } else if (option == "--listen") {
            parseListen(takeValue(), line.options);
        } else if (option == "--db") {
            line.options.databasePath = takeValue();
            if (line.options.databasePath.empty())
                throw UsageError("--db: empty path");
        } else if (option == "--overrides") {
            line.options.overridesPath = takeValue();
            if (line.options.overridesPath.empty())
                throw UsageError("--overrides: empty path");
        } else if (option == "--threads") {
            line.options.threads = parseNumber<unsigned>(option, takeValue(), 1, 1024);
        } else if (option == "--max-connections") {
            line.options.maxConnections =
                parseNumber<std::size_t>(option, takeValue(), 1, 1'000'000);
        } else if (option == "--read-timeout") {
            const double seconds = parseNumber<double>(option, takeValue(), 0.001, 86'400);
            line.options.readTimeout =
                std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
        } else {
            throw UsageError("unknown option \"" + arguments[i] + "\" (see --help)");
        }
    }
    return line;
}

std::string usageText() {
    return "Usage: netgeod [OPTION]...\n"
           "NetGeo-compatible geolocation service for Tracemap:\n"
           "  GET /perl/netgeo.cgi?method=getLatLong&target=ADDRESS\n"
           "\n"
           "  --listen ADDR:PORT     address to listen on (default 127.0.0.1:8080)\n"
           "  --db FILE              geolocation database, MaxMind DB format\n"
           "                         (default: $TRACEMAP_GEODB, else\n"
           "                         " +
           builtInDatabasePath() +
           ")\n"
           "  --overrides FILE       lines \"CIDR LAT LONG [name]\", consulted first\n"
           "  --threads N            worker threads (default: one per core)\n"
           "  --read-timeout SECONDS time allowed to send a request (default 10)\n"
           "  --max-connections N    open connections at most (default 10000)\n"
           "  --log-requests         one line per request on stderr\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 after SIGINT or SIGTERM, 1 when the address cannot be used,\n"
           "2 for a bad command line, database or override file.\n"
           "\n" +
           std::string(dataCredit) + ".\n";
}

} // namespace netgeo
