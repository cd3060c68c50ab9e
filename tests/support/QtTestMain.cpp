// Test entry point of the class library's widget suites.
#include "QtTestRun.h"

int main(int argc, char** argv) {
    return RunQtTests(argc, argv);
}
