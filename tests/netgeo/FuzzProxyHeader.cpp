// Fuzz target for the PROXY protocol header that a proxy sends first: whatever the bytes,
// the reader stays within them and its limits, and gives the same verdict whatever follows.

#include "FuzzCheck.h"

#include "netgeo/ProxyHeader.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const netgeo::ProxyHeader header = netgeo::readProxyHeader(bytes);
    const std::size_t longest = 16 + netgeo::maxProxyHeaderV2Tail;
    using State = netgeo::ProxyHeader::State;
    switch (header.state) {
    case State::Complete:
        FUZZ_CHECK(header.size > 0 && header.size <= size && header.size <= longest);
        if (bytes.starts_with("PROXY "))
            FUZZ_CHECK(header.size <= netgeo::maxProxyHeaderV1);
        break;
    case State::Incomplete:
        FUZZ_CHECK(size < longest);
        FUZZ_CHECK(!header.client && header.size == 0);
        break;
    case State::Malformed:
        FUZZ_CHECK(!header.client && header.size == 0);
        break;
    }
    // What comes after the bytes changes nothing of a verdict already reached.
    for (const char next : {'\0', '\n', 'G'}) {
        const netgeo::ProxyHeader longer = netgeo::readProxyHeader(std::string(bytes) + next);
        if (header.state != State::Incomplete) {
            FUZZ_CHECK(longer.state == header.state);
            FUZZ_CHECK(longer.size == header.size);
            FUZZ_CHECK(longer.client == header.client);
        }
    }
    return 0;
}
