// Test entry point of the program's widget suites: the application object gets the
// program's title and language, as the program gives them.
#include "QtTestRun.h"

#include "app/Settings.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
    return RunQtTests(argc, argv, [](TApplication& application) {
        application.SetTitle(ProgramTitle);
        application.InstallTranslation(InterfaceCatalog, InterfaceLanguage);
    });
}
