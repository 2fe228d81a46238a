// Measures the lamp output on the test lamp while a thread of normal priority makes
// the program's synchronous calls all the time, at its real rate: the tick rate, each
// tick's interval error and lateness against its due time, the time from a pad command
// to its frame on the wire, and the CPU the output thread costs. Each run also records
// the machine's steal time and a control, a real-time sleeper on the output's grid, so
// that a stall that hits the control too shows as the machine's. --stress N loads the
// machine with N busy processes at normal priority for the run; --realtime first asks
// for real-time scheduling of the output thread the way the program does. The lamp's
// reader thread, the instrument, is asked for it in every run, so that a loaded machine
// delays the measuring less than what is measured.
#include "dmx/Controller.h"

#include "bench/Realtime.h"
#include "bench/Statistics.h"
#include "testing/TestLamp.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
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

constexpr int kBlueChannel = 10;  // pad 1 lights it, pad 9 darkens it
// A little over one output period, so the calls meet every phase of a tick within
// about a second; about 29 calls a second, the program's rate.
constexpr auto kCallSpacing = std::chrono::microseconds(34333);
// Every fifth call is the panel's poll, the others are pad commands.
constexpr int kPollEvery = 5;
constexpr double kLateMs = 1.0;         // a tick later than this is a fault
constexpr double kControlLateMs = 0.5;  // a control this late shares the stall

std::chrono::nanoseconds periods(int64_t count) {
    return std::chrono::nanoseconds(33333333) * count;
}

// The grid point of a time: the last k with origin + k periods at or before it.
int64_t gridPoint(Clock::time_point origin, Clock::time_point at) {
    return (at - origin) / periods(1);
}

double lateness(Clock::time_point origin, Clock::time_point at) {
    return milliseconds(at - (origin + periods(gridPoint(origin, at))));
}

// Every frame the controller handed to the adapter, in order: when, what it carried on
// the blue channel, and whether the interface took it. The program's own timing,
// without what the pseudo-terminal to the test lamp adds under load.
class WriteStamps {
public:
    struct Write {
        Clock::time_point at;
        uint8_t blue;
        bool written;
    };

    explicit WriteStamps(size_t expected) { _writes.reserve(expected); }

    DMXProOutput adapter() {
        DMXProOutput stamping = dmxProOutput;
        stamping.sendSlots = [this](int32_t port, const uint8_t* slots) {
            const auto at = Clock::now();
            const int32_t result = sendSlots(port, slots);
            const int error = errno;
            {
                const std::lock_guard lock(_mutex);
                _writes.push_back({at, slots[kBlueChannel - 1], result >= 0});
            }
            errno = error;
            return result;
        };
        return stamping;
    }
    std::vector<Write> all() const {
        const std::lock_guard lock(_mutex);
        return _writes;
    }

private:
    mutable std::mutex _mutex;
    std::vector<Write> _writes;
};

// A real-time sleeper of the benchmark's own on the output's grid, noting how late it
// woke at each grid point: what delays it as well is the machine's doing.
class ControlSleeper {
public:
    explicit ControlSleeper(Clock::time_point origin) : _origin(origin) {
        std::promise<pid_t> started;
        _thread = std::thread([this, &started] {
            started.set_value(gettid());
            run();
        });
        _threadId = started.get_future().get();
    }
    ~ControlSleeper() { stop(); }
    ControlSleeper(const ControlSleeper&) = delete;
    ControlSleeper& operator=(const ControlSleeper&) = delete;

    pid_t threadId() const { return _threadId; }

    // Lateness in milliseconds by grid point; NaN where it did not wake.
    std::vector<double> stop() {
        _stopping = true;
        if (_thread.joinable())
            _thread.join();
        return _lateness;
    }

private:
    void run() {
        prctl(PR_SET_TIMERSLACK, 1UL);
        for (int64_t k = 1; !_stopping;) {
            const auto due = _origin + periods(k);
            const auto sinceEpoch =
                std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
            const timespec wake{static_cast<time_t>(sinceEpoch.count() / 1000000000),
                                static_cast<long>(sinceEpoch.count() % 1000000000)};
            // steady_clock is CLOCK_MONOTONIC, the clock of the output's timer.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
            }
            const auto woke = Clock::now();
            _lateness.resize(static_cast<size_t>(k) + 1, NAN);
            _lateness[static_cast<size_t>(k)] = milliseconds(woke - due);
            k = std::max(k + 1, gridPoint(_origin, woke) + 1);
        }
    }

    Clock::time_point _origin;
    std::atomic<bool> _stopping{false};
    std::vector<double> _lateness;
    std::thread _thread;
    pid_t _threadId = 0;
};

// The program's synchronous calls at its real rate, from a thread of normal priority:
// pad 1 and pad 9 in turn, and every fifth call the panel's snapshot.
class CommandPhase {
public:
    struct Command {
        Clock::time_point at;
        uint8_t blue;
    };

