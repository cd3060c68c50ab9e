#pragma once

#include "netgeo/HttpServer.h"
#include "netgeo/Reply.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <optional>
#include <string>

namespace netgeo {

// One client connection: reads requests (headers only: a request with a body is refused),
// answers each, keeps the connection while the client wants it, drops it on time-out.
// Holds a slot of ServerContext::slots, taken for client by the server, while it lives.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket&& socket, const boost::asio::ip::address& client,
                ServerContext& context);
    ~HttpSession();

    void start();

private:
    void readRequest();
    void onRead(boost::beast::error_code ec);
    void send(Reply reply, bool headOnly, bool keepAlive, unsigned version);
    void onWrite(boost::beast::error_code ec, bool keepAlive);
    void closeGracefully();
    void drain();
    void logRequest(unsigned status);

    boost::beast::tcp_stream stream_;
    ServerContext& context_;
    const boost::asio::ip::address client_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
    std::string response_; // status line, headers and body of the reply being written
    std::size_t drained_ = 0;
};

} // namespace netgeo
