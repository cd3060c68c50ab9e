#include "netgeo/HttpServer.h"

#include "netgeo/ClientKey.h"
#include "netgeo/HttpSession.h"
#include "netgeo/PeerUser.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace netgeo {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// After a failed accept (file table full, say) the listener pauses this long, not to spin.
constexpr std::chrono::milliseconds acceptPause{100};

// While draining, how often the server looks whether every connection has ended.
constexpr std::chrono::milliseconds drainPoll{5};
// The connections taken from the listen queue when the server stops accepting, at most.
constexpr int maxQueuedAccepts = 100'000;

} // namespace

// Each thread runs an I/O context of its own; the listener hands the connections to them in
// turn, so that a connection is served by one thread and needs no locking.
struct HttpServer::Impl {
    Impl(ServerContext& context_, unsigned threadCount)
        : context(context_), acceptor(ioFor(threadCount)), pause(acceptor.get_executor()) {}

    asio::io_context& ioFor(unsigned threadCount) {
        for (unsigned i = 0; i < threadCount; ++i) {
            ios.push_back(std::make_unique<asio::io_context>(1));
            // A context waits for connections even while it serves none.
            idle.push_back(asio::make_work_guard(*ios.back()));
        }
        return *ios.front();
    }

    void accept() {
        if (closed)
            return;
        asio::io_context& target = *ios[next];
        next = (next + 1) % ios.size();
        acceptor.async_accept(target,
                              [this](boost::system::error_code ec, HttpSession::Socket socket) {
                                  onAccept(ec, std::move(socket));
                              });
    }

    void onAccept(boost::system::error_code ec, HttpSession::Socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (ec) {
            if (closed)
                return;
            context.log.errorOnce("accept " + ec.to_string(), "accept failed: " + ec.message());
            pause.expires_after(acceptPause);
            pause.async_wait([this](boost::system::error_code waitError) {
                if (!waitError)
                    accept();
            });
            return;
        }
        // A connection accepted just before the listener closed is served all the same.
        serve(std::move(socket));
        accept();
    }

    void serve(HttpSession::Socket socket) {
        boost::system::error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        if (!peerError && admits(socket, peer)) {
            const auto from = plainAddress(peer.address());
            const bool proxied = std::find(context.proxies.begin(), context.proxies.end(), from) !=
                                 context.proxies.end();
            // A proxy's connection counts as its client's once its header names the client.
            if (proxied ? context.slots.takeUnclaimed() : context.slots.take(clientKey(from))) {
                boost::system::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<HttpSession>(std::move(socket), from, proxied, context)->start();
                return;
            }
        }
        // No slot (or the client has already gone): refused at once with a reset, which
        // leaves nothing behind on this side.
        HttpSession::refuse(socket);
    }

    bool admits(HttpSession::Socket& socket, const tcp::endpoint& peer) {
        if (!context.ownUserOnly)
            return true;
        boost::system::error_code ec;
        const tcp::endpoint local = socket.local_endpoint(ec);
        return !ec && loopbackPeerUser(local, peer) == ::geteuid();
    }

    // On the listener's thread: serves the connections already in the listen queue (their
    // clients may have sent a request), then closes the listener, so that later ones are
    // refused and a load balancer tries another server.
    void closeListener() {
        if (closed)
            return;
        closed = true;
        boost::system::error_code ec;
        acceptor.cancel(ec);
        acceptor.non_blocking(true, ec);
        for (int i = 0; !ec && i < maxQueuedAccepts; ++i) {
            HttpSession::Socket socket(*ios[next]);
            acceptor.accept(socket, ec);
            if (ec == asio::error::connection_aborted) {
                ec = {}; // that client has given up; the others behind it are still served
                continue;
            }
            if (ec)
                break;
            next = (next + 1) % ios.size();
            serve(std::move(socket));
        }
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again)
            context.log.message("accept while draining failed: " + ec.message());
        pause.cancel();
        acceptor.close(ec);
    }

    ServerContext& context;
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> idle;
    std::size_t next = 0;
    tcp::acceptor acceptor;
    asio::steady_timer pause;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    bool closed = false; // the listener's own: no more accepting
};

HttpServer::HttpServer(ServerContext& context, const std::string& address, std::uint16_t port,
                       unsigned threads)
    : impl_(std::make_unique<Impl>(context, std::max(threads, 1u))) {
    const tcp::endpoint endpoint(asio::ip::make_address(address), port);
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->port = acceptor.local_endpoint().port();
    impl_->accept();
    for (auto& io : impl_->ios)
        impl_->threads.emplace_back([context = io.get()] { context->run(); });
}

HttpServer::~HttpServer() {
    stop();
}

std::uint16_t HttpServer::port() const {
    return impl_->port;
}

bool HttpServer::drain(std::chrono::steady_clock::time_point deadline,
                       const std::function<void()>& whenNotAccepting) {
    // Replies say "Connection: close" from now on, and /healthz 503.
    impl_->context.draining.start();
    auto closed = std::make_shared<std::promise<void>>();
    asio::post(impl_->acceptor.get_executor(), [this, closed] {
        impl_->closeListener();
        closed->set_value();
    });
    if (closed->get_future().wait_until(deadline) != std::future_status::ready)
        return false;
    if (whenNotAccepting)
        whenNotAccepting();
    while (impl_->context.slots.open() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(drainPoll);
    }
    return true;
}

void HttpServer::stop() {
    for (auto& io : impl_->ios)
        io->stop();
    for (std::thread& thread : impl_->threads) {
        if (thread.joinable())
            thread.join();
    }
}

} // namespace netgeo
