// Capture of the browser's page and frames through the private capture folder.
#include "GeoFixture.h"

#include "geo/CaptureFolder.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

class Capture : public GeoFixture {
protected:
    Capture()
        : GeoFixture([this](const Exchange& client, const std::string& target) {
              Answer(client, target);
          }) {}

    void Answer(const Exchange& client, const std::string& target) {
        if (target == "/plain")
            client.Reply("STATUS: OK\r\nLAT: 1\nLONG: 2\r");
        else if (target == "/three")
            client.Reply("<frameset><frame src=f1><frame src=f2><frame src=f3></frameset>\n",
                         "text/html");
        else if (target == "/second-missing")
            client.Reply("<frameset><frame src=f1><frame src=gone><frame src=f3></frameset>",
                         "text/html");
        else if (target == "/one")
            client.Reply("<p>Seite</p><iframe src=f1></iframe>", "text/html");
        else if (target.rfind("/f", 0) == 0)
            client.Reply("Rahmen " + target.substr(2) + "\nzweite Zeile");
        else if (target == "/silent")
            client.HoldUntilClosed(10000);
        else
            client.Reply("", "text/plain", 404);
    }

    std::vector<std::string> Captured(bool expected = true) {
        TStringList lines;
        lines.Add("vorher");
        EXPECT_EQ(form->CaptureDocumentText(form->CppWebBrowser1, &lines), expected);
        std::vector<std::string> items;
        for (int i = 0; i < lines.Count(); ++i)
            items.push_back(lines[i]);
        return items;
    }

    static std::size_t FilesInCaptureFolder() {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(CaptureFolder()))
            ++count;
        return count;
    }
};

using Items = std::vector<std::string>;

TEST_F(Capture, APlainPageGivesItsLines) {
    Load("/plain");
    EXPECT_EQ(Captured(), (Items{"STATUS: OK", "LAT: 1", "LONG: 2"}));
    EXPECT_EQ(FilesInCaptureFolder(), 0u);
}

TEST_F(Capture, AFramesetGivesThePageThenEachFrameUnderItsSeparator) {
    Load("/three");
    EXPECT_EQ(Captured(), (Items{"<frameset><frame src=f1><frame src=f2><frame src=f3></frameset>",
                                 "\n- - - Frame 1 - - -", "Rahmen 1\r\nzweite Zeile\r\n",
                                 "\n- - - Frame 2 - - -", "Rahmen 2\r\nzweite Zeile\r\n",
                                 "\n- - - Frame 3 - - -", "Rahmen 3\r\nzweite Zeile\r\n"}));
    EXPECT_EQ(FilesInCaptureFolder(), 0u);
}

TEST_F(Capture, AFrameThatCannotBeSavedIsLeftOutAndTheOthersKeepTheirNumbers) {
    Load("/second-missing");
    const Items items = Captured();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1], "\n- - - Frame 1 - - -");
    EXPECT_EQ(items[3], "\n- - - Frame 3 - - -");
    EXPECT_EQ(items[4], "Rahmen 3\r\nzweite Zeile\r\n");
    EXPECT_EQ(FilesInCaptureFolder(), 0u);
}

TEST_F(Capture, ASingleFrameIsNeitherSavedNorRead) {
    Load("/one");
    EXPECT_EQ(Captured(), (Items{"<p>Seite</p><iframe src=f1></iframe>"}));
}

TEST_F(Capture, GuardsClearTheListAndWriteNothing) {
    TStringList* none = nullptr;
    // No document yet.
    EXPECT_EQ(Captured(false), Items{});
    // A page that is still loading.
    Load("/plain");
    form->CppWebBrowser1->Navigate(server->Url("/silent"));
    EXPECT_EQ(Captured(false), Items{});
    EXPECT_FALSE(form->CaptureDocumentText(form->CppWebBrowser1, none));
    form->CppWebBrowser1->Stop();
    // The blank page.
    form->CppWebBrowser1->Navigate("about:blank");
    ASSERT_TRUE(PumpUntil([this] { return !form->CppWebBrowser1->Busy(); }));
    ASSERT_EQ(form->CppWebBrowser1->LocationURL(), "about:blank");
    EXPECT_EQ(Captured(false), Items{});
    EXPECT_EQ(FilesInCaptureFolder(), 0u);
}

TEST_F(Capture, TheFolderIsPrivateAndAPageThatCannotBeSavedIsNotRead) {
    struct stat info {};
    ASSERT_EQ(stat(CaptureFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());

    // Where the page cannot be saved, nothing is read and the list keeps what it held.
    Load("/plain");
    std::filesystem::create_directories(CaptureFolder() + "0.txt/blocked");
    EXPECT_EQ(Captured(), Items{"vorher"});
    std::filesystem::remove_all(CaptureFolder() + "0.txt");
}

} // namespace