    explicit CommandPhase(Controller& controller) : _controller(controller), _thread([this] { run(); }) {}
    ~CommandPhase() { stop(); }
    CommandPhase(const CommandPhase&) = delete;
    CommandPhase& operator=(const CommandPhase&) = delete;

    // The pad commands made, in order.
    std::vector<Command> stop() {
        _stopping = true;
        if (_thread.joinable())
            _thread.join();
        return _commands;
    }
    size_t calls() const { return _calls; }

private:
    void run() {
        const sched_param normal{};
        sched_setscheduler(0, SCHED_OTHER, &normal);
        bool on = false;
        auto next = Clock::now();
        for (int i = 1; !_stopping; ++i) {
            next += kCallSpacing;
            std::this_thread::sleep_until(next);
            ++_calls;
            if (i % kPollEvery == 0) {
                _controller.snapshot();
                continue;
            }
            on = !on;
            _commands.push_back({Clock::now(), static_cast<uint8_t>(on ? 255 : 0)});
            _controller.playPad(on ? 1 : 9);
        }
    }

    Controller& _controller;
    std::atomic<bool> _stopping{false};
    std::atomic<size_t> _calls{0};
    std::vector<Command> _commands;
    std::thread _thread;
};

// The machine's CPU time so far, summed over all CPUs, in clock ticks.
struct MachineTime {
    uint64_t steal = 0;
    uint64_t total = 0;
};

MachineTime machineTime() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    stat >> cpu;
    MachineTime time;
    // user nice system idle iowait irq softirq steal; guest time is part of user.
    for (int field = 0; field < 8; ++field) {
        uint64_t value = 0;
        stat >> value;
        time.total += value;
        if (field == 7)
            time.steal = value;
    }
    return time;
}

// What the scheduler says of a thread so far: the CPU time it used and the time it
// waited, runnable, for a CPU.
struct ThreadTime {
    double cpuSeconds = 0;
    double waitedSeconds = 0;
};

ThreadTime threadTime(pid_t thread) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    double running = 0, waiting = 0;
    schedstat >> running >> waiting;
    return {running / 1e9, waiting / 1e9};
}

struct Window {
    Clock::time_point start, end;
    bool contains(Clock::time_point at) const { return at >= start && at <= end; }
};

struct Results {
    int priority, readerPriority, controlPriority;
    double rateHz;
    Spread wireError, writeError;  // of the intervals between consecutive ticks
    Spread lateness, control;      // against the grid
    size_t lateTicks, lateWithControl, missedTicks;
    double worstOwnLate;
    Spread toWire, toWrite;  // from a pad command
    double stealMs, stealPercent;
    double outputWaitedMs, controlWaitedMs;
    double cpuPercent;
    double rssMb;
    size_t ticks, commands, calls, rejected;
};

