/*
 * Recognises a PROXY protocol header, text version 1 or binary version 2, at the start of a
 * connection's received bytes and reports the client address it names. readProxyHeader picks the
 * version by signature and hands the bytes to readVersion1 or readVersion2. The result is a
 * default value meaning more bytes are needed, Malformed, or Complete with the header's size and,
 * for proxied TCP, the source address. Nothing is kept between calls, so each call parses the
 * buffer from its first byte.
 */
#include "netgeo/ProxyHeader.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace netgeo {

namespace asio = boost::asio;

namespace {

constexpr std::string_view v1Signature = "PROXY ";
// The signature contains a NUL byte, so its length is given explicitly; built from the literal
// alone, the view would stop at that NUL.
constexpr std::string_view v2Signature{"\r\n\r\n\0\r\nQUIT\n", 12};
constexpr std::size_t v2Fixed = 16;

// Version 2's command (low half of byte 13), family and transport (byte 14).
constexpr unsigned commandLocal = 0x0;
constexpr unsigned commandProxy = 0x1;
constexpr unsigned familyUnspecified = 0x0;
constexpr unsigned familyInet = 0x1;
constexpr unsigned familyInet6 = 0x2;
constexpr unsigned familyUnix = 0x3;
constexpr unsigned transportUnspecified = 0x0;
constexpr unsigned transportStream = 0x1;
// The address block of each family: two addresses and two ports.
constexpr std::size_t inetBlock = 12;
// Twelve is two 4-byte IPv4 addresses plus two 2-byte ports; 36 is the same with 16-byte IPv6
// addresses.
constexpr std::size_t inet6Block = 36;
constexpr std::size_t unixBlock = 216;

ProxyHeader malformed() {
    return {ProxyHeader::State::Malformed, 0, std::nullopt};
}

// A default ProxyHeader stands for "not enough bytes yet".
ProxyHeader incomplete() {
    return {};
}

ProxyHeader complete(std::size_t size, std::optional<asio::ip::address> client) {
    return {ProxyHeader::State::Complete, size, std::move(client)};
}

// Whether bytes are the beginning of signature (or all of it and more).
bool beginsLike(std::string_view bytes, std::string_view signature) {
    // Compares only as many bytes as both have, so a partial read that starts like the signature
    // still matches.
    const std::size_t n = std::min(bytes.size(), signature.size());
    return bytes.substr(0, n) == signature.substr(0, n);
}

std::vector<std::string_view> splitOnSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = line.find(' ', start);
        // Each space starts a new field, so two spaces in a row give an empty field and an empty
        // line gives one; fields is never empty.
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos)
            return fields;
        start = space + 1;
    }
}

// A port as version 1 writes it: decimal, no sign, no leading zero, at most 65535.
bool isPort(std::string_view text) {
    // "080", "" and six-digit texts are refused before parsing; the range check then refuses 65536
    // and above.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return false;
    unsigned value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && value <= 65535;
}

// An address of the family that proto names, in its plain text form.
std::optional<asio::ip::address> addressOf(std::string_view proto, std::string_view text) {
    boost::system::error_code ec;
    // Boost's parser takes a std::string, hence the copy.
    const std::string copy(text);
    if (proto == "TCP4") {
        const auto address = asio::ip::make_address_v4(copy, ec);
        // Boost takes the shorter forms inet_aton takes ("127.1"); the protocol does not.
        if (ec || address.to_string() != copy)
            return std::nullopt;
        return asio::ip::address(address);
    }
    // Any proto reaching this point is TCP6, as readVersion1 checks before calling.
    if (copy.find('%') != std::string::npos) // no scope in a header
        return std::nullopt;
    // IPv6 text is not compared with its canonical form, since spellings such as "::1" and "0::1"
    // name the same address.
    const auto address = asio::ip::make_address_v6(copy, ec);
    if (ec)
        return std::nullopt;
    return asio::ip::address(address);
}

