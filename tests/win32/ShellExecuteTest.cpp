// ShellExecuteA: which texts reach the desktop, as what URL, and what the caller is told.
#include "ScriptedPlatform.h"

#include "win32/ShellAPI.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace win32;

namespace {

std::intptr_t Code(HINSTANCE result) {
    return reinterpret_cast<std::intptr_t>(result);
}

struct Case {
    const char* verb;
    const char* file;
    const char* url;       // what reaches the desktop; null: nothing
    std::intptr_t failure; // 0: the result is above 32
};

TEST(ShellExecute, HandsURLsToTheDesktopAsTheWindowsShellReadsThem) {
    const Case cases[] = {
        {"open", "http:\\\\router1.example", "http://router1.example", 0},
        {nullptr, "http:\\\\192.0.2.1", "http://192.0.2.1", 0},
        {"Open", "HTTPS:\\\\host.example\\a\\b", "HTTPS://host.example/a/b", 0},
        {"open", "http://host.example/", "http://host.example/", 0},
        {"open", "mailto:a\\b@example.org", "mailto:a\\b@example.org", 0},
        {"print", "http:\\\\host.example", nullptr, SE_ERR_NOASSOC},
        {"open", "host.example", nullptr, SE_ERR_FNF},
        {"open", "C:\\Windows\\notepad.exe", nullptr, SE_ERR_FNF},
        {"open", "", nullptr, SE_ERR_FNF},
        {"open", nullptr, nullptr, SE_ERR_FNF},
        {"open", "1http:\\\\host", nullptr, SE_ERR_FNF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(null)");
        win32::testing::ScriptedPlatform platform;
        const std::intptr_t result =
            Code(ShellExecuteA(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOWNORMAL));
        if (c.failure == 0)
            EXPECT_GT(result, 32);
        else
            EXPECT_EQ(result, c.failure);
        EXPECT_EQ(platform.shell.Urls(),
                  c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    }
}

TEST(ShellExecute, AURLTheDesktopRefusesIsReportedAsNoAssociation) {
    win32::testing::ScriptedPlatform platform;
    platform.shell.SetTakes(false);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "http:\\\\host.example", nullptr, nullptr,
                                 SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(platform.shell.Urls().size(), 1u);
}

// Receives what the desktop's URL services are asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST(DesktopShell, GivesTheURLToTheDesktopsURLServices) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    const std::intptr_t result = Code(ShellExecuteA(nullptr, "open", "http:\\\\router1.example",
                                                    nullptr, nullptr, SW_SHOWNORMAL));
    // A URL that is no URL never reaches the services.
    EXPECT_FALSE(DesktopShell().OpenUrl("http://bad host"));
    QDesktopServices::unsetUrlHandler("http");
    EXPECT_GT(result, 32);
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl("http://router1.example"));
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

#include "ShellExecuteTest.moc"
