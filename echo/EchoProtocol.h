// The line protocol between the echo layer and the echo helper (the small program that holds
// CAP_NET_RAW, so that the desktop program itself needs no privilege).
//
// The helper greets with one of three lines: "READY 2" (the protocol version it speaks)
// once its raw sockets are open and its privileges are gone; "ERROR socket" when it could
// not open its ICMP socket, or "ERROR privileges" when it could not give them up, and then
// it exits. After "READY 2", one line each way per request:
//
//   ECHO 203.0.113.2 3 5000          destination, TTL 1..255, time-out 1..10000 ms
//   11013 192.0.2.6 12 63            status, answering address, round-trip ms, reply TTL
//   ECHO6 2001:db8:0:3::10 3 5000    IPv6 destination, hop limit 1..255, time-out
//   11013 2001:db8:0:1::1 12 63      status, answering address, round-trip ms, hop limit
//
// Numbers are plain decimal without sign or leading zeros, fields one blank apart, lines end
// in "\n" and are at most MaxLine bytes long. An IPv6 address is written in the one text form
// of RFC 5952 and read in no other: lower-case hexadecimal groups without leading zeros, the
// longest run of two or more zero groups (the first of equally long ones) shortened to "::",
// never a single zero group; no dotted IPv4 tail, no zone, no brackets. An answer to ECHO6
// names an IPv6 address ("::" when nobody answered), an answer to ECHO a dotted one.
//
// A request that is not exactly of this form gets "ERROR request"; one to a destination that
// is not one host gets "ERROR destination" (IPv4: 0.0.0.0/8, multicast, 240.0.0.0/4 and the
// broadcast; IPv6: the unspecified address ::, multicast ff00::/8 and the IPv4-mapped
// addresses ::ffff:0:0/96); ECHO6 from a helper that could open no ICMPv6 socket (IPv6 off in
// this kernel) gets "ERROR family"; a request over the rate, which both forms share, gets
// "ERROR rate".
//
// Probes in flight together (version 3): a program that sends the line "PROBES 3" after
// the greeting switches the helper, for the rest of the session, to requests that do not
// wait for their answers. The helper confirms with "READY 3"; then:
//
//   PROBE 4711 203.0.113.2 3            sequence 0..65535, destination, TTL 1..255
//   PROBE6 4712 2001:db8:0:5::2 3       the same over ICMPv6
//   ANSWER 4711 11013 192.0.2.6 1234    sequence, status, answering address, round trip in
//                                       microseconds (measured by the helper)
//   REFUSED 4711 rate                   not sent: "rate", "destination" or "family"
//
// Answers come as they arrive, in any order; a request that nobody answers within MaxTimeout
// is forgotten without a line. A request that could not be sent is answered at once with the
// status that says why and the address 0.0.0.0 (or ::). A line of another form gets
// "ERROR request". Probes have their own rate (MaxProbeBurst at once, MaxProbesPerSecond
// after), higher than that of single requests, since a round of a route report sends a
// probe per hop at once. A helper of versions 1 and 2 answers "PROBES 3" with "ERROR
// request": the program then knows that it has no probes in flight to offer.
//
// Versions: version 1 knew ECHO alone. Helper and program ship together, but a helper left
// from an older installation may stand beside a newer program: the program still takes a
// helper that greets "READY 1" for IPv4 and opens no IPv6 channel on it. A helper of any
// other version (an older program beside a newer helper included) is not taken.
#pragma once

#include "echo/EchoEngine.h"
#include "echo/ProbeChannel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win32::echo {

// Bytes, with the "\n": the longest answer, status and round-trip time of ten digits and an
// IPv6 address of 39 characters, takes 66.
inline constexpr std::size_t MaxLine = 80;
inline constexpr DWORD MaxTimeout = 10000; // milliseconds

// The greetings.
inline constexpr std::string_view ReadyWord = "READY";
inline constexpr int ProtocolVersion = 2;
inline constexpr std::string_view Ready = "READY 2";
inline constexpr std::string_view ReadyWithoutIPv6 = "READY 1"; // the version before ECHO6
static_assert(Ready.size() == ReadyWord.size() + 2 && Ready.back() - '0' == ProtocolVersion);
inline constexpr std::string_view NoSocket = "ERROR socket";
inline constexpr std::string_view PrivilegesKept = "ERROR privileges";

inline constexpr std::string_view RefusedRequest = "ERROR request";
inline constexpr std::string_view RefusedDestination = "ERROR destination";
inline constexpr std::string_view RefusedRate = "ERROR rate";
inline constexpr std::string_view RefusedFamily = "ERROR family";

// Version 3: the switch to probes in flight together, and its confirmation.
inline constexpr std::string_view ProbesRequest = "PROBES 3";
inline constexpr std::string_view ProbesReady = "READY 3";
inline constexpr double MaxProbeBurst = 100;
inline constexpr double MaxProbesPerSecond = 100;

// The address family of a request and of its answer.
enum class Family { IPv4, IPv6 };

enum class Verdict { Accepted, Malformed, Destination };

struct ParsedRequest {
    Verdict verdict = Verdict::Malformed;
    // Meaningful when accepted; never carries data; destination6 set for ECHO6.
    EchoRequest request;
};

// What a greeting (without its "\n") says.
enum class Greeting {
    Serves,
    ServesIPv4Only, // version 1
    OtherVersion,
    CannotOpenSocket,
    CannotDropPrivileges,
    Unknown
};
Greeting ReadGreeting(std::string_view line);

// One request line without its "\n".
ParsedRequest ParseRequest(std::string_view line);

// False for addresses that are not one host: 0.0.0.0/8, multicast 224.0.0.0/4 and the
// reserved 240.0.0.0/4 with the limited broadcast 255.255.255.255.
bool SingleHost(IPAddr address);
// False for the unspecified address ::, multicast ff00::/8 and IPv4-mapped ::ffff:0:0/96.
bool SingleHost6(const IPv6Address& address);

// The request line for a request (its time-out clamped to 1..MaxTimeout), without "\n".
std::string FormatRequest(const EchoRequest& request);

// The answer line, without "\n", and its reading; nullopt for anything else. For IPv6 the
// address field is the answer's address6.
std::string FormatAnswer(const EchoAnswer& answer, Family family = Family::IPv4);
std::optional<EchoAnswer> ParseAnswer(std::string_view line, Family family = Family::IPv4);

// Version 3 lines (without "\n").
struct ParsedProbe {
    Verdict verdict = Verdict::Malformed;
    std::uint16_t sequence = 0;
    EchoRequest request; // destination or destination6, ttl; time-out MaxTimeout
};
ParsedProbe ParseProbe(std::string_view line);
std::string FormatProbe(std::uint16_t sequence, const EchoRequest& request);

// An ANSWER line, or a REFUSED one (refusal then names why; the answer is marked refused).
struct ProbeLine {
    ProbeAnswer answer;
    std::string refusal;
};
std::string FormatProbeAnswer(const ProbeAnswer& answer, Family family);
std::string FormatProbeRefusal(std::uint16_t sequence, std::string_view why);
std::optional<ProbeLine> ParseProbeLine(std::string_view line, Family family);

// Strict dotted quad ("192.0.2.1", no leading zeros), in network byte order.
std::optional<IPAddr> ParseDotted(std::string_view text);
std::string Dotted(IPAddr address);

// The RFC 5952 text of an IPv6 address, and its strict reading (that form only).
std::string IPv6Text(const IPv6Address& address);
std::optional<IPv6Address> ParseIPv6(std::string_view text);

} // namespace win32::echo
