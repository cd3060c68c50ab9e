#pragma once

#include <cstdio>
#include <cstdlib>

// A fuzz property that must hold for every input: on failure, say which and abort, so that
// both libFuzzer and the replay driver report the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
