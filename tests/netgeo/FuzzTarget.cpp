// Fuzz target for the reading of the looked-up address and the reply built around it, and
// for a resolver's answer taken as a router's name and the reply with the place it gives.

#include "FuzzCheck.h"

#include "netgeo/HostnamePlace.h"
#include "netgeo/Ipv4.h"
#include "netgeo/Ipv6.h"
#include "netgeo/NameResolver.h"
#include "netgeo/Reply.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const netgeo::Locator& locator() {
    static const netgeo::Locator instance(
        "/nonexistent/netgeo/none.mmdb",
        netgeo::Overrides::parse("1.0.0.0/8 12.5 -45.25 Fuzz Town\n", "fuzz"));
    return instance;
}

bool isPrintableAscii(char c) {
    return c >= 0x20 && c < 0x7F;
}

// The reply is well formed: one line per key, each "KEY: value" of printable ASCII ending
// in CR LF, STATUS last. No value holds a colon but an IPv6 address echoed as the target.
void checkReply(const netgeo::Reply& reply) {
    const std::string& body = reply.body;
    FUZZ_CHECK(body.ends_with("\r\n"));
    std::size_t colons = 0;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') {
            FUZZ_CHECK(i + 1 < body.size() && body[i + 1] == '\n');
            ++lines;
            ++i;
        } else {
            FUZZ_CHECK(isPrintableAscii(body[i]));
            colons += body[i] == ':';
        }
    }
    const std::size_t targetEnd = body.find("\r\n");
    if (body.starts_with("TARGET: ") &&
        netgeo::parseIpv6(std::string_view(body).substr(8, targetEnd - 8))) {
        const auto echoed = std::count(body.begin() + 8, body.begin() + targetEnd, ':');
        colons -= static_cast<std::size_t>(echoed);
    }
    FUZZ_CHECK(colons == lines);
    const std::size_t lastLine = body.rfind("\r\n", body.size() - 3);
    const std::size_t statusAt = lastLine == std::string::npos ? 0 : lastLine + 2;
    FUZZ_CHECK(body.find("STATUS:") == statusAt);
    if (reply.status == 200)
        FUZZ_CHECK(body.starts_with("TARGET: "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Strict form: whatever is accepted is written back exactly as it was given.
    if (const auto address = netgeo::parseIpv4(text))
        FUZZ_CHECK(netgeo::formatIpv4(*address) == text);
    if (size >= 4) {
        std::uint32_t value;
        std::memcpy(&value, data, 4);
        FUZZ_CHECK(netgeo::parseIpv4(netgeo::formatIpv4(value)) == value);
    }
    if (size >= 16) {
        netgeo::Ipv6Address value;
        std::memcpy(value.data(), data, 16);
        FUZZ_CHECK(netgeo::parseIpv6(netgeo::formatIpv6(value)) == value);
    }

    // Used as the query (raw) and as the target value.
    for (const std::string& target :
         {"/perl/netgeo.cgi?method=getLatLong&target=" + text, "/perl/netgeo.cgi?" + text})
        checkReply(netgeo::answerRequest(target, locator()));

    // Taken as a resolver's answer: what passes as a host name is one, and the reply with
    // the place that a rule finds in it is as well formed as any.
    if (const auto name = netgeo::checkedHostname(text)) {
        FUZZ_CHECK(!name->empty() && name->size() <= 253);
        FUZZ_CHECK(name->find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.") ==
                   std::string::npos);
        netgeo::Answer answer = locator().locate("192.0.2.1");
        netgeo::applyHostnamePlace(answer, netgeo::placeByHostname(*name));
        checkReply({200, netgeo::formatAnswer(answer)});
    }
    return 0;
}