// Splits the writes into the pad commands' frames and the ticks, and measures both:
// a command's frame is the first write after the call with its value on the blue
// channel (a tick before it still carries the old one); every other write after the
// connection's first frame is a tick, due on the grid from that frame on. Says what
// it could not measure.
std::optional<std::string> analyse(const std::vector<WriteStamps::Write>& writes,
                                   const std::vector<TestLamp::Frame>& frames,
                                   const std::vector<CommandPhase::Command>& commands,
                                   const std::vector<double>& control, const Window& window, Results& r) {
    const Clock::time_point origin = writes.front().at;
    // Where each write arrived: the lamp takes what the interface took, in order.
    std::vector<std::optional<Clock::time_point>> arrival(writes.size());
    size_t onWire = 0;
    for (size_t w = 0; w < writes.size(); ++w) {
        if (!writes[w].written)
            continue;
        if (onWire >= frames.size() || frames[onWire].channel(kBlueChannel) != writes[w].blue)
            return "was an der Testlampe ankam, passt nicht zu den geschriebenen Frames";
        arrival[w] = frames[onWire++].arrived;
    }

    std::vector<bool> isCommand(writes.size(), false);
    std::vector<double> latencies, toWrite;
    size_t w = 1;
    for (const auto& c : commands) {
        while (w < writes.size() && (writes[w].at < c.at || writes[w].blue != c.blue))
            ++w;
        if (w == writes.size())
            break;
        isCommand[w] = true;
        if (!window.contains(c.at))
            continue;
        toWrite.push_back(milliseconds(writes[w].at - c.at));
        for (size_t shown = w; shown < writes.size(); ++shown) {
            if (arrival[shown] && writes[shown].blue == c.blue) {
                latencies.push_back(milliseconds(*arrival[shown] - c.at));
                break;
            }
        }
    }

    std::vector<double> late, wireErrors, writeErrors, controlLate;
    std::optional<size_t> previous, first, last;
    size_t arrivedTicks = 0;
    r.lateTicks = r.lateWithControl = r.missedTicks = 0;
    r.worstOwnLate = 0;
    for (size_t t = 1; t < writes.size(); ++t) {
        if (isCommand[t] || !window.contains(writes[t].at))
            continue;
        const int64_t k = gridPoint(origin, writes[t].at);
        const double l = lateness(origin, writes[t].at);
        late.push_back(l);
        const double controlL =
            static_cast<size_t>(k) < control.size() ? control[static_cast<size_t>(k)] : NAN;
        if (l > kLateMs) {
            ++r.lateTicks;
            if (controlL > kControlLateMs)
                ++r.lateWithControl;
            else
                r.worstOwnLate = std::max(r.worstOwnLate, l);
        }
        if (previous) {
            const int64_t step = k - gridPoint(origin, writes[*previous].at);
            r.missedTicks += static_cast<size_t>(std::max<int64_t>(step - 1, 0));
            if (step == 1) {
                writeErrors.push_back(
                    std::abs(milliseconds(writes[t].at - writes[*previous].at) - kPeriodMs));
                if (arrival[t] && arrival[*previous])
                    wireErrors.push_back(
                        std::abs(milliseconds(*arrival[t] - *arrival[*previous]) - kPeriodMs));
            }
        }
        previous = t;
        if (arrival[t]) {
            first = first.value_or(t);
            last = t;
            ++arrivedTicks;
        }
    }
    for (int64_t k = gridPoint(origin, window.start) + 1; k <= gridPoint(origin, window.end); ++k) {
        if (static_cast<size_t>(k) < control.size() && !std::isnan(control[static_cast<size_t>(k)]))
            controlLate.push_back(control[static_cast<size_t>(k)]);
    }
    if (!first || *first == *last)
        return "im Messfenster kamen weniger als zwei Ticks an";

    r.ticks = late.size();
    r.rateHz =
        static_cast<double>(arrivedTicks - 1) / (milliseconds(*arrival[*last] - *arrival[*first]) / 1000.0);
    r.wireError = spread(wireErrors);
    r.writeError = spread(writeErrors);
    r.lateness = spread(late);
    r.control = spread(controlLate);
    r.commands = latencies.size();
    r.toWire = spread(latencies);
    r.toWrite = spread(toWrite);
    return std::nullopt;
}

