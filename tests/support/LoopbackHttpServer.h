// A scripted HTTP server on 127.0.0.1 for the tests of the browser and the geolocation:
// every connection carries one request, whose target the handler answers by writing to
// the socket; the connection closes when the handler returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    // One connection: its socket and what the handler may wait on.
    class Exchange {
    public:
        Exchange(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
        // Writes all bytes; false when the client has gone, the server stops or nothing
        // could be written for 10 s.
        bool Send(std::string_view bytes) const;
        // A whole response with Content-Length and "Connection: close".
        bool Reply(std::string_view body, std::string_view type = "text/plain", int status = 200,
                   std::string_view extraHeaders = "") const;
        // Waits until the client closes the connection or the server stops; at most
        // the given time.
        void HoldUntilClosed(int maxMs) const;
        bool Stopping() const { return stopping_; }

    private:
        int fd_;
        const std::atomic<bool>& stopping_;
    };

    using Handler = std::function<void(const Exchange&, const std::string& target)>;

    explicit LoopbackHttpServer(Handler handler);
    // Stops: handlers that wait are released, every connection is closed and joined.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by the path.
    std::string Url(const std::string& path) const;
    // The request targets received so far, in order.
    std::vector<std::string> Targets() const;

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};
