// Capture of the text of the page that the browser shows: each document saves itself into
// a file of the program's private capture folder, which is read back and deleted.
#include "app/Tracemap.h"

#include "geo/CaptureFolder.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

bool FileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

void DeleteFile(const std::string& name) {
    std::remove(name.c_str());
}

std::string CaptureFile(const std::string& folder, int number) {
    return folder + std::to_string(number) + ".txt";
}

// Saves the document under the name; a file of that name left from an earlier capture
// goes first, so that a failed save never passes an old page off as this one.
void SaveDocument(const THTMLDocument& document, const std::string& name) {
    DeleteFile(name);
    document.Save(name);
}

} // namespace

bool TTracemap::CaptureDocumentText(TCppWebBrowser* browser, TStrings* lines) {
    const auto failed = [lines] {
        if (lines)
            lines->Clear();
        return false;
    };
    if (browser->Busy())
        return failed();
    if (!lines)
        return false;
    THTMLDocument* document = browser->Document();
    if (document == nullptr)
        return failed();
    if (browser->LocationURL() == "about:blank")
        return failed();

    // Without the private folder nothing can be saved; the capture still counts as run.
    const std::string& folder = CaptureFolder();
    int frameCount = 0;
    if (!folder.empty()) {
        SaveDocument(*document, CaptureFile(folder, 0));
        frameCount = document->FrameCount();
        if (frameCount < 2)
            frameCount = 0;
        for (int i = 0; i < frameCount; ++i)
            if (const THTMLDocument* frame = document->Frame(i))
                SaveDocument(*frame, CaptureFile(folder, i + 1));
    }

    if (const std::string page = CaptureFile(folder, 0); !folder.empty() && FileExists(page)) {
        lines->LoadFromFile(page);
        DeleteFile(page);
    }
    const auto scratch = std::make_unique<TStringList>();
    for (int n = 1; n <= frameCount; ++n) {
        const std::string name = CaptureFile(folder, n);
        if (!FileExists(name))
            continue;
        scratch->LoadFromFile(name);
        lines->Add("\n- - - Frame " + std::to_string(n) + " - - -");
        lines->Add(scratch->Text());
        DeleteFile(name);
    }
    return true;
}
