// Fuzz target for the echo helper's request parser (and the answer reader on the other
// side): whatever is accepted is one canonical line within the bounds, to one host.

#include "FuzzCheck.h"

#include "win32/EchoProtocol.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace win32;
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const echo::ParsedRequest parsed = echo::ParseRequest(line);
    if (parsed.verdict == echo::Verdict::Accepted) {
        FUZZ_CHECK(line.size() < echo::MaxLine);
        FUZZ_CHECK(echo::FormatRequest(parsed.request) == line);
        FUZZ_CHECK(echo::SingleHost(parsed.request.destination));
        FUZZ_CHECK(parsed.request.ttl >= 1);
        FUZZ_CHECK(parsed.request.timeout >= 1 && parsed.request.timeout <= echo::MaxTimeout);
        FUZZ_CHECK(parsed.request.data.empty());
    }
    if (parsed.verdict == echo::Verdict::Destination)
        FUZZ_CHECK(line.starts_with("ECHO "));

    if (const auto answer = echo::ParseAnswer(line))
        FUZZ_CHECK(echo::FormatAnswer(*answer) == line);
    return 0;
}
