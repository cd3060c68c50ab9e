#include "QtTestRun.h"

#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>

int RunQtTests(int argc, char** argv, void (*prepare)(TApplication&)) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program's own responder looks up no reverse names in these suites: no DNS query
    // leaves the machine.
    setenv("TRACEMAP_HOSTNAMES", "off", 1);
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    if (prepare != nullptr)
        prepare(application);
    return RUN_ALL_TESTS();
}
