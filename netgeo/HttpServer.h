#pragma once

#include "netgeo/ConnectionSlots.h"
#include "netgeo/Draining.h"
#include "netgeo/HostnameLookup.h"
#include "netgeo/Locator.h"
#include "netgeo/Log.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace netgeo {

struct ServerLimits {
    std::chrono::milliseconds readTimeout{10'000}; // per request, headers included
    std::size_t maxConnections = 10'000;           // further connections are closed at once
    std::size_t maxConnectionsPerClient = 100;     // from one client address, likewise
    std::size_t headerLimit = 8 * 1024;            // request line and headers (431 beyond)
};

// What every connection of one server shares. Outlives the server's I/O context.
struct ServerContext {
    const Locator& locator;
    ServerLimits limits;
    Log& log;
    ConnectionSlots slots{limits.maxConnections, limits.maxConnectionsPerClient};
    // The places by reverse name; null: positions come from the locator alone. Stopped
    // before the server goes away.
    HostnameLookup* hostnames = nullptr;
    // Set once the server stops taking work (see HttpServer::drain).
    Draining draining{};
    // The proxies in front of the server: a connection from one of these addresses begins
    // with a PROXY protocol header naming its client, which the per-client limits and the
    // request log then see; one without it is refused, as is a header from any other peer
    // (it is no request).
    std::vector<boost::asio::ip::address> proxies{};
    // Only connections from processes of the server's own user are served (for a server on
    // a loopback address, where every local user may connect): the others are closed at
    // once and hold no slot.
    bool ownUserOnly = false;
};

// The asynchronous HTTP/1.1 server: listens at construction, serves on its own threads,
// stops and joins them in stop() or the destructor.
class HttpServer {
public:
    // Throws std::system_error when the address cannot be bound.
    HttpServer(ServerContext& context, const std::string& address, std::uint16_t port,
               unsigned threads);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;
    // Stops accepting (connections already waiting to be accepted are taken first), closes
    // the connections that wait for a request, answers what the others have asked or ask,
    // each with "Connection: close", and returns once every connection has ended (true) or
    // the deadline has passed (false). Serving goes on until stop().
    // whenNotAccepting, if given, is called once the listener is closed.
    bool drain(std::chrono::steady_clock::time_point deadline,
               const std::function<void()>& whenNotAccepting = nullptr);
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace netgeo
