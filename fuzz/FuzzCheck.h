// A property of a fuzz target that must hold for every input. A failure
// aborts, which libFuzzer reports as a crash with the input that caused it,
// and which fails the regression test that replays saved inputs.
#pragma once

#include <cstdio>
#include <cstdlib>

#define K730_FUZZ_CHECK(cond, ...)                                                                 \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz check failed: %s: ", #cond);                                \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fputc('\n', stderr);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
