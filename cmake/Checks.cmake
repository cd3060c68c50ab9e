# Builds for the checks of .ci/run: sanitizers over the whole project, libFuzzer targets, and
# the list of test suites that use threads (for ThreadSanitizer).
#
#   -DTRACEMAP_SANITIZERS=address,undefined   every file compiled and linked with these
#   -DTRACEMAP_FUZZERS=ON                     (clang) coverage for libFuzzer everywhere, and
#                                             a libFuzzer executable for each fuzz target
#
# Each build writes two lists into its folder, read by .ci/run:
#   fuzz-targets.txt    "EXECUTABLE CORPUS-FOLDER" per line (only with TRACEMAP_FUZZERS)
#   thread-suites.txt   one test executable per line

set(TRACEMAP_SANITIZERS "" CACHE STRING "Sanitizers for every file, e.g. address,undefined")
option(TRACEMAP_FUZZERS "Build libFuzzer executables of the fuzz targets (clang)" OFF)

if(TRACEMAP_SANITIZERS)
    # Listing the tests of a sanitized executable takes longer than the 5 s CMake allows.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_TIMEOUT 60)
    # Any finding ends the program: a check that only prints would pass CI.
    add_compile_options(-fsanitize=${TRACEMAP_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TRACEMAP_SANITIZERS})
endif()

if(TRACEMAP_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TRACEMAP_FUZZERS needs clang (libFuzzer)")
    endif()
    if(NOT TRACEMAP_SANITIZERS MATCHES "address")
        message(FATAL_ERROR "TRACEMAP_FUZZERS goes with TRACEMAP_SANITIZERS=address,...")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set_property(GLOBAL PROPERTY TRACEMAP_FUZZ_TARGETS "")
set_property(GLOBAL PROPERTY TRACEMAP_THREAD_SUITES "")

# tracemap_add_fuzzer(NAME SOURCES files... LIBRARIES libs... CORPUS folder)
# SOURCES define LLVMFuzzerTestOneInput (tests/support/FuzzCheck.h has their check). With any
# compiler NAME_replay runs the target over its corpus as a test; with TRACEMAP_FUZZERS, NAME
# is the libFuzzer executable.
function(tracemap_add_fuzzer name)
    cmake_parse_arguments(FUZZ "" "CORPUS" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name}_replay ${FUZZ_SOURCES}
                   ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplay.cpp)
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${name}_replay PRIVATE ${FUZZ_LIBRARIES})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${FUZZ_CORPUS})
    if(TRACEMAP_FUZZERS)
        add_executable(${name} ${FUZZ_SOURCES})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
        target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY TRACEMAP_FUZZ_TARGETS
                     "$<TARGET_FILE:${name}> ${FUZZ_CORPUS}")
    endif()
endfunction()

# tracemap_thread_suites(targets...): test executables whose code runs threads of its own;
# .ci/run runs them under ThreadSanitizer. A name that is no target stops the configuration:
# a renamed suite would otherwise drop out of the check unnoticed.
function(tracemap_thread_suites)
    foreach(target ${ARGN})
        if(NOT TARGET ${target})
            message(FATAL_ERROR "tracemap_thread_suites: no target named ${target}")
        endif()
        set_property(GLOBAL APPEND PROPERTY TRACEMAP_THREAD_SUITES ${target})
    endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt.
function(tracemap_write_check_lists)
    get_property(fuzzers GLOBAL PROPERTY TRACEMAP_FUZZ_TARGETS)
    list(JOIN fuzzers "\n" fuzzLines)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${fuzzLines}\n")
    get_property(suites GLOBAL PROPERTY TRACEMAP_THREAD_SUITES)
    list(JOIN suites "\n" suiteLines)
    file(WRITE ${CMAKE_BINARY_DIR}/thread-suites.txt "${suiteLines}\n")
endfunction()
