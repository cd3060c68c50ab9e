#include "netgeo/HttpSession.h"

#include "netgeo/ClientKey.h"
#include "netgeo/Health.h"
#include "netgeo/ProxyHeader.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>

#include <algorithm>
#include <utility>

namespace netgeo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// After a refusal the connection is closed only once the client's remaining bytes are read
// (or this much time or data has passed), so that the client gets the reply and no reset.
constexpr std::chrono::milliseconds maxDrainTime{2'000};
constexpr std::size_t maxDrainBytes = 64 * 1024;

// The arguments of send() for a refused request: the whole reply, then the connection
// closes; a request whose head could not be read is answered as HTTP/1.1 (Beast's 11).
constexpr bool wholeReply = false;
constexpr bool thenClose = false;
constexpr unsigned unreadRequestVersion = 11;

// A proxy's header is read in pieces of this size at most (the request may follow it).
constexpr std::size_t proxyHeaderRead = 512;

} // namespace

HttpSession::HttpSession(Socket&& socket, const asio::ip::address& peer, bool fromProxy,
                         ServerContext& context)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), context_(context), client_(peer),
      clientKey_(clientKey(peer)), slotClaimed_(!fromProxy), fromProxy_(fromProxy),
      nameTimer_(socket_.get_executor()) {}

HttpSession::~HttpSession() {
    context_.draining.remove(drainingId_);
    if (slotClaimed_)
        context_.slots.give(clientKey_);
    else
        context_.slots.giveUnclaimed();
}

void HttpSession::refuse(Socket& socket) {
    beast::error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

void HttpSession::start() {
    drainingId_ =
        context_.draining.add([weak = weak_from_this(), executor = socket_.get_executor()] {
            asio::post(executor, [weak] {
                if (const auto self = weak.lock())
                    self->onServerDraining();
            });
        });
    asio::dispatch(socket_.get_executor(),
                   beast::bind_front_handler(fromProxy_ ? &HttpSession::readProxyHeader
                                                        : &HttpSession::readRequest,
                                             shared_from_this()));
}

void HttpSession::readProxyHeader() {
    expiresAfter(context_.limits.readTimeout);
    takeProxyHeader();
}

void HttpSession::takeProxyHeader() {
    const auto data = buffer_.cdata();
    const ProxyHeader header = netgeo::readProxyHeader(
        std::string_view(static_cast<const char*>(data.data()), data.size()));
    if (header.state == ProxyHeader::State::Malformed) {
        context_.log.errorOnce("proxy header " + client_.to_string(),
                               "a connection from proxy " + client_.to_string() +
                                   " without a valid PROXY protocol header refused");
        return refuse(socket_);
    }
    if (header.state == ProxyHeader::State::Complete) {
        buffer_.consume(header.size);
        // The proxy's own connection (a health check, say) counts as the proxy's.
        if (header.client) {
            client_ = plainAddress(*header.client);
            clientKey_ = clientKey(client_);
        }
        if (!context_.slots.claim(clientKey_))
            return refuse(socket_);
        slotClaimed_ = true;
        return readRequest();
    }
    socket_.async_read_some(buffer_.prepare(proxyHeaderRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                self->buffer_.commit(n);
                                if (ec)
                                    return self->close();
                                self->takeProxyHeader();
                            });
}

void HttpSession::readRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(context_.limits.headerLimit));
    expiresAfter(context_.limits.readTimeout);
    parseHead();
}

// What http::async_read_header does, without its layers of composed operations: parse what
// has come, read more while the head is incomplete.
void HttpSession::parseHead() {
    if (buffer_.size() > 0) {
        beast::error_code parsed;
        buffer_.consume(parser_->put(buffer_.data(), parsed));
        if (parsed != http::error::need_more)
            return onRead(parsed);
    }
    const std::size_t size = beast::read_size(buffer_, 65536);
    if (size == 0)
        return onRead(http::error::buffer_overflow);
    idle_ = buffer_.size() == 0 && !parser_->got_some();
    // A kept-alive connection whose reply was written as draining began ends like the others;
    // a new one reads its first request.
    if (idle_ && answered_ && context_.draining.active() && nothingToRead())
        return close();
    socket_.async_read_some(buffer_.prepare(size),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                self->idle_ = false;
                                self->buffer_.commit(n);
                                if (self->readStoppedByDraining(ec))
                                    return;
                                if (ec == asio::error::eof) {
                                    // The client has stopped sending: an incomplete head is a
                                    // partial message.
                                    if (!self->parser_->got_some())
                                        return self->onRead(http::error::end_of_stream);
                                    ec = {};
                                    self->parser_->put_eof(ec);
                                    return self->onRead(ec);
                                }
                                if (ec)
                                    return self->onRead(ec);
                                self->parseHead();
                            });
}

