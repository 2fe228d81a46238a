#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a crash to libFuzzer and a failing test to the corpus replay.
inline void require(bool holds, const char* what) {
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
