// Measures the lamp output on the test lamp: the frame rate, each frame interval's
// error against 1/30 s, the time from a pad command to its frame on the wire, and
// the CPU the output costs. --stress N loads the machine with N busy processes at
// normal priority for the run; --realtime first asks for real-time scheduling of the
// output thread the way the program does. The lamp's reader thread, the instrument,
// is asked for it in every run, so that a loaded machine delays the measuring less
// than what is measured.
#include "dmx/Controller.h"
#include "system/RealtimeRequest.h"

#include "bench/Statistics.h"
#include "testing/TestLamp.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPeriodMs = 1000.0 / 30.0;
// One interval needs two frames, and three periods are sure to bring them.
constexpr double kShortestSeconds = 3 * kPeriodMs / 1000.0;
constexpr long kMostBusyProcesses = 1024;

const char* const kUsage = "Aufruf: frame-timing [--seconds N] [--stress N] [--realtime] [--json]\n";

struct Options {
    double seconds = 10;
    long stress = 0;
    bool realtime = false;
    bool json = false;
};

std::optional<double> number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Exit status 2 and the reason on stderr for anything it cannot measure with.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--json") == 0) {
            options.json = true;
        } else if (std::strcmp(argv[i], "--realtime") == 0) {
            options.realtime = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            const auto seconds = number(argv[++i]);
            if (!seconds) {
                std::fprintf(stderr, "frame-timing: --seconds braucht eine Zahl von Sekunden, nicht %s\n",
                             argv[i]);
                return std::nullopt;
            }
            if (*seconds < kShortestSeconds) {
                std::fprintf(stderr,
                             "frame-timing: %s s sind zu kurz zum Messen; mindestens %.3f s, damit sicher "
                             "zwei Frames ankommen\n",
                             argv[i], kShortestSeconds);
                return std::nullopt;
            }
            options.seconds = *seconds;
        } else if (std::strcmp(argv[i], "--stress") == 0 && hasValue) {
            const auto count = number(argv[++i]);
            if (!count || *count < 0 || *count > kMostBusyProcesses || *count != std::floor(*count)) {
                std::fprintf(stderr,
                             "frame-timing: --stress braucht eine ganze Zahl von 0 bis %ld, nicht %s\n",
                             kMostBusyProcesses, argv[i]);
                return std::nullopt;
            }
            options.stress = static_cast<long>(*count);
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return std::nullopt;
        }
    }
    return options;
}

