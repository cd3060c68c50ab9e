// A blocking HTTP client over loopback TCP for the tests: raw bytes out, raw responses in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loopback {

// How long a test waits for what must happen: ample for a loaded machine, while a hang
// still fails.
inline constexpr std::chrono::seconds hangBound{30};

struct HttpResponse {
    int status = 0;
    std::string headers; // status line and header lines, as received
    std::string body;

    std::string header(std::string_view name) const; // value of the first such header, or ""
};

// A blocking loopback TCP client that sends raw bytes and reads raw HTTP responses.
// Every read waits at most the time-out given (hangBound unless said otherwise).
class TestConnection {
public:
    // from: the loopback address to connect from (127.0.0.1 when not given).
    explicit TestConnection(std::uint16_t port, const char* from = nullptr);
    ~TestConnection();
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    // False when the peer has reset or closed the connection.
    bool send(std::string_view bytes);
    // One response; the body is read by Content-Length, none after a HEAD request.
    // Empty when the connection closes or the time-out passes first.
    std::optional<HttpResponse> readResponse(bool afterHead = false);
    // True when the server closes the connection (end of stream or reset) within the time.
    bool closedWithin(std::chrono::milliseconds time);

private:
    bool fill(std::chrono::milliseconds time);

    int fd_ = -1;
    std::string pending_;
};

// GET target on a fresh connection; the response, or an empty one on failure.
HttpResponse get(std::uint16_t port, std::string_view target);

} // namespace loopback
