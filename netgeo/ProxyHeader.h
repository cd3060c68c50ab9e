#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace netgeo {

// The PROXY protocol header (version 1, text, or version 2, binary) that a proxy in front
// of the service sends first on every connection it opens, naming the client whose
// connection it relays.
struct ProxyHeader {
    enum class State {
        Incomplete, // what has come is the beginning of a header: read more
        Malformed,  // not a header, or one that breaks the protocol's rules
        Complete,
    };
    State state = State::Incomplete;
    std::size_t size = 0; // the header's bytes (Complete); the request follows them
    // The client; none for a connection of the proxy's own (version 2 LOCAL, a health
    // check, say; version 1 UNKNOWN) or a family without an address (a Unix socket).
    std::optional<boost::asio::ip::address> client;
};

// The longest headers taken: version 1's own limit (107 bytes with CR LF), and for version
// 2 the 16 fixed bytes and at most this many of addresses and extensions (HAProxy sends 12
// or 36, a few dozen more with its optional extensions).
inline constexpr std::size_t maxProxyHeaderV1 = 107;
inline constexpr std::size_t maxProxyHeaderV2Tail = 1024;

// Reads the header at the start of bytes, which may hold more (the request after it).
// Strict: exactly the protocol's forms (version 1: "PROXY TCP4|TCP6 SRC DST SPORT DPORT"
// with plain addresses and ports, or "PROXY UNKNOWN"; version 2: PROXY or LOCAL, a TCP or
// unspecified family, extensions that fill the tail exactly), nothing longer than the
// limits above.
ProxyHeader readProxyHeader(std::string_view bytes);

} // namespace netgeo
