#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace loopback {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string HttpResponse::header(std::string_view name) const {
    const std::string wanted = "\r\n" + lower(name) + ":";
    const std::string all = lower(headers);
    const std::size_t at = all.find(wanted);
    if (at == std::string::npos)
        return {};
    std::size_t start = at + wanted.size();
    while (start < headers.size() && headers[start] == ' ')
        ++start;
    return headers.substr(start, headers.find("\r\n", start) - start);
}

TestConnection::TestConnection(std::uint16_t port, const char* from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (fd_ >= 0 && from != nullptr &&
        (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
         ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0))
        throw std::runtime_error(std::string("cannot bind to ") + from);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address))
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
}

TestConnection::~TestConnection() {
    ::close(fd_);
}

bool TestConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads what arrives within the time into pending_; false on end of stream, error or time-out.
bool TestConnection::fill(std::chrono::milliseconds time) {
    pollfd poller{fd_, POLLIN, 0};
    if (::poll(&poller, 1, static_cast<int>(time.count())) <= 0)
        return false;
    char buffer[16384];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::optional<HttpResponse> TestConnection::readResponse(bool afterHead) {
    const auto deadline = std::chrono::steady_clock::now() + hangBound;
    const auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill(remaining()))
            return std::nullopt;
    }
    HttpResponse response;
    response.headers = pending_.substr(0, end + 2);
    pending_.erase(0, end + 4);
    if (response.headers.size() < 12 || !response.headers.starts_with("HTTP/1."))
        return std::nullopt;
    response.status = std::stoi(response.headers.substr(9, 3));
    const std::string length = response.header("Content-Length");
    const std::size_t bodySize = afterHead || length.empty() ? 0 : std::stoul(length);
    while (pending_.size() < bodySize) {
        if (!fill(remaining()))
            return std::nullopt;
    }
    response.body = pending_.substr(0, bodySize);
    pending_.erase(0, bodySize);
    return response;
}

bool TestConnection::closedWithin(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd poller{fd_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&poller, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0)
            return false;
    }
    return false;
}

HttpResponse get(std::uint16_t port, std::string_view target) {
    TestConnection connection(port);
    connection.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return connection.readResponse().value_or(HttpResponse{});
}

} // namespace loopback
