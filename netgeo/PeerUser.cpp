#include "netgeo/PeerUser.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace netgeo {

namespace {

// An endpoint as the kernel writes it in its socket tables: the address as 32-bit words in
// the machine's byte order, each as eight upper-case hex digits, a colon, the port as four.
std::string tableForm(const boost::asio::ip::tcp::endpoint& endpoint) {
    std::string text;
    const auto addWords = [&text](const unsigned char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; i += 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, bytes + i, 4);
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(word));
            text += hex;
        }
    };
    const boost::asio::ip::address address = endpoint.address();
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        addWords(bytes.data(), bytes.size());
    } else {
        const auto bytes = address.to_v6().to_bytes();
        addWords(bytes.data(), bytes.size());
    }
    char port[6];
    std::snprintf(port, sizeof port, "%04X", static_cast<unsigned>(endpoint.port()));
    return text + ":" + port;
}

} // namespace

std::optional<uid_t> loopbackPeerUser(const boost::asio::ip::tcp::endpoint& local,
                                      const boost::asio::ip::tcp::endpoint& remote) {
    std::ifstream table(local.address().is_v4() ? "/proc/net/tcp" : "/proc/net/tcp6");
    // The peer's socket: its own end is our remote, its peer our local end.
    const std::string own = tableForm(remote);
    const std::string peer = tableForm(local);
    std::string line;
    std::getline(table, line); // the column heads
    // Columns: number, own end, peer end, state, queues, timer, retransmits, user, ...
    while (std::getline(table, line)) {
        std::istringstream columns(line);
        std::string number, ownEnd, peerEnd, state, queues, timer, retransmits;
        uid_t user = 0;
        if (!(columns >> number >> ownEnd >> peerEnd >> state >> queues >> timer >> retransmits >>
              user))
            continue;
        if (ownEnd == own && peerEnd == peer)
            return user;
    }
    return std::nullopt;
}

} // namespace netgeo