void HttpSession::onRead(beast::error_code ec) {
    if (ec == http::error::header_limit)
        return send(errorReply(431, "HEADERS TOO LARGE"), wholeReply, thenClose,
                    unreadRequestVersion);
    if (ec) {
        // A malformed request is answered; a client that went away or was too slow, or a
        // failed socket, is not.
        const bool malformed =
            ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (!malformed)
            return close();
        return send(errorReply(400, "BAD REQUEST"), wholeReply, thenClose, unreadRequestVersion);
    }

    const auto& request = parser_->get();
    if (!parser_->is_done())
        return send(errorReply(413, "BODY NOT ALLOWED"), wholeReply, thenClose, request.version());

    const http::verb verb = request.method();
    if (verb != http::verb::get && verb != http::verb::head)
        return send(errorReply(405, "METHOD NOT ALLOWED"), wholeReply, request.keep_alive(),
                    request.version());
    const std::string_view target(request.target().data(), request.target().size());
    if (auto health =
            healthReply(target, context_.draining.active(), context_.locator.database()->isOpen()))
        return send(std::move(*health), verb == http::verb::head, request.keep_alive(),
                    request.version());
    answer(target, verb == http::verb::head, request.keep_alive(), request.version());
}

void HttpSession::answer(std::string_view requestTarget, bool headOnly, bool keepAlive,
                         unsigned version) {
    Request request = netgeo::readRequest(requestTarget);
    if (request.refusal)
        return send(std::move(*request.refusal), headOnly, keepAlive, version);
    Answer answer = context_.locator.locate(request.target);
    HostnameLookup* hostnames = context_.hostnames;
    // An overridden position stays whatever the name says: no look-up for it.
    if (hostnames == nullptr || !answer.address || answer.source == LocationSource::Override)
        return send({200, formatAnswer(answer)}, headOnly, keepAlive, version);

    const unsigned long waitId = ++waitId_;
    // The name may come after this session has ended, or after it has answered without it.
    auto whenKnown = [weak = weak_from_this(), executor = socket_.get_executor(),
                      waitId](const std::optional<Location>& place) {
        asio::post(executor, [weak, waitId, place] {
            if (const auto self = weak.lock())
                self->onHostname(waitId, place);
        });
    };
    const HostnameLookup::Found found =
        hostnames->find(answer.target, clientKey_, std::move(whenKnown));
    if (found.state != HostnameLookup::Found::State::Waiting) {
        applyHostnamePlace(answer, found.place);
        return send({200, formatAnswer(answer)}, headOnly, keepAlive, version);
    }
    waiting_ = Waiting{std::move(answer), headOnly, keepAlive, version};
    // The connection outlives the wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        found.deadline - std::chrono::steady_clock::now());
    expiresAfter(std::max(left, std::chrono::milliseconds{0}) + context_.limits.readTimeout);
    nameTimer_.expires_at(found.deadline);
    // The timer keeps the session while it waits.
    nameTimer_.async_wait([self = shared_from_this(), waitId](beast::error_code) {
        self->onHostnameTimeout(waitId);
    });
}

void HttpSession::onHostname(unsigned long waitId, const std::optional<Location>& place) {
    if (!waiting_ || waitId != waitId_)
        return;
    Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    nameTimer_.cancel();
    applyHostnamePlace(waiting.answer, place);
    send({200, formatAnswer(waiting.answer)}, waiting.headOnly, waiting.keepAlive, waiting.version);
}

void HttpSession::onHostnameTimeout(unsigned long waitId) {
    // The database's answer, as without names.
    onHostname(waitId, std::nullopt);
}

