// The line protocol between the echo layer and the echo helper (the small program that holds
// CAP_NET_RAW, so that the desktop program itself needs no privilege).
//
// The helper greets with one of three lines: "READY 1" (the protocol version it speaks)
// once its raw socket is open and its privileges are gone; "ERROR socket" when it could
// not open the socket, or "ERROR privileges" when it could not give them up, and then it
// exits. A program that speaks another version takes no helper whose greeting differs.
// After "READY 1", one line each way per request:
//
//   ECHO 203.0.113.2 3 5000          destination, TTL 1..255, time-out 1..10000 ms
//   11013 192.0.2.6 12 63            status, answering address, round-trip ms, reply TTL
//
// Numbers are plain decimal without sign or leading zeros, fields one blank apart, lines end
// in "\n" and are at most MaxLine bytes long. A request that is not exactly of this form, or
// names a destination that is not one host, gets "ERROR request" or "ERROR destination";
// one over the rate gets "ERROR rate".
#pragma once

#include "win32/EchoEngine.h"

#include <optional>
#include <string>
#include <string_view>

namespace win32::echo {

inline constexpr std::size_t MaxLine = 64; // bytes, with the "\n"
inline constexpr DWORD MaxTimeout = 10000; // milliseconds

// The greetings.
inline constexpr std::string_view ReadyWord = "READY";
inline constexpr int ProtocolVersion = 1;
inline constexpr std::string_view Ready = "READY 1";
static_assert(Ready.size() == ReadyWord.size() + 2 && Ready.back() - '0' == ProtocolVersion);
inline constexpr std::string_view NoSocket = "ERROR socket";
inline constexpr std::string_view PrivilegesKept = "ERROR privileges";

inline constexpr std::string_view RefusedRequest = "ERROR request";
inline constexpr std::string_view RefusedDestination = "ERROR destination";
inline constexpr std::string_view RefusedRate = "ERROR rate";

enum class Verdict { Accepted, Malformed, Destination };

struct ParsedRequest {
    Verdict verdict = Verdict::Malformed;
    EchoRequest request; // meaningful when accepted; never carries data
};

// What a greeting (without its "\n") says.
enum class Greeting { Serves, OtherVersion, CannotOpenSocket, CannotDropPrivileges, Unknown };
Greeting ReadGreeting(std::string_view line);

// One request line without its "\n".
ParsedRequest ParseRequest(std::string_view line);

// False for addresses that are not one host: 0.0.0.0/8, multicast 224.0.0.0/4 and the
// reserved 240.0.0.0/4 with the limited broadcast 255.255.255.255.
bool SingleHost(IPAddr address);

// The request line for a request (its time-out clamped to 1..MaxTimeout), without "\n".
std::string FormatRequest(const EchoRequest& request);

// The answer line, without "\n", and its reading; nullopt for anything else.
std::string FormatAnswer(const EchoAnswer& answer);
std::optional<EchoAnswer> ParseAnswer(std::string_view line);

// Strict dotted quad ("192.0.2.1", no leading zeros), in network byte order.
std::optional<IPAddr> ParseDotted(std::string_view text);
std::string Dotted(IPAddr address);

} // namespace win32::echo
