#include "netgeo/Overrides.h"

#include "netgeo/Files.h"
#include "netgeo/Ipv4.h"
#include "netgeo/Ipv6.h"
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
    bool ipv6 = false;
    std::uint32_t network = 0;
    Ipv6Address network6{};
    unsigned prefixLength = 0;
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
    const std::string_view addressText = cidr.substr(0, slash);
    const auto address = parseIpv4(addressText);
    const auto address6 = address ? std::nullopt : parseIpv6(addressText);
    if (!address && !address6)
        return std::string(addressText.find(':') == std::string_view::npos ? "bad IPv4 address "
                                                                           : "bad IPv6 address ") +
               quote(addressText);
    const unsigned maxLength = address ? 32 : 128;
    unsigned length = maxLength;
    if (slash != std::string_view::npos) {
        const std::string_view digits = cidr.substr(slash + 1);
        const char* end = digits.data() + digits.size();
        const auto result = std::from_chars(digits.data(), end, length);
        if (digits.empty() || digits.size() > (address ? 2u : 3u) || result.ec != std::errc{} ||
            result.ptr != end || length > maxLength)
            return "bad prefix length " + quote(digits);
    }
    if (address && (*address & ~prefixMask(length)) != 0)
        return "address has bits set beyond the prefix length";
    if (address6) {
        Ipv6Address masked{};
        for (unsigned bit = 0; bit < length; ++bit)
            masked[bit / 8] |= static_cast<std::uint8_t>((*address6)[bit / 8] & (0x80 >> bit % 8));
        if (masked != *address6)
            return "address has bits set beyond the prefix length";
    }

    const auto latitude = parseDegrees(latWord, 90);
    if (!latitude)
        return "bad latitude " + quote(latWord) + " (decimal degrees -90 to 90)";
    const auto longitude = parseDegrees(longWord, 180);
    if (!longitude)
        return "bad longitude " + quote(longWord) + " (decimal degrees -180 to 180)";

    entry.ipv6 = address6.has_value();
    entry.network = address.value_or(0);
    entry.network6 = address6.value_or(Ipv6Address{});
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
        if (reason.empty() && !entry.ipv6 &&
            overrides.byLength_[entry.prefixLength].contains(entry.network))
            reason = "range listed twice";
        if (reason.empty() && entry.ipv6) {
            for (const Range6& range : overrides.ipv6LongestFirst_)
                if (range.prefixLength == entry.prefixLength && range.network == entry.network6)
                    reason = "range listed twice";
        }
        if (!reason.empty())
            throw OverrideError(std::string(fileName) + ":" + std::to_string(lineNumber) + ": " +
                                reason);
        if (entry.ipv6)
            overrides.ipv6LongestFirst_.push_back(
                {entry.network6, entry.prefixLength, std::move(entry.location)});
        else
            overrides.byLength_[entry.prefixLength].emplace(entry.network,
                                                            std::move(entry.location));
        ++overrides.count_;
    }
    std::stable_sort(
        overrides.ipv6LongestFirst_.begin(), overrides.ipv6LongestFirst_.end(),
        [](const Range6& a, const Range6& b) { return a.prefixLength > b.prefixLength; });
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

const Location* Overrides::find(const Ipv6Address& address) const {
    for (const Range6& range : ipv6LongestFirst_) {
        if (inPrefix(address, range.network, range.prefixLength))
            return &range.location;
    }
    return nullptr;
}

} // namespace netgeo