// Busy processes at normal priority for as long as it lives. Made before the
// benchmark starts any thread, so the children fork from a single-threaded process.
class BusyProcesses {
public:
    explicit BusyProcesses(long count) {
        const pid_t parent = getpid();
        for (long i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0)
                spin(parent);
            if (child > 0)
                _children.push_back(child);
        }
    }
    ~BusyProcesses() {
        for (const pid_t child : _children)
            kill(child, SIGKILL);
        for (const pid_t child : _children)
            waitpid(child, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    [[noreturn]] static void spin(pid_t parent) {
        // They go with the benchmark, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
        // Normal priority even when the benchmark itself was started under chrt.
        const sched_param normal{};
        sched_setscheduler(0, SCHED_OTHER, &normal);
        setpriority(PRIO_PROCESS, 0, 0);
        volatile unsigned long turns = 0;
        for (;;)
            turns = turns + 1;
    }

    std::vector<pid_t> _children;
};

// The thread's real-time priority, 0 when it runs at normal priority.
int realtimePriority(pid_t thread) {
    sched_param parameters{};
    if (sched_getparam(thread, &parameters) != 0)
        return 0;
    return parameters.sched_priority;
}

// Asks as the program asks and waits a little for RealtimeKit's answer; the
// priority the thread got.
int askForRealtime(pid_t thread) {
    const RealtimeRequest request(QDBusConnection::systemBus(), thread);
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (realtimePriority(thread) == 0 && Clock::now() < giveUp) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return realtimePriority(thread);
}

// When the controller handed each frame to the adapter: the program's own timing,
// without what the pseudo-terminal to the test lamp adds under load.
class WriteStamps {
public:
    explicit WriteStamps(size_t expected) { _stamps.reserve(expected); }

    DMXProOutput adapter() {
        DMXProOutput stamping = dmxProOutput;
        stamping.sendSlots = [this](int32_t port, const uint8_t* slots) {
            {
                const std::lock_guard lock(_mutex);
                _stamps.push_back(Clock::now());
            }
            return sendSlots(port, slots);
        };
        return stamping;
    }
    size_t count() const {
        const std::lock_guard lock(_mutex);
        return _stamps.size();
    }
    std::vector<Clock::time_point> since(size_t first) const {
        const std::lock_guard lock(_mutex);
        return {_stamps.begin() + static_cast<std::ptrdiff_t>(std::min(first, _stamps.size())),
                _stamps.end()};
    }

private:
    mutable std::mutex _mutex;
    std::vector<Clock::time_point> _stamps;
};

// How far each interval between consecutive times is from one output period.
std::vector<double> intervalErrors(const std::vector<Clock::time_point>& times) {
    std::vector<double> errors;
    for (size_t i = 1; i < times.size(); ++i)
        errors.push_back(std::abs(milliseconds(times[i] - times[i - 1]) - kPeriodMs));
    return errors;
}

double processCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

struct Results {
    int priority, readerPriority;
    double rateHz;
    double errorP50, errorP99, errorMax;
    double writeErrorP99, writeErrorMax;
    double commandP50, commandP99;
    double cpuPercent;
    double rssMb;
    size_t frames, commands, rejected;
};

// Ticks only: every frame interval is one output period. False when fewer than two
// frames came.
bool measureTicks(TestLamp& lamp, const WriteStamps& writes, double seconds, Results& r) {
    const size_t firstFrame = lamp.frameCount();
    const size_t firstWrite = writes.count();
    const double cpuBefore = processCpuSeconds() - lamp.readerCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = processCpuSeconds() - lamp.readerCpuSeconds() - cpuBefore;

    const auto frames = lamp.frames();
    if (frames.size() < firstFrame + 2)
        return false;
    std::vector<Clock::time_point> arrivals;
    for (size_t i = firstFrame; i < frames.size(); ++i)
        arrivals.push_back(frames[i].arrived);
    const std::vector<double> errors = intervalErrors(arrivals);
    const std::vector<double> writeErrors = intervalErrors(writes.since(firstWrite));
    const double span = milliseconds(frames.back().arrived - frames[firstFrame].arrived) / 1000.0;
    r.frames = frames.size() - firstFrame;
    r.rateHz = static_cast<double>(r.frames - 1) / span;
    r.errorP50 = percentile(errors, 0.5);
    r.errorP99 = percentile(errors, 0.99);
    r.errorMax = percentile(errors, 1.0);
    r.writeErrorP99 = percentile(writeErrors, 0.99);
    r.writeErrorMax = percentile(writeErrors, 1.0);
    r.cpuPercent = 100.0 * cpu / seconds;
    return true;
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
    const std::optional<Options> options = parse(argc, argv);
    if (!options)
        return 2;
    const double seconds = options->seconds;
    const bool json = options->json;

    const BusyProcesses stress(options->stress);
    const QCoreApplication application(argc, argv);
    TestLamp lamp;
    WriteStamps writes(static_cast<size_t>(seconds * 30) + 1000);
    Controller controller(writes.adapter());
    Results r{};
    r.readerPriority = askForRealtime(lamp.readerThreadId());
    r.priority = options->realtime ? askForRealtime(controller.outputThreadId()) : 0;
    controller.connect(lamp.path());
    if (!controller.connected()) {
        std::fprintf(stderr, "%s\n", controller.status().c_str());
        return 1;
    }
    // The scheduler spreads freshly started busy processes over the cores for a few
    // hundred milliseconds; what is measured is a machine that stays busy.
    if (options->stress > 0)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!measureTicks(lamp, writes, seconds, r)) {
        std::fprintf(stderr, "frame-timing: in %.3f s kamen weniger als zwei Frames an\n", seconds);
        return 1;
    }
    measureCommands(lamp, controller, 200, r);
    controller.disconnect();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    r.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.rejected = lamp.rejected();

    if (json) {
        std::printf(
            "{\"stress\":%ld,\"realtime_priority\":%d,\"reader_priority\":%d,\"rate_hz\":%.4f,"
            "\"interval_error_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
            "\"write_interval_error_ms\":{\"p99\":%.4f,\"max\":%.4f},"
            "\"command_to_wire_ms\":{\"p50\":%.4f,\"p99\":%.4f},\"cpu_percent\":%.3f,\"rss_mb\":%.2f}\n",
            options->stress, r.priority, r.readerPriority, r.rateHz, r.errorP50, r.errorP99, r.errorMax,
            r.writeErrorP99, r.writeErrorMax, r.commandP50, r.commandP99, r.cpuPercent, r.rssMb);
        return 0;
    }
    std::printf("frame timing over %.1f s on the test lamp (%zu frames, %zu commands, %zu rejected)\n",
                seconds, r.frames, r.commands, r.rejected);
    std::printf("  %-32s %10ld\n", "busy processes", options->stress);
    std::printf("  %-32s %10d\n", "output thread SCHED_RR priority", r.priority);
    std::printf("  %-32s %10d\n", "lamp reader SCHED_RR priority", r.readerPriority);
    std::printf("  %-32s %10.4f\n", "rate (Hz)", r.rateHz);
    std::printf("  %-32s %10.4f\n", "interval error p50 (ms)", r.errorP50);
    std::printf("  %-32s %10.4f\n", "interval error p99 (ms)", r.errorP99);
    std::printf("  %-32s %10.4f\n", "interval error max (ms)", r.errorMax);
    std::printf("  %-32s %10.4f\n", "  at the write, p99 (ms)", r.writeErrorP99);
    std::printf("  %-32s %10.4f\n", "  at the write, max (ms)", r.writeErrorMax);
    std::printf("  %-32s %10.4f\n", "command to wire p50 (ms)", r.commandP50);
    std::printf("  %-32s %10.4f\n", "command to wire p99 (ms)", r.commandP99);
    std::printf("  %-32s %10.3f\n", "CPU (% of one core)", r.cpuPercent);
    std::printf("  %-32s %10.2f\n", "peak RSS (MB)", r.rssMb);
    return 0;
}
