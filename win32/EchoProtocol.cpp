#include "win32/EchoProtocol.h"

#include <array>
#include <cstdint>

namespace win32::echo {

namespace {

// A plain decimal number up to the limit: digits only, no sign, no leading zero.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t limit) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Splits at single blanks into exactly N fields, none empty.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> Fields(std::string_view line) {
    std::array<std::string_view, N> fields;
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t blank = line.find(' ');
        const bool last = i + 1 == N;
        if (last != (blank == std::string_view::npos))
            return std::nullopt;
        fields[i] = line.substr(0, blank);
        if (fields[i].empty())
            return std::nullopt;
        if (!last)
            line.remove_prefix(blank + 1);
    }
    return fields;
}

std::uint8_t FirstOctet(IPAddr address) {
    return reinterpret_cast<const std::uint8_t*>(&address)[0];
}

} // namespace

std::optional<IPAddr> ParseDotted(std::string_view text) {
    if (text.size() > 15)
        return std::nullopt;
    IPAddr address = 0;
    auto* octets = reinterpret_cast<std::uint8_t*>(&address);
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.');
        if ((i == 3) != (dot == std::string_view::npos))
            return std::nullopt;
        const auto octet = ParseNumber(text.substr(0, dot), 255);
        if (!octet)
            return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(*octet);
        if (i < 3)
            text.remove_prefix(dot + 1);
    }
    return address;
}

std::string Dotted(IPAddr address) {
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&address);
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
           std::to_string(octets[2]) + "." + std::to_string(octets[3]);
}

bool SingleHost(IPAddr address) {
    const std::uint8_t first = FirstOctet(address);
    return first != 0 && first < 224;
}

Greeting ReadGreeting(std::string_view line) {
    if (line == Ready)
        return Greeting::Serves;
    if (line == NoSocket)
        return Greeting::CannotOpenSocket;
    if (line == PrivilegesKept)
        return Greeting::CannotDropPrivileges;
    // "READY" alone (a helper from before versions) or with another version.
    if (line.substr(0, ReadyWord.size()) == ReadyWord &&
        (line.size() == ReadyWord.size() || line[ReadyWord.size()] == ' '))
        return Greeting::OtherVersion;
    return Greeting::Unknown;
}

ParsedRequest ParseRequest(std::string_view line) {
    ParsedRequest parsed;
    if (line.size() >= MaxLine)
        return parsed;
    const auto fields = Fields<4>(line);
    if (!fields || (*fields)[0] != "ECHO")
        return parsed;
    const auto destination = ParseDotted((*fields)[1]);
    const auto ttl = ParseNumber((*fields)[2], 255);
    const auto timeout = ParseNumber((*fields)[3], MaxTimeout);
    if (!destination || !ttl || *ttl == 0 || !timeout || *timeout == 0)
        return parsed;
    if (!SingleHost(*destination)) {
        parsed.verdict = Verdict::Destination;
        return parsed;
    }
    parsed.verdict = Verdict::Accepted;
    parsed.request.destination = *destination;
    parsed.request.ttl = static_cast<UCHAR>(*ttl);
    parsed.request.timeout = *timeout;
    return parsed;
}

std::string FormatRequest(const EchoRequest& request) {
    const DWORD timeout = request.timeout < 1            ? 1
                          : request.timeout > MaxTimeout ? MaxTimeout
                                                         : request.timeout;
    return "ECHO " + Dotted(request.destination) + " " + std::to_string(request.ttl) + " " +
           std::to_string(timeout);
}

std::string FormatAnswer(const EchoAnswer& answer) {
    return std::to_string(answer.status) + " " + Dotted(answer.address) + " " +
           std::to_string(answer.roundTripTime) + " " + std::to_string(answer.ttl);
}

std::optional<EchoAnswer> ParseAnswer(std::string_view line) {
    if (line.size() >= MaxLine)
        return std::nullopt;
    const auto fields = Fields<4>(line);
    if (!fields)
        return std::nullopt;
    const auto status = ParseNumber((*fields)[0], 0xffffffffu);
    const auto address = ParseDotted((*fields)[1]);
    const auto roundTrip = ParseNumber((*fields)[2], 0xffffffffu);
    const auto ttl = ParseNumber((*fields)[3], 255);
    if (!status || !address || !roundTrip || !ttl)
        return std::nullopt;
    EchoAnswer answer;
    answer.status = *status;
    answer.address = *address;
    answer.roundTripTime = *roundTrip;
    answer.ttl = static_cast<UCHAR>(*ttl);
    return answer;
}

} // namespace win32::echo
