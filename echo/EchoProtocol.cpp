#include "echo/EchoProtocol.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstdio>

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
    // The C library reads the one form the protocol takes: four decimal numbers up to 255
    // without leading zeros. It reads up to a NUL, which no address holds.
    if (text.size() > 15 || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    IPAddr address = 0;
    if (inet_pton(AF_INET, terminated.c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

std::string IPv6Text(const IPv6Address& address) {
    // The protocol writes every address as groups: the C library would end an IPv4-mapped
    // (::ffff:0:0/96) or IPv4-compatible (::/96 but for :: and ::x) address in a dotted
    // IPv4 address, which the line's reader refuses.
    const auto zeros = [&address](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (address[i] != 0)
                return false;
        return true;
    };
    const auto group = [&address](std::size_t i) {
        return static_cast<unsigned>(address[2 * i] << 8 | address[2 * i + 1]);
    };
    const bool mapped = zeros(10) && group(5) == 0xffff;
    const bool compatible = zeros(12) && group(6) != 0;
    if (mapped || compatible) {
        char text[24];
        std::snprintf(text, sizeof text, mapped ? "::ffff:%x:%x" : "::%x:%x", group(6), group(7));
        return text;
    }
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(AF_INET6, address.data(), text, sizeof text);
}

std::optional<IPv6Address> ParseIPv6(std::string_view text) {
    constexpr std::size_t Longest = 39; // eight groups of four digits
    if (text.size() < 2 || text.size() > Longest)
        return std::nullopt;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':'))
            return std::nullopt;
    const std::string terminated(text);
    IPv6Address address{};
    if (inet_pton(AF_INET6, terminated.c_str(), address.data()) != 1)
        return std::nullopt;
    // Only the one text form: anything else that names the same address is refused.
    if (IPv6Text(address) != text)
        return std::nullopt;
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

bool SingleHost6(const IPv6Address& address) {
    const auto zeros = [&address](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (address[i] != 0)
                return false;
        return true;
    };
    const bool unspecified = zeros(address.size());
    const bool multicast = address[0] == 0xff;
    const bool ipv4Mapped = zeros(10) && address[10] == 0xff && address[11] == 0xff;
    return !unspecified && !multicast && !ipv4Mapped;
}

Greeting ReadGreeting(std::string_view line) {
    if (line == Ready)
        return Greeting::Serves;
    if (line == ReadyWithoutIPv6)
        return Greeting::ServesIPv4Only;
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
    if (!fields)
        return parsed;
    const bool ipv6 = (*fields)[0] == "ECHO6";
    if (!ipv6 && (*fields)[0] != "ECHO")
        return parsed;
    std::optional<IPAddr> destination;
    std::optional<IPv6Address> destination6;
    if (ipv6)
        destination6 = ParseIPv6((*fields)[1]);
    else
        destination = ParseDotted((*fields)[1]);
    const auto ttl = ParseNumber((*fields)[2], 255);
    const auto timeout = ParseNumber((*fields)[3], MaxTimeout);
    if ((!destination && !destination6) || !ttl || *ttl == 0 || !timeout || *timeout == 0)
        return parsed;
    if (ipv6 ? !SingleHost6(*destination6) : !SingleHost(*destination)) {
        parsed.verdict = Verdict::Destination;
        return parsed;
    }
    parsed.verdict = Verdict::Accepted;
    if (ipv6)
        parsed.request.destination6 = destination6;
    else
        parsed.request.destination = *destination;
    parsed.request.ttl = static_cast<UCHAR>(*ttl);
    parsed.request.timeout = *timeout;
    return parsed;
}

std::string FormatRequest(const EchoRequest& request) {
    const DWORD timeout = request.timeout < 1            ? 1
                          : request.timeout > MaxTimeout ? MaxTimeout
                                                         : request.timeout;
    const std::string destination = request.destination6
                                        ? "ECHO6 " + IPv6Text(*request.destination6)
                                        : "ECHO " + Dotted(request.destination);
    return destination + " " + std::to_string(request.ttl) + " " + std::to_string(timeout);
}

std::string FormatAnswer(const EchoAnswer& answer, Family family) {
    const std::string address =
        family == Family::IPv6 ? IPv6Text(answer.address6) : Dotted(answer.address);
    return std::to_string(answer.status) + " " + address + " " +
           std::to_string(answer.roundTripTime) + " " + std::to_string(answer.ttl);
}

std::optional<EchoAnswer> ParseAnswer(std::string_view line, Family family) {
    if (line.size() >= MaxLine)
        return std::nullopt;
    const auto fields = Fields<4>(line);
    if (!fields)
        return std::nullopt;
    const auto status = ParseNumber((*fields)[0], 0xffffffffu);
    std::optional<IPAddr> address;
    std::optional<IPv6Address> address6;
    if (family == Family::IPv6)
        address6 = ParseIPv6((*fields)[1]);
    else
        address = ParseDotted((*fields)[1]);
    const auto roundTrip = ParseNumber((*fields)[2], 0xffffffffu);
    const auto ttl = ParseNumber((*fields)[3], 255);
    if (!status || (!address && !address6) || !roundTrip || !ttl)
        return std::nullopt;
    EchoAnswer answer;
    answer.status = *status;
    if (family == Family::IPv6)
        answer.address6 = *address6;
    else
        answer.address = *address;
    answer.roundTripTime = *roundTrip;
    answer.ttl = static_cast<UCHAR>(*ttl);
    return answer;
}

ParsedProbe ParseProbe(std::string_view line) {
    ParsedProbe parsed;
    if (line.size() >= MaxLine)
        return parsed;
    const auto fields = Fields<4>(line);
    if (!fields)
        return parsed;
    const bool ipv6 = (*fields)[0] == "PROBE6";
    if (!ipv6 && (*fields)[0] != "PROBE")
        return parsed;
    const auto sequence = ParseNumber((*fields)[1], 0xffff);
    std::optional<IPAddr> destination;
    std::optional<IPv6Address> destination6;
    if (ipv6)
        destination6 = ParseIPv6((*fields)[2]);
    else
        destination = ParseDotted((*fields)[2]);
    const auto ttl = ParseNumber((*fields)[3], 255);
    if (!sequence || (!destination && !destination6) || !ttl || *ttl == 0)
        return parsed;
    parsed.sequence = static_cast<std::uint16_t>(*sequence);
    if (ipv6 ? !SingleHost6(*destination6) : !SingleHost(*destination)) {
        parsed.verdict = Verdict::Destination;
        return parsed;
    }
    parsed.verdict = Verdict::Accepted;
    if (ipv6)
        parsed.request.destination6 = destination6;
    else
        parsed.request.destination = *destination;
    parsed.request.ttl = static_cast<UCHAR>(*ttl);
    parsed.request.timeout = MaxTimeout;
    return parsed;
}

std::string FormatProbe(std::uint16_t sequence, const EchoRequest& request) {
    const std::string kind = request.destination6 ? "PROBE6 " : "PROBE ";
    const std::string destination =
        request.destination6 ? IPv6Text(*request.destination6) : Dotted(request.destination);
    return kind + std::to_string(sequence) + " " + destination + " " + std::to_string(request.ttl);
}

std::string FormatProbeAnswer(const ProbeAnswer& answer, Family family) {
    const std::string address =
        family == Family::IPv6 ? IPv6Text(answer.address6) : Dotted(answer.address);
    return "ANSWER " + std::to_string(answer.sequence) + " " + std::to_string(answer.status) + " " +
           address + " " + std::to_string(answer.roundTripMicroseconds);
}

std::string FormatProbeRefusal(std::uint16_t sequence, std::string_view why) {
    return "REFUSED " + std::to_string(sequence) + " " + std::string(why);
}

std::optional<ProbeLine> ParseProbeLine(std::string_view line, Family family) {
    if (line.size() >= MaxLine)
        return std::nullopt;
    if (line.substr(0, 8) == "REFUSED ") {
        const auto fields = Fields<3>(line);
        if (!fields)
            return std::nullopt;
        const auto sequence = ParseNumber((*fields)[1], 0xffff);
        const std::string_view why = (*fields)[2];
        if (!sequence || (why != "rate" && why != "destination" && why != "family"))
            return std::nullopt;
        ProbeLine refused;
        refused.answer.sequence = static_cast<std::uint16_t>(*sequence);
        refused.answer.refused = true;
        refused.refusal = std::string(why);
        return refused;
    }
    const auto fields = Fields<5>(line);
    if (!fields || (*fields)[0] != "ANSWER")
        return std::nullopt;
    const auto sequence = ParseNumber((*fields)[1], 0xffff);
    const auto status = ParseNumber((*fields)[2], 0xffffffffu);
    std::optional<IPAddr> address;
    std::optional<IPv6Address> address6;
    if (family == Family::IPv6)
        address6 = ParseIPv6((*fields)[3]);
    else
        address = ParseDotted((*fields)[3]);
    const auto roundTrip = ParseNumber((*fields)[4], 0xffffffffu);
    if (!sequence || !status || (!address && !address6) || !roundTrip)
        return std::nullopt;
    ProbeLine read;
    read.answer.sequence = static_cast<std::uint16_t>(*sequence);
    read.answer.status = *status;
    if (family == Family::IPv6)
        read.answer.address6 = *address6;
    else
        read.answer.address = *address;
    read.answer.roundTripMicroseconds = *roundTrip;
    return read;
}

} // namespace win32::echo