// Rows of the table for one spread of milliseconds; the median only where it says
// something of its own.
void printSpread(const std::string& what, const Spread& values, bool median) {
    const std::pair<const char*, double> rows[] = {
        {"p50", values.p50}, {"p99", values.p99}, {"max", values.max}};
    for (const auto& [name, value] : rows) {
        if (median || std::strcmp(name, "p50") != 0)
            std::printf("  %-36s %10.4f\n", (what + " " + name + " (ms)").c_str(), value);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options)
        return 2;
    const double seconds = options->seconds;

    const BusyProcesses stress(options->stress);
    const QCoreApplication application(argc, argv);
    TestLamp lamp;
    WriteStamps writes(static_cast<size_t>((seconds + 10) * 60));
    Controller controller(writes.adapter());
    Results r{};
    r.readerPriority = askForRealtime(lamp.readerThreadId());
    r.priority = options->realtime ? askForRealtime(controller.outputThreadId()) : 0;
    controller.connect(lamp.path());
    if (!controller.connected()) {
        std::fprintf(stderr, "%s\n", controller.status().c_str());
        return 1;
    }
    ControlSleeper control(writes.all().front().at);
    r.controlPriority = askForRealtime(control.threadId());
    CommandPhase calls(controller);
    // The scheduler spreads freshly started busy processes over the cores for a few
    // hundred milliseconds; what is measured is a machine that stays busy.
    if (options->stress > 0)
        std::this_thread::sleep_for(std::chrono::seconds(1));

    const MachineTime machineBefore = machineTime();
    const ThreadTime outputBefore = threadTime(controller.outputThreadId());
    const ThreadTime controlBefore = threadTime(control.threadId());
    Window window{Clock::now(), {}};
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    window.end = Clock::now();
    const ThreadTime outputAfter = threadTime(controller.outputThreadId());
    const ThreadTime controlAfter = threadTime(control.threadId());
    const MachineTime machineAfter = machineTime();
    // Past the window by a call, so the window's last command has its frame.
    std::this_thread::sleep_for(kCallSpacing);

    const std::vector<CommandPhase::Command> commands = calls.stop();
    r.calls = calls.calls();
    const std::vector<double> controlLateness = control.stop();
    const std::vector<WriteStamps::Write> written = writes.all();
    const auto onWire = static_cast<size_t>(
        std::count_if(written.begin(), written.end(), [](const auto& w) { return w.written; }));
    lamp.waitForFrame(onWire - 1);
    const std::vector<TestLamp::Frame> frames = lamp.frames();
    controller.disconnect();
    if (const auto failure = analyse(written, frames, commands, controlLateness, window, r)) {
        std::fprintf(stderr, "frame-timing: %s\n", failure->c_str());
        return 1;
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    r.stealMs = static_cast<double>(machineAfter.steal - machineBefore.steal) * 1000.0 / tick;
    r.stealPercent = 100.0 * static_cast<double>(machineAfter.steal - machineBefore.steal) /
                     static_cast<double>(std::max<uint64_t>(machineAfter.total - machineBefore.total, 1));
    r.cpuPercent = 100.0 * (outputAfter.cpuSeconds - outputBefore.cpuSeconds) / seconds;
    r.outputWaitedMs = 1000.0 * (outputAfter.waitedSeconds - outputBefore.waitedSeconds);
    r.controlWaitedMs = 1000.0 * (controlAfter.waitedSeconds - controlBefore.waitedSeconds);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    r.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.rejected = lamp.rejected();

    if (options->json) {
        std::printf(
            "{\"stress\":%ld,\"realtime_priority\":%d,\"reader_priority\":%d,\"control_priority\":%d,"
            "\"rate_hz\":%.4f,\"interval_error_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
            "\"write_interval_error_ms\":{\"p99\":%.4f,\"max\":%.4f},"
            "\"tick_lateness_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
            "\"late_ticks\":%zu,\"late_ticks_control_late\":%zu,\"worst_own_late_ms\":%.4f,"
            "\"missed_ticks\":%zu,"
            "\"control_lateness_ms\":{\"p99\":%.4f,\"max\":%.4f},"
            "\"command_to_wire_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},"
            "\"command_to_write_ms\":{\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f},\"commands\":%zu,\"calls\":%zu,"
            "\"steal_ms\":%.0f,\"steal_percent\":%.3f,\"output_waited_ms\":%.3f,\"control_waited_ms\":%.3f,"
            "\"output_cpu_percent\":%.3f,\"rss_mb\":%.2f}\n",
            options->stress, r.priority, r.readerPriority, r.controlPriority, r.rateHz, r.wireError.p50,
            r.wireError.p99, r.wireError.max, r.writeError.p99, r.writeError.max, r.lateness.p50,
            r.lateness.p99, r.lateness.max, r.lateTicks, r.lateWithControl, r.worstOwnLate, r.missedTicks,
            r.control.p99, r.control.max, r.toWire.p50, r.toWire.p99, r.toWire.max, r.toWrite.p50,
            r.toWrite.p99, r.toWrite.max, r.commands, r.calls, r.stealMs, r.stealPercent, r.outputWaitedMs,
            r.controlWaitedMs, r.cpuPercent, r.rssMb);
        return 0;
    }
    std::printf(
        "frame timing over %.1f s on the test lamp (%zu ticks, %zu commands in %zu calls, %zu rejected)\n",
        seconds, r.ticks, r.commands, r.calls, r.rejected);
    std::printf("  %-36s %10ld\n", "busy processes", options->stress);
    std::printf("  %-36s %10d\n", "output thread SCHED_RR priority", r.priority);
    std::printf("  %-36s %10d\n", "lamp reader SCHED_RR priority", r.readerPriority);
    std::printf("  %-36s %10d\n", "control SCHED_RR priority", r.controlPriority);
    std::printf("  %-36s %10.4f\n", "tick rate (Hz)", r.rateHz);
    printSpread("interval error", r.wireError, true);
    printSpread("  at the write,", r.writeError, false);
    printSpread("tick lateness", r.lateness, true);
    std::printf("  %-36s %10zu\n", "ticks over 1 ms late", r.lateTicks);
    std::printf("  %-36s %10zu\n", "  of them with the control late too", r.lateWithControl);
    std::printf("  %-36s %10.4f\n", "  latest with the control on time (ms)", r.worstOwnLate);
    std::printf("  %-36s %10zu\n", "missed ticks", r.missedTicks);
    printSpread("control lateness", r.control, false);
    printSpread("command to wire", r.toWire, true);
    printSpread("  at the write,", r.toWrite, true);
    std::printf("  %-36s %10.0f\n", "steal, all CPUs (ms)", r.stealMs);
    std::printf("  %-36s %10.3f\n", "steal (% of the machine)", r.stealPercent);
    std::printf("  %-36s %10.3f\n", "output thread waited for a CPU (ms)", r.outputWaitedMs);
    std::printf("  %-36s %10.3f\n", "control waited for a CPU (ms)", r.controlWaitedMs);
    std::printf("  %-36s %10.3f\n", "output thread CPU (% of one core)", r.cpuPercent);
    std::printf("  %-36s %10.2f\n", "peak RSS (MB)", r.rssMb);
    return 0;
}
