#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

constexpr int PollMs = 50;
constexpr std::size_t MaxConnections = 1024;
constexpr std::size_t MaxRequestHead = 64 * 1024;

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace

bool LoopbackHttpServer::Exchange::Send(std::string_view bytes) const {
    auto idleSince = Clock::now();
    while (!bytes.empty()) {
        if (stopping_ || ElapsedMs(idleSince) > 10000)
            return false;
        pollfd writable{fd_, POLLOUT, 0};
        if (poll(&writable, 1, PollMs) <= 0)
            continue;
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        idleSince = Clock::now();
    }
    return true;
}

bool LoopbackHttpServer::Exchange::Reply(std::string_view body, std::string_view type, int status,
                                         std::string_view extraHeaders) const {
    std::string head = "HTTP/1.1 " + std::to_string(status) +
                       " Antwort\r\nContent-Type: " + std::string(type) +
                       "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n" + std::string(extraHeaders) + "\r\n";
    return Send(head) && Send(body);
}

void LoopbackHttpServer::Exchange::HoldUntilClosed(int maxMs) const {
    const auto start = Clock::now();
    while (!stopping_ && ElapsedMs(start) < maxMs) {
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, PollMs) <= 0)
            continue;
        char scrap[512];
        if (recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT) == 0)
            return; // the client closed
    }
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& connection : connections_)
        connection.join();
    close(listener_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::Targets() const {
    std::lock_guard<std::mutex> held(mutex_);
    return targets_;
}

void LoopbackHttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd readable{listener_, POLLIN, 0};
        if (poll(&readable, 1, PollMs) <= 0)
            continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (connections_.size() >= MaxConnections) {
            close(fd);
            continue;
        }
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHttpServer::Serve(int fd) {
    // The request head, read within 10 s.
    std::string head;
    const auto start = Clock::now();
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < MaxRequestHead &&
           !stopping_ && ElapsedMs(start) < 10000) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, PollMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t space = head.find(' ');
    const std::size_t end = head.find(' ', space + 1);
    if (space != std::string::npos && end != std::string::npos) {
        const std::string target = head.substr(space + 1, end - space - 1);
        {
            std::lock_guard<std::mutex> held(mutex_);
            targets_.push_back(target);
        }
        handler_(Exchange(fd, stopping_), target);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
}
