// Test entry point for suites that need the widget toolkit: runs on the offscreen platform
// inside one application object with the program's title and language, as the program does.
#include "app/Settings.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle(ProgramTitle);
    application.InstallTranslation(InterfaceCatalog, InterfaceLanguage);
    return RUN_ALL_TESTS();
}