ProxyHeader readVersion1(std::string_view bytes) {
    // The CRLF is sought only within the first maxProxyHeaderV1 bytes, so a longer header is never
    // accepted.
    const std::size_t end = bytes.substr(0, maxProxyHeaderV1).find("\r\n");
    if (end == std::string_view::npos) {
        // Without its end within the limit, and no CR anywhere but last, it may yet come.
        const std::string_view seen = bytes.substr(0, maxProxyHeaderV1);
        // Once that many bytes have arrived without a CRLF, more input cannot help.
        if (bytes.size() >= maxProxyHeaderV1)
            return malformed();
        const std::size_t cr = seen.find('\r');
        // A CR that is the last byte seen may still be followed by LF; a CR anywhere else without
        // LF is malformed.
        return cr == std::string_view::npos || cr + 1 == seen.size() ? incomplete() : malformed();
    }
    // The line excludes the signature and the CRLF; only printable ASCII may remain.
    const std::string_view line = bytes.substr(v1Signature.size(), end - v1Signature.size());
    for (const char c : line) {
        if (c < 0x20 || c > 0x7E)
            return malformed();
    }
    const std::vector<std::string_view> fields = splitOnSpaces(line);
    // The size counts the CRLF, so the caller's payload begins right after it.
    const std::size_t size = end + 2;
    // UNKNOWN is accepted with whatever follows it and names no client.
    if (fields[0] == "UNKNOWN")
        return complete(size, std::nullopt);
    if ((fields[0] != "TCP4" && fields[0] != "TCP6") || fields.size() != 5)
        return malformed();
    const auto source = addressOf(fields[0], fields[1]);
    const auto destination = addressOf(fields[0], fields[2]);
    // Both addresses and both ports must be valid, though only the source is reported.
    if (!source || !destination || !isPort(fields[3]) || !isPort(fields[4]))
        return malformed();
    return complete(size, source);
}

// Extensions (type, 16-bit length, value) that fill the tail exactly.
bool wellFormedExtensions(std::string_view tail) {
    // Each extension is a type byte and a big-endian 16-bit length, then that many value bytes: 01
    // 00 02 AA BB fills five bytes exactly.
    while (!tail.empty()) {
        if (tail.size() < 3)
            return false;
        const std::size_t length =
            static_cast<unsigned char>(tail[1]) << 8 | static_cast<unsigned char>(tail[2]);
        // The subtraction comes after the size check, so it cannot wrap; a length running past the
        // tail fails.
        if (tail.size() - 3 < length)
            return false;
        tail.remove_prefix(3 + length);
    }
    return true;
}

ProxyHeader readVersion2(std::string_view bytes) {
    // The fixed part holds the 12-byte signature, a version/command byte, a family/transport byte
    // and a two-byte length.
    if (bytes.size() < v2Fixed)
        return incomplete();
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned version = byte(12) >> 4;
    const unsigned command = byte(12) & 0xF;
    const unsigned family = byte(13) >> 4;
    const unsigned transport = byte(13) & 0xF;
    // The big-endian length of everything after the fixed 16 bytes.
    const std::size_t length = static_cast<std::size_t>(byte(14)) << 8 | byte(15);
    // The limit is checked before waiting for the body, so an oversized length is refused at once
    // rather than buffered.
    if (version != 2 || (command != commandLocal && command != commandProxy) ||
        length > maxProxyHeaderV2Tail)
        return malformed();
    // Unspecified goes with unspecified only; this service speaks TCP, never datagrams.
    const bool unspecified = family == familyUnspecified && transport == transportUnspecified;
    const bool stream =
        family >= familyInet && family <= familyUnix && transport == transportStream;
    if (!unspecified && !stream)
        return malformed();
    if (bytes.size() < v2Fixed + length)
        return incomplete();
    const std::size_t size = v2Fixed + length;
    const std::string_view tail = bytes.substr(v2Fixed, length);
    // LOCAL: the proxy's own connection; its addresses, if any, are not read.
    if (command == commandLocal || unspecified)
        return complete(size, std::nullopt);
    // The address block must fit within the announced length, and whatever follows it must be
    // whole extensions.
    const std::size_t block = family == familyInet    ? inetBlock
                              : family == familyInet6 ? inet6Block
                                                      : unixBlock;
    if (length < block || !wellFormedExtensions(tail.substr(block)))
        return malformed();
    // A Unix-socket source is no IP address, so none is reported.
    if (family == familyUnix)
        return complete(size, std::nullopt);
    if (family == familyInet) {
        // The source address is the block's first bytes: 4 for IPv4 here, 16 for IPv6 below.
        asio::ip::address_v4::bytes_type source{};
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(tail[i]);
        return complete(size, asio::ip::address(asio::ip::address_v4(source)));
    }
    asio::ip::address_v6::bytes_type source{};
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(tail[i]);
    return complete(size, asio::ip::address(asio::ip::address_v6(source)));
}

} // namespace

// Version 2 is tested first; the two signatures differ in their first byte, so any nonempty prefix
// matches at most one.
ProxyHeader readProxyHeader(std::string_view bytes) {
    if (bytes.empty())
        return incomplete();
    if (beginsLike(bytes, v2Signature))
        return bytes.size() < v2Signature.size() ? incomplete() : readVersion2(bytes);
    if (beginsLike(bytes, v1Signature))
        return bytes.size() < v1Signature.size() ? incomplete() : readVersion1(bytes);
    // Bytes that start like neither signature are malformed at once, even a single byte.
    return malformed();
}

} // namespace netgeo
