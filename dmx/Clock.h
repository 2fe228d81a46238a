#pragma once

#include <ctime>

// Seconds of the raw monotonic clock: neither wall-clock changes nor NTP slewing
// move a scene's deadline.
inline double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
