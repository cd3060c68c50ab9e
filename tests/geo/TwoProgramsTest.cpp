// Two programs capturing at the same time each read their own pages, and each program's
// capture folder goes when it ends.
#include "LoopbackHttpServer.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

std::string Value(const std::string& out, const std::string& key) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + " ", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

TEST(TwoPrograms, CaptureAtOnceWithoutSeeingEachOthersFiles) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Exchange& client,
                                 const std::string& target) { client.Reply(target); });
    constexpr int Count = 100;
    QProcess first;
    QProcess second;
    first.start(CAPTURE_HELPER,
                {QString::fromStdString(server.Url("/erstes")), QString::number(Count)});
    second.start(CAPTURE_HELPER,
                 {QString::fromStdString(server.Url("/zweites")), QString::number(Count)});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    const std::string one = first.readAllStandardOutput().toStdString();
    const std::string two = second.readAllStandardOutput().toStdString();

    for (const std::string* out : {&one, &two}) {
        EXPECT_EQ(Value(*out, "CAPTURES"), std::to_string(Count)) << *out;
        EXPECT_EQ(Value(*out, "MISMATCHES"), "0") << *out;
        const std::string folder = Value(*out, "FOLDER");
        EXPECT_FALSE(folder.empty());
        EXPECT_FALSE(std::filesystem::exists(folder)) << "left behind: " << folder;
    }
    EXPECT_NE(Value(one, "FOLDER"), Value(two, "FOLDER"));
}

} // namespace
