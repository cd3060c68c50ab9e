// One program that captures pages again and again, for the test of two such programs at
// once:
//
//   capture_helper URL COUNT    loads URL?1 .. URL?COUNT through the window's browser and
//                               captures each; prints FOLDER <capture folder>,
//                               CAPTURES <count> and MISMATCHES <captures that did not
//                               hold the page's own text>
//
// The server answers each request with its target, so every page differs.
#include "PumpUntil.h"

#include "app/Tracemap.h"
#include "geo/CaptureFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: capture_helper URL COUNT\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication application(argc, argv);
    application.Initialize();
    Application->CreateForm(Tracemap);
    const std::string url = argv[1];
    const int count = std::atoi(argv[2]);
    std::printf("FOLDER %s\n", CaptureFolder().c_str());

    int captures = 0;
    int mismatches = 0;
    for (int k = 1; k <= count; ++k) {
        const std::string page = url + "?" + std::to_string(k);
        Tracemap->CppWebBrowser1->Navigate(page);
        if (!PumpUntil([] { return !Tracemap->CppWebBrowser1->Busy(); }))
            break;
        TStringList lines;
        if (!Tracemap->CaptureDocumentText(Tracemap->CppWebBrowser1, &lines))
            break;
        ++captures;
        const std::string expected = page.substr(page.find('/', 7)) + "\r\n";
        mismatches += lines.Text() != expected;
    }
    std::printf("CAPTURES %d\nMISMATCHES %d\n", captures, mismatches);
    delete Tracemap;
    return 0;
}
