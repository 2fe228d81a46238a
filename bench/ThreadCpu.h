#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/types.h>

// The CPU time threads of this process have used, in seconds, from the scheduler's own
// account of each (nanoseconds, not the clock ticks of /proc/…/stat).

inline double threadCpuSeconds(const std::string& task) {
    std::ifstream schedstat("/proc/self/task/" + task + "/schedstat");
    double running = 0;
    schedstat >> running;
    return running / 1e9;
}

inline double threadCpuSeconds(pid_t thread) {
    return threadCpuSeconds(std::to_string(thread));
}

// Summed over the threads of that name.
inline double namedThreadsCpuSeconds(const std::string& name) {
    double seconds = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string own;
        std::getline(comm, own);
        if (own == name)
            seconds += threadCpuSeconds(entry.path().filename().string());
    }
    return seconds;
}
