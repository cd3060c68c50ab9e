#include "ScriptedPlatform.h"

#include "echo/EchoEngine.h"
#include "echo/IcmpSocket.h"
#include "win32/IcmpAPI.h"
#include "win32/Kernel32.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

using namespace win32;
using win32::testing::Address;
using win32::testing::ScriptedEchoEngine;
using win32::testing::ScriptedPlatform;

namespace {

class IcmpCalls : public ::testing::Test {
protected:
    ScriptedPlatform platform;
};

TEST_F(IcmpCalls, SendEchoWritesTheRecordOfTheAnswer) {
    platform.engine.SetResponder(
        [](const EchoRequest&) { return ScriptedEchoEngine::Expired("192.0.2.1", 7, 254); });
    HANDLE handle = IcmpCreateFile();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(IcmpHandleKind(handle), "scripted");

    IP_OPTION_INFORMATION options{};
    options.Ttl = 3;
    ICMP_ECHO_REPLY reply;
    std::memset(&reply, 0xee, sizeof reply);
    EXPECT_EQ(IcmpSendEcho(handle, Address("203.0.113.9"), nullptr, 0, &options, &reply,
                           sizeof reply, 5000),
              0u);
    EXPECT_EQ(GetLastError(), IP_TTL_EXPIRED_TRANSIT);
    EXPECT_EQ(reply.Address, Address("192.0.2.1"));
    EXPECT_EQ(reply.Status, IP_TTL_EXPIRED_TRANSIT);
    EXPECT_EQ(reply.RoundTripTime, 7u);
    EXPECT_EQ(reply.Options.Ttl, 254);
    EXPECT_EQ(reply.DataSize, 0);
    EXPECT_EQ(reply.Options.OptionsSize, 0);

    const auto requests = platform.engine.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].destination, Address("203.0.113.9"));
    EXPECT_EQ(requests[0].ttl, 3);
    EXPECT_EQ(requests[0].timeout, 5000u);
    EXPECT_TRUE(requests[0].data.empty());

    EXPECT_TRUE(IcmpCloseHandle(handle));
    EXPECT_EQ(platform.engine.OpenChannels(), 0);
    EXPECT_FALSE(IcmpCloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(IcmpCalls, BadArgumentsWriteNoRecordOrAFailureRecord) {
    HANDLE handle = IcmpCreateFile();
    ICMP_ECHO_REPLY reply;
    std::memset(&reply, 0x5a, sizeof reply);
    const ICMP_ECHO_REPLY untouched = reply;
    // Too small for the record: nothing written, nothing sent.
    EXPECT_EQ(IcmpSendEcho(handle, Address("192.0.2.1"), nullptr, 0, nullptr, &reply,
                           sizeof reply - 1, 5000),
              0u);
    EXPECT_EQ(std::memcmp(&reply, &untouched, sizeof reply), 0);
    char data[8] = {};
    EXPECT_EQ(
        IcmpSendEcho(handle, Address("192.0.2.1"), data, 8, nullptr, &reply, sizeof reply, 5000),
        0u);
    EXPECT_EQ(std::memcmp(&reply, &untouched, sizeof reply), 0);
    EXPECT_TRUE(platform.engine.Requests().empty());

    // A handle that is not open: a record saying so.
    IcmpCloseHandle(handle);
    EXPECT_EQ(
        IcmpSendEcho(handle, Address("192.0.2.1"), nullptr, 0, nullptr, &reply, sizeof reply, 5000),
        0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reply.Status, IP_GENERAL_FAILURE);
    EXPECT_EQ(reply.Address, 0u);
    EXPECT_TRUE(platform.engine.Requests().empty());
}

TEST_F(IcmpCalls, CreateFileFailsWithTheEnginesReason) {
    platform.engine.SetOpenError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(IcmpCreateFile(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(IcmpAnswers, ErrorTypesMapToTheWindowsStatuses) {
    struct Case {
        std::uint8_t type;
        std::uint8_t code;
        std::optional<IP_STATUS> status;
    };
    const Case cases[] = {{11, 0, IP_TTL_EXPIRED_TRANSIT},
                          {11, 1, IP_GENERAL_FAILURE},
                          {3, 0, IP_DEST_NET_UNREACHABLE},
                          {3, 1, IP_DEST_HOST_UNREACHABLE},
                          {3, 2, IP_DEST_PROT_UNREACHABLE},
                          {3, 3, IP_DEST_PORT_UNREACHABLE},
                          {3, 4, IP_GENERAL_FAILURE},
                          {3, 13, IP_GENERAL_FAILURE},
                          {12, 0, IP_GENERAL_FAILURE},
                          {4, 0, std::nullopt}, // source quench: no verdict
                          {5, 1, std::nullopt},
                          {8, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(win32::icmp::ErrorStatus(c.type, c.code), c.status)
            << int(c.type) << "/" << int(c.code);
}

TEST(IcmpAnswers, ICMPv6ErrorTypesMapToTheWindowsStatusesAsTheirIPv4Kin) {
    struct Case {
        std::uint8_t type;
        std::uint8_t code;
        std::optional<IP_STATUS> status;
    };
    const Case cases[] = {{3, 0, IP_HOP_LIMIT_EXCEEDED}, // the number of IP_TTL_EXPIRED_TRANSIT
                          {3, 1, IP_REASSEMBLY_TIME_EXCEEDED},
                          {3, 2, IP_TIME_EXCEEDED},
                          {1, 0, IP_DEST_NO_ROUTE}, // the number of IP_DEST_NET_UNREACHABLE
                          {1, 1, IP_DEST_PROHIBITED},
                          {1, 2, IP_DEST_SCOPE_MISMATCH},
                          {1, 3, IP_DEST_ADDR_UNREACHABLE}, // IP_DEST_HOST_UNREACHABLE's
                          {1, 4, IP_DEST_PORT_UNREACHABLE},
                          {1, 5, IP_DEST_PROHIBITED},
                          {1, 6, IP_DEST_PROHIBITED},
                          {1, 7, IP_DEST_UNREACHABLE},
                          {1, 255, IP_DEST_UNREACHABLE},
                          {2, 0, IP_PACKET_TOO_BIG},
                          {4, 0, IP_PARAMETER_PROBLEM},
                          {4, 1, IP_PARAMETER_PROBLEM},
                          {4, 2, IP_PARAMETER_PROBLEM},
                          // Neither an error about a request nor an answer to one.
                          {128, 0, std::nullopt}, // echo request
                          {129, 0, std::nullopt}, // echo reply: matched apart from errors
                          {133, 0, std::nullopt}, // router solicitation
                          {137, 0, std::nullopt}, // redirect
                          {11, 0, std::nullopt},  // the IPv4 time exceeded type means nothing
                          {0, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(win32::icmp::ErrorStatus6(c.type, c.code), c.status)
            << int(c.type) << "/" << int(c.code);
    EXPECT_EQ(IP_HOP_LIMIT_EXCEEDED, IP_TTL_EXPIRED_TRANSIT);
    EXPECT_EQ(IP_DEST_NO_ROUTE, IP_DEST_NET_UNREACHABLE);
    EXPECT_EQ(IP_DEST_ADDR_UNREACHABLE, IP_DEST_HOST_UNREACHABLE);
}

// An engine of both families whose channels answer through one function and record each
// request with the family of the channel that carried it.
class TwoFamilyEngine : public EchoEngine {
public:
    std::function<EchoAnswer(const EchoRequest&)> respond = [](const EchoRequest&) {
        return EchoAnswer{};
    };
    std::vector<std::pair<bool, EchoRequest>> requests; // IPv6 channel?, request
    DWORD open6Error = ERROR_SUCCESS;

    std::unique_ptr<EchoChannel> Open(DWORD&) override {
        return std::make_unique<Channel>(*this, false);
    }
    std::unique_ptr<EchoChannel> Open6(DWORD& error) override {
        error = open6Error;
        return open6Error == ERROR_SUCCESS ? std::make_unique<Channel>(*this, true) : nullptr;
    }

private:
    class Channel : public EchoChannel {
    public:
        Channel(TwoFamilyEngine& engine, bool ipv6) : engine_(engine), ipv6_(ipv6) {}
        EchoAnswer Echo(const EchoRequest& request) override {
            engine_.requests.emplace_back(ipv6_, request);
            return engine_.respond(request);
        }
        std::string Kind() const override { return ipv6_ ? "ipv6" : "ipv4"; }

    private:
        TwoFamilyEngine& engine_;
        bool ipv6_;
    };
};

Platform WithEngine(EchoEngine& engine) {
    Platform parts = SystemPlatform();
    parts.echo = &engine;
    return parts;
}

sockaddr_in6 SocketAddress6(const char* text) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    EXPECT_EQ(win32::inet_pton(AF_INET6, text, &address.sin6_addr), 1) << text;
    return address;
}

IPv6Address Address6(const char* text) {
    IPv6Address address{};
    const sockaddr_in6 socketAddress = SocketAddress6(text);
    std::memcpy(address.data(), &socketAddress.sin6_addr, address.size());
    return address;
}

class Icmp6Calls : public ::testing::Test {
protected:
    // Icmp6SendEcho2 without an event, an APC or a source address.
    static DWORD Send(HANDLE handle, sockaddr_in6 to, void* data, WORD size,
                      IP_OPTION_INFORMATION* options, void* reply, DWORD replySize) {
        return Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, nullptr, &to, data, size, options,
                              reply, replySize, 4000);
    }

    TwoFamilyEngine engine;
    ScopedPlatform scope{WithEngine(engine)};
};

TEST_F(Icmp6Calls, SendEchoWritesTheRecordWithTheAddressInNetworkOrder) {
    engine.respond = [](const EchoRequest&) {
        EchoAnswer answer;
        answer.address6 = Address6("2001:db8:0:1::1");
        answer.status = IP_HOP_LIMIT_EXCEEDED;
        answer.roundTripTime = 7;
        answer.ttl = 63;
        return answer;
    };
    HANDLE handle = Icmp6CreateFile();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(IcmpHandleKind(handle), "ipv6");
    IP_OPTION_INFORMATION options{};
    options.Ttl = 3;
    unsigned char buffer[sizeof(ICMPV6_ECHO_REPLY) + 8];
    std::memset(buffer, 0xee, sizeof buffer);
    EXPECT_EQ(Send(handle, SocketAddress6("2001:db8:0:3::10"), nullptr, 0, &options, buffer,
                   sizeof buffer),
              0u);
    EXPECT_EQ(GetLastError(), IP_HOP_LIMIT_EXCEEDED);
    ICMPV6_ECHO_REPLY reply;
    std::memcpy(&reply, buffer, sizeof reply);
    EXPECT_EQ(reply.Status, IP_HOP_LIMIT_EXCEEDED);
    EXPECT_EQ(reply.RoundTripTime, 7u);
    // The address record is packed: its fields are read by value, never bound to a reference.
    EXPECT_EQ(static_cast<USHORT>(reply.Address.sin6_port), 0);
    EXPECT_EQ(static_cast<ULONG>(reply.Address.sin6_flowinfo), 0u);
    EXPECT_EQ(static_cast<ULONG>(reply.Address.sin6_scope_id), 0u);
    const USHORT words[8] = {htons(0x2001), htons(0xdb8), 0, htons(1), 0, 0, 0, htons(1)};
    EXPECT_EQ(std::memcmp(reply.Address.sin6_addr, words, sizeof words), 0);

    ASSERT_EQ(engine.requests.size(), 1u);
    const auto& [ipv6, request] = engine.requests[0];
    EXPECT_TRUE(ipv6);
    EXPECT_EQ(request.destination6, Address6("2001:db8:0:3::10"));
    EXPECT_EQ(request.ttl, 3);
    EXPECT_EQ(request.timeout, 4000u);
    EXPECT_TRUE(IcmpCloseHandle(handle));
    EXPECT_FALSE(IcmpCloseHandle(handle));
}

// A successful echo in each family, without an option block: the call returns 1, the
// echoed data follows the record, and the request went out with the default TTL.
struct SuccessFamily {
    const char* name;
    std::function<HANDLE()> open;
    // Sends "abcd" to the family's address; checks the record and the data behind it.
    std::function<DWORD(HANDLE)> echo;
};

void PrintTo(const SuccessFamily& family, std::ostream* out) {
    *out << family.name;
}

class IcmpSuccess : public ::testing::TestWithParam<SuccessFamily> {
protected:
    TwoFamilyEngine engine;
    ScopedPlatform scope{WithEngine(engine)};
};

TEST_P(IcmpSuccess, ASuccessfulEchoReturnsOneAndItsDataFollowsTheRecord) {
    engine.respond = [](const EchoRequest& request) {
        EchoAnswer answer;
        if (request.destination6)
            answer.address6 = *request.destination6;
        else
            answer.address = request.destination;
        answer.status = IP_SUCCESS;
        answer.roundTripTime = 12;
        answer.ttl = 57;
        answer.data = request.data;
        return answer;
    };
    HANDLE handle = GetParam().open();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetParam().echo(handle), 1u);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests[0].second.ttl, 128);
    IcmpCloseHandle(handle);
}

DWORD EchoSuccess4(HANDLE handle) {
    char payload[] = "abcd";
    alignas(ICMP_ECHO_REPLY) unsigned char buffer[sizeof(ICMP_ECHO_REPLY) + 4];
    auto* reply = reinterpret_cast<ICMP_ECHO_REPLY*>(buffer);
    const DWORD result = IcmpSendEcho(handle, Address("203.0.113.9"), payload, 4, nullptr, buffer,
                                      sizeof buffer, 1000);
    EXPECT_EQ(reply->Status, IP_SUCCESS);
    EXPECT_EQ(reply->DataSize, 4);
    EXPECT_EQ(reply->Data, buffer + sizeof(ICMP_ECHO_REPLY));
    EXPECT_EQ(std::memcmp(buffer + sizeof(ICMP_ECHO_REPLY), "abcd", 4), 0);
    return result;
}

DWORD EchoSuccess6(HANDLE handle) {
    char payload[] = "abcd";
    unsigned char buffer[sizeof(ICMPV6_ECHO_REPLY) + 4 + 8] = {};
    sockaddr_in6 to = SocketAddress6("::1");
    const DWORD result = Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, nullptr, &to, payload, 4,
                                        nullptr, buffer, sizeof buffer, 4000);
    EXPECT_EQ(reinterpret_cast<const ICMPV6_ECHO_REPLY*>(buffer)->Status, IP_SUCCESS);
    EXPECT_EQ(std::memcmp(buffer + sizeof(ICMPV6_ECHO_REPLY), "abcd", 4), 0);
    return result;
}

INSTANTIATE_TEST_SUITE_P(Families, IcmpSuccess,
                         ::testing::Values(SuccessFamily{"IPv4", IcmpCreateFile, EchoSuccess4},
                                           SuccessFamily{"IPv6", Icmp6CreateFile, EchoSuccess6}),
                         [](const ::testing::TestParamInfo<SuccessFamily>& family) {
                             return std::string(family.param.name);
                         });

TEST_F(Icmp6Calls, CallsTheLayerCannotServeAreRefusedBeforeAnythingIsSent) {
    HANDLE handle = Icmp6CreateFile();
    unsigned char buffer[sizeof(ICMPV6_ECHO_REPLY) + 8];
    sockaddr_in6 to = SocketAddress6("2001:db8::1");
    sockaddr_in6 v4 = to;
    v4.sin6_family = AF_INET;
    sockaddr_in6 unspecified = SocketAddress6("::");
    sockaddr_in6 chosen = SocketAddress6("2001:db8::2");
    int event = 0;
    const auto apc = [](PVOID, PVOID, ULONG) {};
    struct Case {
        const char* what;
        std::function<DWORD()> call;
        DWORD error;
    };
    const Case cases[] = {
        {"an event",
         [&] {
             return Icmp6SendEcho2(handle, &event, nullptr, nullptr, nullptr, &to, nullptr, 0,
                                   nullptr, buffer, sizeof buffer, 1000);
         },
         ERROR_NOT_SUPPORTED},
        {"an APC",
         [&] {
             return Icmp6SendEcho2(handle, nullptr, apc, nullptr, nullptr, &to, nullptr, 0, nullptr,
                                   buffer, sizeof buffer, 1000);
         },
         ERROR_NOT_SUPPORTED},
        {"a chosen source",
         [&] {
             return Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, &chosen, &to, nullptr, 0,
                                   nullptr, buffer, sizeof buffer, 1000);
         },
         ERROR_NOT_SUPPORTED},
        {"no destination",
         [&] {
             return Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                   nullptr, buffer, sizeof buffer, 1000);
         },
         ERROR_INVALID_PARAMETER},
        {"an IPv4 family",
         [&] { return Send(handle, v4, nullptr, 0, nullptr, buffer, sizeof buffer); },
         ERROR_INVALID_PARAMETER},
        {"no reply buffer", [&] { return Send(handle, to, nullptr, 0, nullptr, nullptr, 100); },
         ERROR_INVALID_PARAMETER},
        {"no room for the 8 bytes more",
         [&] { return Send(handle, to, nullptr, 0, nullptr, buffer, sizeof buffer - 1); },
         IP_BUF_TOO_SMALL},
        {"no room for the data",
         [&] { return Send(handle, to, buffer, 1, nullptr, buffer, sizeof buffer); },
         IP_BUF_TOO_SMALL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0u) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_TRUE(engine.requests.empty());
    // The unspecified source is no choice.
    EXPECT_EQ(Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, &unspecified, &to, nullptr, 0,
                             nullptr, buffer, sizeof buffer, 1000),
              0u);
    EXPECT_EQ(engine.requests.size(), 1u);
    IcmpCloseHandle(handle);
}

TEST_F(Icmp6Calls, AHandleServesTheFamilyThatOpenedItAndEitherKindCloses) {
    HANDLE v4 = IcmpCreateFile();
    HANDLE v6 = Icmp6CreateFile();
    ASSERT_NE(v4, INVALID_HANDLE_VALUE);
    ASSERT_NE(v6, INVALID_HANDLE_VALUE);
    unsigned char buffer[sizeof(ICMPV6_ECHO_REPLY) + sizeof(ICMP_ECHO_REPLY) + 8];
    EXPECT_EQ(Send(v4, SocketAddress6("::1"), nullptr, 0, nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        IcmpSendEcho(v6, Address("127.0.0.1"), nullptr, 0, nullptr, buffer, sizeof buffer, 1000),
        0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_TRUE(IcmpCloseHandle(v6));
    EXPECT_TRUE(IcmpCloseHandle(v4));
    EXPECT_EQ(Send(v6, SocketAddress6("::1"), nullptr, 0, nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reinterpret_cast<ICMPV6_ECHO_REPLY*>(buffer)->Status, IP_GENERAL_FAILURE);
}

TEST_F(Icmp6Calls, CreateFileFailsWithTheEnginesReason) {
    engine.open6Error = ERROR_ACCESS_DENIED;
    EXPECT_EQ(Icmp6CreateFile(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // An engine that knows IPv4 only.
    class IPv4Engine : public EchoEngine {
    public:
        std::unique_ptr<EchoChannel> Open(DWORD& error) override {
            error = ERROR_GEN_FAILURE;
            return nullptr;
        }
    } ipv4Only;
    ScopedPlatform inner(WithEngine(ipv4Only));
    EXPECT_EQ(Icmp6CreateFile(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// What a raw ICMPv6 socket receives, matched against our request: only a reply to it or an
// error that quotes it counts.
TEST(IcmpAnswers, OnlyAnswersToOurOwnICMPv6RequestCount) {
    constexpr std::uint16_t Id = 0x1234;
    constexpr std::uint16_t Seq = 0x0102;
    EchoRequest request;
    request.destination6 = Address6("2001:db8:0:3::10");
    const auto echo = [](std::uint8_t type, std::uint16_t id, std::uint16_t seq) {
        return std::vector<std::uint8_t>{type,
                                         0,
                                         0,
                                         0,
                                         static_cast<std::uint8_t>(id >> 8),
                                         static_cast<std::uint8_t>(id),
                                         static_cast<std::uint8_t>(seq >> 8),
                                         static_cast<std::uint8_t>(seq)};
    };
    // An error message that quotes an IPv6 packet to the address with this next header and
    // echo header.
    const auto error = [&echo](std::uint8_t type, std::uint8_t code, const char* to,
                               std::uint8_t next, std::uint8_t echoType, std::uint16_t id,
                               std::uint16_t seq) {
        std::vector<std::uint8_t> message{type, code, 0, 0, 0, 0, 0, 0};
        std::vector<std::uint8_t> quoted(40, 0);
        quoted[0] = 0x60;
        quoted[6] = next;
        quoted[7] = 1;
        const IPv6Address destination = Address6(to);
        std::copy(destination.begin(), destination.end(), quoted.begin() + 24);
        message.insert(message.end(), quoted.begin(), quoted.end());
        const auto header = echo(echoType, id, seq);
        message.insert(message.end(), header.begin(), header.end());
        return message;
    };
    std::vector<std::uint8_t> withData = echo(129, Id, Seq);
    withData.push_back('x');
    std::vector<std::uint8_t> truncated = error(3, 0, "2001:db8:0:3::10", 58, 128, Id, Seq);
    truncated.resize(truncated.size() - 1);
    struct Case {
        const char* what;
        const char* from;
        std::vector<std::uint8_t> message;
        std::optional<IP_STATUS> status;
    };
    const Case cases[] = {
        {"our reply", "2001:db8:0:3::10", withData, IP_SUCCESS},
        {"a reply with another identifier", "2001:db8:0:3::10", echo(129, Id + 1, Seq),
         std::nullopt},
        {"a reply with another sequence number", "2001:db8:0:3::10", echo(129, Id, Seq - 1),
         std::nullopt},
        {"a reply from another host", "2001:db8:0:3::11", echo(129, Id, Seq), std::nullopt},
        {"a header cut short", "2001:db8:0:3::10", {129, 0, 0, 0, 0x12, 0x34, 1}, std::nullopt},
        {"an error quoting us", "2001:db8:0:1::1",
         error(3, 0, "2001:db8:0:3::10", 58, 128, Id, Seq), IP_HOP_LIMIT_EXCEEDED},
        {"an unreachable quoting us", "2001:db8:0:1::1",
         error(1, 4, "2001:db8:0:3::10", 58, 128, Id, Seq), IP_DEST_PORT_UNREACHABLE},
        {"an error about another destination", "2001:db8:0:1::1",
         error(3, 0, "2001:db8:0:3::11", 58, 128, Id, Seq), std::nullopt},
        {"an error about another identifier", "2001:db8:0:1::1",
         error(3, 0, "2001:db8:0:3::10", 58, 128, Id ^ 0x100, Seq), std::nullopt},
        {"an error about another sequence number", "2001:db8:0:1::1",
         error(3, 0, "2001:db8:0:3::10", 58, 128, Id, Seq + 1), std::nullopt},
        {"an error about a UDP packet", "2001:db8:0:1::1",
         error(3, 0, "2001:db8:0:3::10", 17, 128, Id, Seq), std::nullopt},
        {"an error about an echo reply", "2001:db8:0:1::1",
         error(3, 0, "2001:db8:0:3::10", 58, 129, Id, Seq), std::nullopt},
        {"an error whose quote is cut short", "2001:db8:0:1::1", truncated, std::nullopt},
        {"a redirect", "2001:db8:0:1::1", error(137, 0, "2001:db8:0:3::10", 58, 128, Id, Seq),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const sockaddr_in6 from = SocketAddress6(c.from);
        const auto answer =
            win32::icmp::MatchAnswer6(request, Id, Seq, from, c.message.data(), c.message.size());
        ASSERT_EQ(answer.has_value(), c.status.has_value()) << c.what;
        if (!answer)
            continue;
        EXPECT_EQ(answer->status, *c.status) << c.what;
        EXPECT_EQ(answer->address6, Address6(c.from)) << c.what;
    }
    const sockaddr_in6 from = SocketAddress6("2001:db8:0:3::10");
    const auto reply =
        win32::icmp::MatchAnswer6(request, Id, Seq, from, withData.data(), withData.size());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, std::vector<BYTE>{'x'});
}

// The socket engine against this machine's loopback, in each family: two echoes, each
// answered by the loopback address itself at once, with the family's extra (the reply's TTL,
// the echoed data).
struct LoopbackFamily {
    const char* name;
    std::function<HANDLE()> open;
    // One echo with TTL 1 (enough for the loopback); checks the record, returns the result.
    std::function<DWORD(HANDLE)> echo;
};

void PrintTo(const LoopbackFamily& family, std::ostream* out) {
    *out << family.name;
}

class SocketEngine : public ::testing::TestWithParam<LoopbackFamily> {};

TEST_P(SocketEngine, EchoesToTheLoopbackAddress) {
    HANDLE handle = GetParam().open();
    if (handle == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no " << GetParam().name << " ICMP socket here (error " << GetLastError()
                     << "): needs net.ipv4.ping_group_range or CAP_NET_RAW (and IPv6 for IPv6)";
    if (GetParam().name == std::string("IPv6") && IcmpHandleKind(handle) == "helper")
        GTEST_SKIP() << "only the echo helper here, which sends no data";
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(GetParam().echo(handle), 1u) << IcmpHandleKind(handle);
    IcmpCloseHandle(handle);
}

DWORD EchoLoopback4(HANDLE handle) {
    IP_OPTION_INFORMATION options{};
    options.Ttl = 1;
    ICMP_ECHO_REPLY reply{};
    const DWORD result = IcmpSendEcho(handle, Address("127.0.0.1"), nullptr, 0, &options, &reply,
                                      sizeof reply, 2000);
    EXPECT_EQ(reply.Status, IP_SUCCESS);
    EXPECT_EQ(reply.Address, Address("127.0.0.1"));
    EXPECT_LT(reply.RoundTripTime, 1000u);
    EXPECT_GT(reply.Options.Ttl, 0);
    return result;
}

DWORD EchoLoopback6(HANDLE handle) {
    sockaddr_in6 to = SocketAddress6("::1");
    IP_OPTION_INFORMATION options{};
    options.Ttl = 1;
    char payload[] = "tracemap";
    unsigned char buffer[sizeof(ICMPV6_ECHO_REPLY) + 8 + 8] = {};
    const DWORD result = Icmp6SendEcho2(handle, nullptr, nullptr, nullptr, nullptr, &to, payload, 8,
                                        &options, buffer, sizeof buffer, 2000);
    const auto* reply = reinterpret_cast<const ICMPV6_ECHO_REPLY*>(buffer);
    EXPECT_EQ(reply->Status, IP_SUCCESS);
    EXPECT_EQ(std::memcmp(reply->Address.sin6_addr, &to.sin6_addr, 16), 0);
    EXPECT_LT(reply->RoundTripTime, 1000u);
    EXPECT_EQ(std::memcmp(buffer + sizeof(ICMPV6_ECHO_REPLY), payload, 8), 0);
    return result;
}

INSTANTIATE_TEST_SUITE_P(Families, SocketEngine,
                         ::testing::Values(LoopbackFamily{"IPv4", IcmpCreateFile, EchoLoopback4},
                                           LoopbackFamily{"IPv6", Icmp6CreateFile, EchoLoopback6}),
                         [](const ::testing::TestParamInfo<LoopbackFamily>& family) {
                             return std::string(family.param.name);
                         });

} // namespace
