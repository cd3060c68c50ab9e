#pragma once

#include <boost/asio/ip/address.hpp>

namespace netgeo {

// An address as the service names its peer: an IPv4 address carried in IPv6
// (::ffff:192.0.2.1, as a dual-stack listener sees IPv4 peers) as plain IPv4.
boost::asio::ip::address plainAddress(const boost::asio::ip::address& address);

// The client that a peer address counts as for every per-client limit (connections,
// look-up share and rates): an IPv4 address itself, an IPv6 address its /64, the network
// that one host is usually given whole (so that its many addresses count as one client).
boost::asio::ip::address clientKey(const boost::asio::ip::address& address);

} // namespace netgeo
