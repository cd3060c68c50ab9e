// Fuzz target for the echo helper's request parser (and the answer reader on the other
// side): whatever is accepted is one canonical line within the bounds, to one host; an IPv6
// address is read in its one text form only.

#include "FuzzCheck.h"

#include "echo/EchoProtocol.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace win32;
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const echo::ParsedRequest parsed = echo::ParseRequest(line);
    if (parsed.verdict == echo::Verdict::Accepted) {
        FUZZ_CHECK(line.size() < echo::MaxLine);
        FUZZ_CHECK(echo::FormatRequest(parsed.request) == line);
        if (parsed.request.destination6)
            FUZZ_CHECK(line.starts_with("ECHO6 ") &&
                       echo::SingleHost6(*parsed.request.destination6));
        else
            FUZZ_CHECK(line.starts_with("ECHO ") && echo::SingleHost(parsed.request.destination));
        FUZZ_CHECK(parsed.request.ttl >= 1);
        FUZZ_CHECK(parsed.request.timeout >= 1 && parsed.request.timeout <= echo::MaxTimeout);
        FUZZ_CHECK(parsed.request.data.empty());
    }
    if (parsed.verdict == echo::Verdict::Destination)
        FUZZ_CHECK(line.starts_with("ECHO ") || line.starts_with("ECHO6 "));

    for (const echo::Family family : {echo::Family::IPv4, echo::Family::IPv6})
        if (const auto answer = echo::ParseAnswer(line, family))
            FUZZ_CHECK(line.size() < echo::MaxLine && echo::FormatAnswer(*answer, family) == line);
    if (const auto address = echo::ParseIPv6(line))
        FUZZ_CHECK(echo::IPv6Text(*address) == line);
    return 0;
}
