#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <sys/types.h>

namespace netgeo {

// The user that owns the other end of a TCP connection on this machine (a loopback one):
// the socket whose own end is remote and whose peer is local, as the kernel lists it in
// /proc/net/tcp or /proc/net/tcp6. None when no such socket is listed (the peer is
// elsewhere, or has closed it already).
std::optional<uid_t> loopbackPeerUser(const boost::asio::ip::tcp::endpoint& local,
                                      const boost::asio::ip::tcp::endpoint& remote);

} // namespace netgeo
