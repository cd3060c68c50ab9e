# Time limits of the tests. A test that hangs fails after its limit, named, instead of
# holding ctest (and CI) without end. Every test has one: its own, given with one of the
# variables below, or the default, which ctest reads from DartConfiguration.tcl in the
# build folder (the file that include(CTest) would write, here with nothing but the limit).
#
#   TRACEMAP_TEST_TIMEOUT          every test that names no limit of its own
#   TRACEMAP_DISPLAY_TEST_TIMEOUT  the tests under a virtual X server or Wayland
#   TRACEMAP_LONG_TEST_TIMEOUT     network namespaces, replicas behind a proxy
#   TRACEMAP_INSTALL_TEST_TIMEOUT  installation and packaging (the package compresses 60 MB:
#                                  450 s seen on two busy cores)
#
# Sanitized builds run several times slower; their limits are three times as long.

if(TRACEMAP_SANITIZERS)
    set(tracemap_timeout_scale 3)
else()
    set(tracemap_timeout_scale 1)
endif()
math(EXPR TRACEMAP_TEST_TIMEOUT "180 * ${tracemap_timeout_scale}")
math(EXPR TRACEMAP_DISPLAY_TEST_TIMEOUT "120 * ${tracemap_timeout_scale}")
math(EXPR TRACEMAP_LONG_TEST_TIMEOUT "600 * ${tracemap_timeout_scale}")
math(EXPR TRACEMAP_INSTALL_TEST_TIMEOUT "1200 * ${tracemap_timeout_scale}")

if(BUILD_TESTING)
    file(WRITE "${CMAKE_BINARY_DIR}/DartConfiguration.tcl"
         "# Written by cmake/TestLimits.cmake: ctest's limit for a test without one of its own.\n"
         "TimeOut: ${TRACEMAP_TEST_TIMEOUT}\n")
endif()
