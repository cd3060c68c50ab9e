// Test entry point of the service's suite. The service under test looks up no reverse names
// unless a test gives it a resolver of its own, so that no DNS query leaves the machine,
// however the suite is run (ctest, or the binary by itself); netgeod started by the tests
// inherits the setting.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("TRACEMAP_HOSTNAMES", "off", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
