// Measures the lamp output on the test lamp: the frame rate, each frame interval's
// error against 1/30 s, the time from a pad command to its frame on the wire, and
// the CPU the output costs.
#include "Controller.h"
#include "Statistics.h"
#include "TestLamp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPeriodMs = 1000.0 / 30.0;

double processCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

struct Results {
    double rateHz;
    double errorP50, errorP99, errorMax;
    double commandP50, commandP99;
    double cpuPercent;
    double rssMb;
    size_t frames, commands, rejected;
};

// Ticks only: every frame interval is one output period.
void measureTicks(TestLamp& lamp, double seconds, Results& r) {
    const size_t firstFrame = lamp.frameCount();
    const double cpuBefore = processCpuSeconds() - lamp.readerCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = processCpuSeconds() - lamp.readerCpuSeconds() - cpuBefore;

    const auto frames = lamp.frames();
    std::vector<double> errors;
    for (size_t i = firstFrame + 1; i < frames.size(); ++i)
        errors.push_back(std::abs(milliseconds(frames[i].arrived - frames[i - 1].arrived) - kPeriodMs));
    const double span = milliseconds(frames.back().arrived - frames[firstFrame].arrived) / 1000.0;
    r.frames = frames.size() - firstFrame;
    r.rateHz = static_cast<double>(r.frames - 1) / span;
    r.errorP50 = percentile(errors, 0.5);
    r.errorP99 = percentile(errors, 0.99);
    r.errorMax = percentile(errors, 1.0);
    r.cpuPercent = 100.0 * cpu / seconds;
}

// Pad 1 (blue on channel 10) and pad 9 (all off) in turn; each command's frame is
// the first one after the call that shows its channel 10.
void measureCommands(TestLamp& lamp, Controller& controller, int count, Results& r) {
    struct Command {
        Clock::time_point at;
        uint8_t blue;
    };
    std::vector<Command> commands;
    auto next = Clock::now();
    for (int i = 0; i < count; ++i) {
        next += std::chrono::milliseconds(47);  // off the 33 ms grid, so calls meet every phase of a tick
        std::this_thread::sleep_until(next);
        const bool on = i % 2 == 0;
        commands.push_back({Clock::now(), static_cast<uint8_t>(on ? 255 : 0)});
        controller.playPad(on ? 1 : 9);
    }
    lamp.waitForFrame(lamp.frameCount() + 2);
    const auto frames = lamp.frames();
    std::vector<double> latencies;
    size_t f = 0;
    for (const Command& c : commands) {
        while (f < frames.size() && (frames[f].arrived < c.at || frames[f].channel(10) != c.blue))
            ++f;
        if (f < frames.size())
            latencies.push_back(milliseconds(frames[f].arrived - c.at));
    }
    r.commands = latencies.size();
    r.commandP50 = percentile(latencies, 0.5);
    r.commandP99 = percentile(latencies, 0.99);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "Aufruf: frame-timing [--seconds N] [--json]\n");
            return 2;
        }
    }

    TestLamp lamp;
    Controller controller(dmxProOutput);
    controller.connect(lamp.path());
    if (!controller.connected()) {
        std::fprintf(stderr, "%s\n", controller.status().c_str());
        return 1;
    }
    Results r{};
    measureTicks(lamp, seconds, r);
    measureCommands(lamp, controller, 200, r);
    controller.disconnect();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    r.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.rejected = lamp.rejected();

    if (json) {
        std::printf("{\"rate_hz\":%.4f,\"interval_error_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
                    "\"command_to_wire_ms\":{\"p50\":%.4f,\"p99\":%.4f},\"cpu_percent\":%.3f,\"rss_mb\":%.2f}\n",
                    r.rateHz, r.errorP50, r.errorP99, r.errorMax, r.commandP50, r.commandP99, r.cpuPercent,
                    r.rssMb);
        return 0;
    }
    std::printf("frame timing over %.1f s on the test lamp (%zu frames, %zu commands, %zu rejected)\n", seconds,
                r.frames, r.commands, r.rejected);
    std::printf("  %-32s %10.4f\n", "rate (Hz)", r.rateHz);
    std::printf("  %-32s %10.4f\n", "interval error p50 (ms)", r.errorP50);
    std::printf("  %-32s %10.4f\n", "interval error p99 (ms)", r.errorP99);
    std::printf("  %-32s %10.4f\n", "interval error max (ms)", r.errorMax);
    std::printf("  %-32s %10.4f\n", "command to wire p50 (ms)", r.commandP50);
    std::printf("  %-32s %10.4f\n", "command to wire p99 (ms)", r.commandP99);
    std::printf("  %-32s %10.3f\n", "CPU (% of one core)", r.cpuPercent);
    std::printf("  %-32s %10.2f\n", "peak RSS (MB)", r.rssMb);
    return 0;
}