void HttpSession::send(Reply reply, bool headOnly, bool keepAlive, unsigned version) {
    logRequest(reply.status);
    answered_ = true;
    // A draining server answers, then closes: the client takes its next request elsewhere.
    keepAlive = keepAlive && !context_.draining.active();
    // The reply is small and its header fixed, so it is composed as one text and written
    // with one call.
    const auto reason = http::obsolete_reason(static_cast<http::status>(reply.status));
    response_.clear();
    response_ += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    response_ += std::to_string(reply.status);
    response_ += ' ';
    response_.append(reason.data(), reason.size());
    response_ += "\r\nServer: netgeod\r\nContent-Type: text/plain; charset=us-ascii\r\n";
    if (reply.status == 405)
        response_ += "Allow: GET, HEAD\r\n";
    response_ += "Content-Length: ";
    response_ += std::to_string(reply.body.size());
    response_ += "\r\n";
    if (version == 10 && keepAlive)
        response_ += "Connection: keep-alive\r\n";
    else if (version != 10 && !keepAlive)
        response_ += "Connection: close\r\n";
    response_ += "\r\n";
    if (!headOnly)
        response_ += reply.body;

    asio::async_write(socket_, asio::buffer(response_),
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                          self->onWrite(ec, keepAlive);
                      });
}

void HttpSession::onWrite(beast::error_code ec, bool keepAlive) {
    if (ec)
        return close();
    if (keepAlive)
        return readRequest();
    closeGracefully();
}

void HttpSession::closeGracefully() {
    beast::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    expiresAfter(std::min(context_.limits.readTimeout, maxDrainTime));
    drained_ = 0;
    buffer_.clear();
    drain();
}

void HttpSession::drain() {
    socket_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                self->drained_ += n;
                                if (ec || self->drained_ > maxDrainBytes)
                                    return self->close();
                                self->drain();
                            });
}

void HttpSession::onServerDraining() {
    // The read that waits for a request is stopped; its handler ends the connection if
    // nothing has come. (The read may have taken bytes already, with its handler yet to run:
    // then the stop does nothing and the request is answered.)
    if (!idle_)
        return;
    drainCancel_ = true;
    beast::error_code ignored;
    socket_.cancel(ignored);
}

bool HttpSession::readStoppedByDraining(beast::error_code ec) {
    if (!std::exchange(drainCancel_, false) || ec != asio::error::operation_aborted)
        return false;
    // Nothing had come when the read was stopped: the connection ends, unless a request has
    // come since.
    if (nothingToRead())
        close();
    else
        parseHead();
    return true;
}

bool HttpSession::nothingToRead() {
    beast::error_code ec;
    return socket_.available(ec) == 0 && !ec;
}

void HttpSession::close() {
    beast::error_code ignored;
    socket_.close(ignored);
}

void HttpSession::expiresAfter(std::chrono::milliseconds time) {
    deadline_ = std::chrono::steady_clock::now() + time;
    if (timerRunning_) {
        // A timer that would fire too late is stopped; its handler then waits anew.
        if (deadline_ < timer_.expiry())
            timer_.cancel();
        return;
    }
    timerRunning_ = true;
    timer_.expires_at(deadline_);
    // The timer does not keep the session: a session that has ended stops it.
    timer_.async_wait([weak = weak_from_this()](beast::error_code) {
        if (const auto self = weak.lock())
            self->onTimer();
    });
}

void HttpSession::onTimer() {
    timerRunning_ = false;
    const auto left = deadline_ - std::chrono::steady_clock::now();
    if (left <= decltype(left)::zero())
        return close(); // whatever waits on the connection ends, and the session with it
    expiresAfter(std::chrono::ceil<std::chrono::milliseconds>(left));
}

void HttpSession::logRequest(unsigned status) {
    if (!context_.log.logsRequests())
        return;
    std::string line = client_.to_string();
    if (parser_ && parser_->is_header_done()) {
        const auto& request = parser_->get();
        line += ' ';
        line.append(request.method_string().data(), request.method_string().size());
        line += ' ';
        // The target is the client's text: keep only printable ASCII.
        for (const char c : request.target())
            line += (c > 0x20 && c < 0x7F) ? c : '?';
    }
    line += ' ' + std::to_string(status);
    context_.log.request(line);
}

} // namespace netgeo
