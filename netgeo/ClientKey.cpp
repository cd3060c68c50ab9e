#include "netgeo/ClientKey.h"

namespace netgeo {

namespace asio = boost::asio;

asio::ip::address plainAddress(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

asio::ip::address clientKey(const asio::ip::address& address) {
    const asio::ip::address plain = plainAddress(address);
    if (plain.is_v4())
        return plain;
    asio::ip::address_v6::bytes_type bytes = plain.to_v6().to_bytes();
    for (std::size_t i = 8; i < bytes.size(); ++i)
        bytes[i] = 0;
    return asio::ip::address_v6(bytes);
}

} // namespace netgeo
