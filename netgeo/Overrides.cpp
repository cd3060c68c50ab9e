#include "netgeo/Overrides.h"

#include "netgeo/Files.h"
#include "netgeo/Ipv4.h"
#include "netgeo/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace netgeo {

namespace {

// A line holds an address, two coordinates and a name; anything longer is no override.
constexpr std::size_t maxLineLength = 1024;
constexpr std::size_t maxNameLength = 255;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits off the next blank-separated word of line, starting at pos.
std::string_view nextWord(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos]))
        ++pos;
    return line.substr(start, pos - start);
}

std::optional<double> parseDegrees(std::string_view word, double limit) {
    double value = 0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value, std::chars_format::fixed);
    if (word.empty() || result.ec != std::errc{} || result.ptr != end || !std::isfinite(value) ||
        std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

struct Entry {
    std::uint32_t network;
    unsigned prefixLength;
    Location location;
};

// Returns the reason why the line is bad, or an empty text with entry filled in.
std::string parseLine(std::string_view line, Entry& entry) {
    std::size_t pos = 0;
    const std::string_view cidr = nextWord(line, pos);
    const std::string_view latWord = nextWord(line, pos);
    const std::string_view longWord = nextWord(line, pos);
    if (longWord.empty())
        return "expected \"CIDR LAT LONG [name]\"";

    const std::size_t slash = cidr.find('/');
    const auto address = parseIpv4(cidr.substr(0, slash));
    if (!address)
        return "bad IPv4 address " + quote(cidr.substr(0, slash));
    unsigned length = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = cidr.substr(slash + 1);
        const char* end = digits.data() + digits.size();
        const auto result = std::from_chars(digits.data(), end, length);
        if (digits.empty() || digits.size() > 2 || result.ec != std::errc{} || result.ptr != end ||
            length > 32)
            return "bad prefix length " + quote(digits);
    }
    if ((*address & ~prefixMask(length)) != 0)
        return "address has bits set beyond the prefix length";

    const auto latitude = parseDegrees(latWord, 90);
    if (!latitude)
        return "bad latitude " + quote(latWord) + " (decimal degrees -90 to 90)";
    const auto longitude = parseDegrees(longWord, 180);
    if (!longitude)
        return "bad longitude " + quote(longWord) + " (decimal degrees -180 to 180)";

    entry.network = *address;
    entry.prefixLength = length;
    entry.location.latitude = *latitude;
    entry.location.longitude = *longitude;
    std::string_view name = line.substr(pos);
    while (!name.empty() && isBlank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    if (name.size() > maxNameLength)
        return "name longer than " + std::to_string(maxNameLength) + " bytes";
    entry.location.city = sanitize(name);
    return {};
}

} // namespace

Overrides Overrides::parse(std::string_view text, std::string_view fileName) {
    Overrides overrides;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        if (line.size() <= maxLineLength && (first == line.size() || line[first] == '#'))
            continue;

        Entry entry;
        std::string reason = line.size() > maxLineLength
                                 ? "line longer than " + std::to_string(maxLineLength) + " bytes"
                                 : parseLine(line, entry);
        if (reason.empty() && overrides.byLength_[entry.prefixLength].contains(entry.network))
            reason = "range listed twice";
        if (!reason.empty())
            throw OverrideError(std::string(fileName) + ":" + std::to_string(lineNumber) + ": " +
                                reason);
        overrides.byLength_[entry.prefixLength].emplace(entry.network, std::move(entry.location));
        ++overrides.count_;
    }
    for (unsigned length = 33; length-- > 0;) {
        if (!overrides.byLength_[length].empty())
            overrides.lengthsLongestFirst_.push_back(length);
    }
    return overrides;
}

Overrides Overrides::load(const std::string& path) {
    if (const std::string problem = dataFileProblem(path); !problem.empty())
        throw OverrideError(path + ": " + problem);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw OverrideError(path + ": cannot be read");
    std::ostringstream content;
    content << file.rdbuf();
    return parse(content.str(), path);
}

const Location* Overrides::find(std::uint32_t address) const {
    for (const unsigned length : lengthsLongestFirst_) {
        const auto& ranges = byLength_[length];
        const auto found = ranges.find(address & prefixMask(length));
        if (found != ranges.end())
            return &found->second;
    }
    return nullptr;
}

} // namespace netgeo
