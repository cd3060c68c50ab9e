// The raw echo channel in a network namespace of its own (as root; skipped otherwise): what
// its requests carry, as another raw socket on the same loopback sees them.
#include "echo/EchoProtocol.h"
#include "echo/IcmpSocket.h"

#include "OwnNetworkNamespace.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace win32;

class RawEcho : public OwnNetworkNamespace {};

// Echo requests to loopback that a second raw socket saw: identifier and ICMP size of each.
struct SeenRequest {
    std::uint16_t identifier;
    std::size_t icmpSize;
};

std::vector<SeenRequest> SeenRequests(int sniffer) {
    std::vector<SeenRequest> seen;
    std::uint8_t packet[win32::icmp::EthernetMtu];
    for (int i = 0; i < 1000; ++i) {
        const ssize_t size = recv(sniffer, packet, sizeof packet, MSG_DONTWAIT);
        if (size < 0)
            break;
        const std::size_t header =
            win32::icmp::IpHeaderLength(packet, static_cast<std::size_t>(size));
        if (header == 0 || packet[header] != win32::icmp::TypeEchoRequest)
            continue;
        seen.push_back({win32::icmp::ReadBig16(packet + header + win32::icmp::IdentifierOffset),
                        static_cast<std::size_t>(size) - header});
    }
    return seen;
}

// Every local user can read a process id: an identifier derived from it (or counted on from
// it) could be guessed and an answer forged. Each channel draws its own.
TEST_F(RawEcho, EachRawChannelTakesAnIdentifierThatFollowsNoRule) {
    const int sniffer = win32::icmp::OpenRawSocket();
    ASSERT_GE(sniffer, 0);
    constexpr int Channels = 8;
    for (int i = 0; i < Channels; ++i) {
        const int fd = win32::icmp::OpenRawSocket();
        ASSERT_GE(fd, 0);
        const auto channel = win32::icmp::NewRawChannel(fd);
        ASSERT_NE(channel, nullptr);
        EchoRequest request;
        request.destination = *echo::ParseDotted("127.0.0.1");
        request.ttl = 64;
        request.timeout = 2000;
        EXPECT_EQ(channel->Echo(request).status, IP_SUCCESS);
    }
    const std::vector<SeenRequest> seen = SeenRequests(sniffer);
    close(sniffer);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(Channels));
    std::set<int> steps;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].icmpSize, win32::icmp::HeaderSize) << "the request carries no data";
        if (i > 0)
            steps.insert((seen[i].identifier - seen[i - 1].identifier + 65536) % 65536);
    }
    // A fixed step between successive channels (none at all included) is a counter.
    EXPECT_GT(steps.size(), 1u);
}

} // namespace
