#pragma once

#include "netgeo/HttpServer.h"
#include "netgeo/Reply.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace netgeo {

// One client connection: reads requests (headers only: a request with a body is refused),
// answers each, keeps the connection while the client wants it, drops it on time-out.
// Holds a slot of ServerContext::slots while it lives: taken for its client by the server,
// or, on a connection from a proxy, taken unclaimed by the server and claimed for the
// client that the proxy's header names. Served by the one thread of its I/O context.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp,
                                                    boost::asio::io_context::executor_type>;

    // peer: the socket's peer; fromProxy: one of ServerContext::proxies, whose header
    // comes first.
    HttpSession(Socket&& socket, const boost::asio::ip::address& peer, bool fromProxy,
                ServerContext& context);
    ~HttpSession();

    void start();

    // Closes a connection with a reset, which leaves nothing behind on this side.
    static void refuse(Socket& socket);

private:
    // Reads the PROXY header of a proxy's connection, then its requests as the client's.
    void readProxyHeader();
    void takeProxyHeader();
    // The server has begun to drain: a connection that waits for a request ends.
    void onServerDraining();
    // Nothing of a next request has come, not even to the socket.
    bool nothingToRead();
    // True when the read ended with ec was stopped by onServerDraining; the connection
    // then ends or reads on.
    bool readStoppedByDraining(boost::beast::error_code ec);
    void readRequest();
    void parseHead();
    void onRead(boost::beast::error_code ec);
    // Answers a request for the service: at once, or once the target's reverse name is
    // known or has taken too long.
    void answer(std::string_view requestTarget, bool headOnly, bool keepAlive, unsigned version);
    void onHostname(unsigned long waitId, const std::optional<Location>& place);
    void onHostnameTimeout(unsigned long waitId);
    void send(Reply reply, bool headOnly, bool keepAlive, unsigned version);
    void onWrite(boost::beast::error_code ec, bool keepAlive);
    void close();
    void closeGracefully();
    void drain();
    void logRequest(unsigned status);
    // The connection is closed once this time has passed from now, whatever it is doing.
    void expiresAfter(std::chrono::milliseconds time);
    void onTimer();

    Socket socket_;
    // The deadline is moved on by every request, the timer only when it fires (or when the
    // deadline comes earlier than it): most requests touch no timer at all.
    boost::asio::steady_timer timer_;
    std::chrono::steady_clock::time_point deadline_;
    bool timerRunning_ = false;
    ServerContext& context_;
    // The client: the peer, or whom the proxy's header names; its log lines name it.
    boost::asio::ip::address client_;
    boost::asio::ip::address clientKey_; // what the per-client limits count it as
    bool slotClaimed_;                   // the slot is counted as clientKey_'s
    const bool fromProxy_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
    std::string response_; // status line, headers and body of the reply being written
    // The request that waits for its target's reverse name, with the answer without it.
    struct Waiting {
        Answer answer;
        bool headOnly = false;
        bool keepAlive = false;
        unsigned version = 11;
    };
    std::optional<Waiting> waiting_;
    unsigned long waitId_ = 0; // which wait an arriving name or time-out belongs to
    boost::asio::steady_timer nameTimer_;
    std::size_t drained_ = 0;
    // Waiting for the first byte of a request, which onServerDraining may close.
    bool idle_ = false;
    bool answered_ = false;    // a reply has been sent: the connection is kept alive
    bool drainCancel_ = false; // onServerDraining has stopped the read for a request
    Draining::Id drainingId_ = 0;
};

} // namespace netgeo
