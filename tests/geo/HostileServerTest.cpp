// NetGeo servers that misbehave: the row gets "0,0", the next row is still located,
// memory stays bounded and the window keeps handling events while the load goes on.
#include "GeoFixture.h"

#include <QTimer>

#include <atomic>
#include <fstream>
#include <random>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRACEMAP_TEST_UNDER_ASAN
#endif
#endif

namespace {

// Resident memory of this process in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::string Garbage(std::size_t size) {
    std::mt19937 random(9);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Ticks of the window's event loop while the first row loads.
std::atomic<int> ticksWhileLoading{0};

// A slow server holds back its worst until the window has handled an event during the load
// (10 s at most), so that the load lasts however fast or slowly the machine runs; a window
// that blocks in the load sees no tick, and the cap or the time-out then ends the load.
void AwaitTheWindow(const LoopbackHttpServer::Exchange& client) {
    for (int i = 0; i < 1000 && ticksWhileLoading == 0 && !client.Stopping(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct Hostile {
    const char* name;
    bool slow; // the load lasts until the cap or the time-out ends it (see AwaitTheWindow)
    std::function<void(const LoopbackHttpServer::Exchange&, const std::string& target)> answer;
};

std::string Chunk(const std::string& data) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

const Hostile hostiles[] = {
    {"AHundredMebibyteReply", true,
     [](const auto& client, const std::string&) {
         client.Send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n");
         // A first chunk well under the program's cap, so that the load is still going
         // while the server waits for the window.
         client.Send(Chunk("STATUS: OK\r\n" + std::string(1024, 'x')));
         AwaitTheWindow(client);
         const std::string chunk = Chunk(std::string(65536, 'x'));
         for (int i = 0; i < 1600 && client.Send(chunk); ++i) {
         }
     }},
    {"AReplyThatNeverEnds", true,
     [](const auto& client, const std::string&) {
         client.Send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n" +
                     Chunk("STATUS: OK\r\nLAT: 1\r\n"));
         AwaitTheWindow(client);
         for (int i = 0; i < 600 && !client.Stopping() && client.Send(Chunk("LONG: 2\r\n")); ++i)
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
     }},
    {"AServerThatNeverAnswers", true,
     [](const auto& client, const std::string&) {
         AwaitTheWindow(client);
         client.HoldUntilClosed(15000);
     }},
    {"AHeaderThatNeverEnds", true,
     [](const auto& client, const std::string&) {
         client.Send("HTTP/1.1 200 OK\r\n");
         AwaitTheWindow(client);
         for (int i = 0; i < 600 && client.Send("X-Mehr: " + std::string(100, 'h') + "\r\n"); ++i)
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
     }},
    {"NulBytes", false,
     [](const auto& client, const std::string&) {
         client.Reply(std::string("\0\0\0STATUS: OK\r\nLAT: 5\r\nLONG: 6\r\n", 32));
     }},
    {"BinaryGarbage", false,
     [](const auto& client, const std::string&) { client.Reply(Garbage(1 << 20)); }},
    {"AMebibyteOnOneLine", false,
     [](const auto& client, const std::string&) { client.Reply(std::string(1 << 20, 'A')); }},
    {"GarbageInsteadOfHttp", false,
     [](const auto& client, const std::string&) { client.Send(Garbage(200000)); }},
    {"ARedirectLoop", false,
     [](const auto& client, const std::string& target) {
         client.Reply("STATUS: OK\r\n", "text/plain", 302, "Location: " + target + "\r\n");
     }},
    {"FramesPointingAtEachOther", false,
     [](const auto& client, const std::string& target) {
         const std::string other = target.find("/a.html") != std::string::npos ? "b" : "a";
         client.Reply("<frameset><frame src=/" + other + ".html><frame src=/" + other +
                          ".html?x></frameset>",
                      "text/html");
     }},
};

class HostileServer : public GeoFixture, public testing::WithParamInterface<Hostile> {
protected:
    HostileServer()
        : GeoFixture([](const Exchange& client, const std::string& target) {
              if (AddressOf(target) == "192.0.2.2")
                  client.Reply("LAT: 12.5\r\nLONG: 7\r\nSTATUS: OK\r\n");
              else
                  GetParam().answer(client, target);
          }) {
        form->CppWebBrowser1->SetTimeout(2000);
    }
};

TEST_P(HostileServer, TheRowGetsNoPositionAndTheProgramGoesOn) {
    SetRows({"192.0.2.1", "192.0.2.2"});
    const long before = ResidentKiB();
    long most = before;
    ticksWhileLoading = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (form->GeoRow == 1 && form->CppWebBrowser1->Busy())
            ++ticksWhileLoading;
    });
    ticker.start(10);

    form->GETCORD(nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] {
            most = std::max(most, ResidentKiB());
            return form->GeoRow >= form->SG->RowCount() && !form->CppWebBrowser1->Busy();
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(Position(1), (Cells{"0,0", "0,0"}));
    EXPECT_EQ(Position(2), (Cells{"12.5", "7"}));
    // AddressSanitizer keeps freed memory aside (quarantine, red zones): the bound is for the
    // program as it is built, and is checked in the ordinary build.
#if !defined(TRACEMAP_TEST_UNDER_ASAN)
    EXPECT_LT(most - before, 96 * 1024) << "resident memory grew by " << (most - before) << " KiB";
#endif
    if (GetParam().slow) {
        EXPECT_GT(ticksWhileLoading.load(), 0) << "the window handles events during the load";
    }
    EXPECT_LE(server->Targets().size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileServer, testing::ValuesIn(hostiles),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
