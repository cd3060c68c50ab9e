#include "ScriptedPlatform.h"

#include "win32/EchoEngine.h"
#include "win32/IcmpAPI.h"
#include "win32/IcmpSocket.h"
#include "win32/Kernel32.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST_F(IcmpCalls, ASuccessfulEchoReturnsOneAndItsDataFollowsTheRecord) {
    platform.engine.SetResponder([](const EchoRequest& request) {
        EchoAnswer answer = ScriptedEchoEngine::Reply("203.0.113.9", 12, 57);
        answer.data = request.data;
        return answer;
    });
    HANDLE handle = IcmpCreateFile();
    char payload[] = "abcd";
    alignas(ICMP_ECHO_REPLY) unsigned char buffer[sizeof(ICMP_ECHO_REPLY) + 4];
    auto* reply = reinterpret_cast<ICMP_ECHO_REPLY*>(buffer);
    // No option block: the default TTL.
    EXPECT_EQ(IcmpSendEcho(handle, Address("203.0.113.9"), payload, 4, nullptr, buffer,
                           sizeof buffer, 1000),
              1u);
    EXPECT_EQ(reply->Status, IP_SUCCESS);
    ASSERT_EQ(reply->DataSize, 4);
    EXPECT_EQ(reply->Data, buffer + sizeof(ICMP_ECHO_REPLY));
    EXPECT_EQ(std::memcmp(reply->Data, "abcd", 4), 0);
    EXPECT_EQ(platform.engine.Requests().at(0).ttl, 128);
    IcmpCloseHandle(handle);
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
        EXPECT_EQ(icmp::ErrorStatus(c.type, c.code), c.status) << int(c.type) << "/" << int(c.code);
}

// The socket engine against this machine's loopback.
TEST(SocketEngine, EchoesToTheLoopbackAddress) {
    HANDLE handle = IcmpCreateFile();
    if (handle == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no ICMP socket here (error " << GetLastError()
                     << "): needs net.ipv4.ping_group_range or CAP_NET_RAW";
    IP_OPTION_INFORMATION options{};
    options.Ttl = 1; // enough for the loopback
    ICMP_ECHO_REPLY reply{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(IcmpSendEcho(handle, Address("127.0.0.1"), nullptr, 0, &options, &reply,
                               sizeof reply, 2000),
                  1u)
            << IcmpHandleKind(handle);
        EXPECT_EQ(reply.Status, IP_SUCCESS);
        EXPECT_EQ(reply.Address, Address("127.0.0.1"));
        EXPECT_LT(reply.RoundTripTime, 1000u);
        EXPECT_GT(reply.Options.Ttl, 0);
    }
    IcmpCloseHandle(handle);
}

} // namespace
