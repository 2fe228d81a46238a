// Measures the webhook receiver beside the minimal receiver, its yardstick, in the same
// run: rounds that alternate between the two, each on its own test lamp. Three scenarios:
// a flood of N looping connections that call pad 6, which the stream gate ignores while
// it runs; the same flood with every call accepted, so that each writes a frame; and
// calls at a streamer's real rate, about 20 a second, without a flood. In each, single
// marked calls of pads 2 and 3 are timed from the send of their last byte to their frame
// on the wire. It counts the answers by status, the refusals (closed without an answer),
// the calls that got nothing within 5 s, and the program's triggers against its answers;
// it measures the program's output ticks and the CPU per call of each receiver's threads
// (for the program its stream threads and its output thread). The output thread and the
// minimal receiver's writer run as the program runs its output thread, real-time where
// granted, and so do the lamps' readers. With --ui-work MS, a timer on the main thread
// spends MS ms busy every 16 ms, as the desk's painting does, and reports its lateness.
// The program's receiver feeds every answered call into a stream history on the main
// thread, as on the desk.
#include "dmx/Controller.h"
#include "dmx/DMXProOutput.h"
#include "stream/StreamHistory.h"
#include "stream/StreamReceiver.h"

#include "bench/Loopback.h"
#include "bench/MainThreadLoad.h"
#include "bench/MinimalReceiver.h"
#include "bench/SideBySide.h"
#include "bench/Statistics.h"
#include "bench/ThreadCpu.h"
#include "testing/TestLamp.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::nanoseconds(33333333);
// Rounds of each side in a scenario.
constexpr size_t kPairs = 4;
constexpr double kFloodP99Most = 1.5;
constexpr double kCpuPerCallMost = 1.3;

// What the callers saw. Status 0: closed or reset without an answer (a refusal);
// -1: nothing within LoopbackCall::kGiveUp.
struct Tally {
    std::map<int, size_t> byStatus;

    void add(int status) { ++byStatus[status]; }
    size_t count(int status) const {
        const auto found = byStatus.find(status);
        return found == byStatus.end() ? 0 : found->second;
    }
    size_t answered() const {
        size_t n = 0;
        for (const auto& [status, count] : byStatus)
            n += status > 0 ? count : 0;
        return n;
    }
    void merge(const Tally& other) {
        for (const auto& [status, count] : other.byStatus)
            byStatus[status] += count;
    }
};

std::string post(const std::string& prefix, int pad) {
    return "POST " + prefix + std::to_string(pad) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
}

// `connections` looping callers of pad 6 until `until`.
Tally flood(uint16_t port, const std::string& prefix, size_t connections, Clock::time_point until) {
    Tally tally;
    const std::string request = post(prefix, 6);
    std::vector<std::unique_ptr<LoopbackCall>> calls;
    for (size_t i = 0; i < connections; ++i)
        calls.push_back(std::make_unique<LoopbackCall>(port, request));
    std::vector<pollfd> interests(connections);
    while (!calls.empty()) {
        for (size_t i = 0; i < calls.size(); ++i)
            interests[i] = calls[i]->interest();
        ::poll(interests.data(), calls.size(), 20);
        const auto now = Clock::now();
        for (size_t i = 0; i < calls.size();) {
            if (const auto status = calls[i]->step(interests[i].revents, now)) {
                tally.add(*status);
                if (now < until) {
                    calls[i] = std::make_unique<LoopbackCall>(port, request);
                } else {
                    calls[i] = std::move(calls.back());
                    interests[i] = interests[calls.size() - 1];
                    calls.pop_back();
                    continue;
                }
            }
            ++i;
        }
    }
    return tally;
}

struct Marked {
    int pad;
    Clock::time_point sent;
    int status;
};

// One marked call at a time, one every `gap`, pads 2 and 3 in turn, so that each starts
// a scene that is not running: its frame is the first after the send that shows it fresh.
void markedCalls(uint16_t port, const std::string& prefix, Clock::duration gap, Clock::time_point until,
                 std::vector<Marked>& marked) {
    for (auto next = Clock::now(); next < until; next += gap) {
        std::this_thread::sleep_until(next);
        const int pad = marked.size() % 2 == 0 ? 2 : 3;
        LoopbackCall call(port, post(prefix, pad));
        const int status = call.complete();
        marked.push_back({pad, call.sentAt().value_or(Clock::time_point{}), status});
    }
}

// Pad 2 lights colour bit 0 alone, pad 3 all four bits; channel 6 still near 0 means
// the scene has only just begun, not that an older one is still showing.
bool showsFresh(const TestLamp::Frame& frame, int pad) {
    const bool colours = pad == 2 ? frame.channel(8) == 255 && frame.channel(9) == 0 &&
                                        frame.channel(10) == 0 && frame.channel(11) == 0
                                  : frame.channel(8) == 255 && frame.channel(9) == 255 &&
                                        frame.channel(10) == 255 && frame.channel(11) == 255;
    return colours && frame.channel(6) <= 10;
}

// The marked calls against the frames of their lamp.
struct Wire {
    Tally tally;
    std::vector<double> latencies;
    size_t unmatched = 0;

    void add(const std::vector<Marked>& marked, const std::vector<TestLamp::Frame>& frames) {
        for (const Marked& call : marked) {
            tally.add(call.status);
            if (call.status != 204)
                continue;
            const auto after = std::lower_bound(
                frames.begin(), frames.end(), call.sent,
                [](const TestLamp::Frame& frame, Clock::time_point t) { return frame.arrived < t; });
            const auto own = std::find_if(after, frames.end(),
                                          [&](const TestLamp::Frame& f) { return showsFresh(f, call.pad); });
            if (own == frames.end())
                ++unmatched;
            else
                latencies.push_back(milliseconds(own->arrived - call.sent));
        }
    }
};

struct Write {
    Clock::time_point start, end;
    bool written;
};

struct TickFigures {
    size_t ticks = 0;
    double rateHz = NAN;
    Spread error;
};

// A tick is the first write at or after its deadline; the ticks run on absolute
// deadlines one period apart from the end of the connect's dark frame, and a tick that
// came late is followed by the next deadline still ahead. Their intervals are taken
// at the end of each write, as the frames left for the line.
TickFigures tickFigures(const std::vector<Write>& writes) {
    TickFigures f;
    if (writes.empty())
        return f;
    std::vector<Clock::time_point> ticks;
    const auto deadline = [&](int64_t k) { return writes[0].end + kPeriod * k; };
    int64_t k = 1;
    for (size_t i = 1; i < writes.size(); ++i) {
        if (!writes[i].written)
            continue;
        while (writes[i].start >= deadline(k + 1))
            ++k;
        if (writes[i].start >= deadline(k)) {
            ticks.push_back(writes[i].end);
            ++k;
        }
    }
    f.ticks = ticks.size();
    if (ticks.size() < 2)
        return f;
    std::vector<double> errors;
    for (size_t i = 1; i < ticks.size(); ++i)
        errors.push_back(std::abs(milliseconds(ticks[i] - ticks[i - 1]) - milliseconds(kPeriod)));
    f.rateHz = static_cast<double>(ticks.size() - 1) / (milliseconds(ticks.back() - ticks.front()) / 1000.0);
    f.error = spread(errors);
    return f;
}

struct Scenario {
    const char* name;
    const char* about;
    bool flood;
    bool accepted;
    double seconds;
    Clock::duration gap;
};

// What one side did in one scenario.
struct Side {
    Tally flooded;
    std::vector<Marked> marked;
    double cpuSeconds = 0, wallSeconds = 0;
    Wire wire;

    size_t answered() const { return flooded.answered() + wire.tally.answered(); }
    double cpuPerCallMicroseconds() const { return 1e6 * cpuSeconds / static_cast<double>(answered()); }
};

struct Outcome {
    const Scenario* scenario;
    Side program, minimal;
    size_t triggers = 0, programFrames = 0, minimalFrames = 0;
    std::vector<double> lateness;
    // Triggered calls that were not answered 204 or 503.
    long lost() const {
        const Tally& f = program.flooded;
        const Tally& m = program.wire.tally;
        return long(triggers) - long(f.count(204) + f.count(503) + m.count(204) + m.count(503));
    }
    Pair toWire() const { return {summary(program.wire.latencies), summary(minimal.wire.latencies)}; }
    std::vector<Target> targets(double uiWorkMs) const {
        if (!scenario->flood)
            return {};
        char at[32] = "";
        if (uiWorkMs > 0)
            std::snprintf(at, sizeof at, ", ui work %.1f ms", uiWorkMs);
        return {{std::string(scenario->name) + " flood p99" + at, toWire().program.spread.p99,
                 toWire().minimal.spread.p99, kFloodP99Most},
                {std::string(scenario->name) + " CPU per call" + at, program.cpuPerCallMicroseconds(),
                 minimal.cpuPerCallMicroseconds(), kCpuPerCallMost}};
    }
};

void printSide(const char* name, const Side& side) {
    const Tally& f = side.flooded;
    std::printf(
        "    %-18s answered %zu (204: %zu, 503: %zu), refused %zu, nothing within 5 s %zu;"
        " marked %zu, without their frame %zu\n",
        name, side.answered(), f.count(204) + side.wire.tally.count(204),
        f.count(503) + side.wire.tally.count(503), f.count(0) + side.wire.tally.count(0),
        f.count(-1) + side.wire.tally.count(-1), side.marked.size(), side.wire.unmatched);
}

std::string sideJson(const Side& side) {
    const Tally& f = side.flooded;
    return "{\"answered\":" + std::to_string(side.answered()) +
           ",\"answered_204\":" + std::to_string(f.count(204) + side.wire.tally.count(204)) +
           ",\"answered_503\":" + std::to_string(f.count(503) + side.wire.tally.count(503)) +
           ",\"refused\":" + std::to_string(f.count(0) + side.wire.tally.count(0)) +
           ",\"timed_out\":" + std::to_string(f.count(-1) + side.wire.tally.count(-1)) +
           ",\"marked\":" + std::to_string(side.marked.size()) +
           ",\"marked_unmatched\":" + std::to_string(side.wire.unmatched) +
           ",\"cpu_per_call_us\":" + jsonNumber(side.cpuPerCallMicroseconds()) +
           ",\"cpu_percent\":" + jsonNumber(100 * side.cpuSeconds / side.wallSeconds) + "}";
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 8;
    size_t connections = 32;
    double uiWorkMs = 0;
    bool json = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--connections") == 0 && i + 1 < argc)
            connections = size_t(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--ui-work") == 0 && i + 1 < argc)
            uiWorkMs = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc &&
                 std::strstr("|gated|accepted|realistic|", ("|" + std::string(argv[i + 1]) + "|").c_str()))
            only = argv[++i];
        else {
            std::fprintf(stderr,
                         "Aufruf: webhook-load [--seconds N] [--connections N] [--ui-work MS]"
                         " [--only gated|accepted|realistic] [--json]\n");
            return 2;
        }
    }
    // A marked call every 12 ms gives each side over 600 in a flood of 8 s; the real
    // rate needs twice the time for half as many.
    const Scenario scenarios[] = {
        {"gated",
         "the flood's calls all hit pad 6 while it runs: the stream gate ignores them and they write no frame"
         " (the minimal receiver likewise writes nothing for the pad it wrote last)",
         true, false, seconds, std::chrono::milliseconds(12)},
        {"accepted",
         "the flood's calls take turns with pad 4 in the program's trigger, each ending the running scene:"
         " every one writes a frame (the minimal receiver writes one for every call)",
         true, true, seconds, std::chrono::milliseconds(12)},
        {"realistic", "calls at a streamer's real rate, one every 50 ms, without a flood", false, false,
         2 * seconds, std::chrono::milliseconds(50)},
    };
    QCoreApplication application(argc, argv);

    TestLamp lamp;
    // Touched only by the output thread until the controller has disconnected.
    std::vector<Write> writes;
    writes.reserve(1 << 20);
    // Read while the output runs.
    std::atomic<size_t> written = 0;
    DMXProOutput recorded = dmxProOutput;
    recorded.sendSlots = [&writes, &written](int32_t port, const uint8_t* slots) {
        const auto start = Clock::now();
        const int32_t result = sendSlots(port, slots);
        writes.push_back({start, Clock::now(), result >= 0});
        written += result >= 0 ? 1 : 0;
        return result;
    };
    Controller controller(recorded);
    controller.connect(lamp.path());
    if (!controller.connected()) {
        std::fprintf(stderr, "%s\n", controller.status().c_str());
        return 1;
    }

    std::atomic<size_t> triggers = 0;
    std::atomic<bool> acceptFlood = false;
    std::atomic<unsigned> turn = 0;
    StreamReceiver receiver(0, QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    QString status;
    receiver.setStatusChanged([&status](const QString& text) { status = text; });
    // Every answered call goes into a stream history on the main thread, as on the desk.
    StreamHistory history;
    QObject::connect(&receiver, &StreamReceiver::answered, &history,
                     [&history](const WebhookCall& call) { history.record(call, false); });
    // On a stream thread, as the Connect Stream window's trigger is.
    receiver.start([&](int32_t pad, std::function<void(StreamOutcome)> applied) {
        ++triggers;
        if (pad == 6 && acceptFlood)
            pad = turn++ % 2 == 0 ? 4 : 6;
        controller.triggerStreamPad(pad, std::move(applied));
    });
    while (!receiver.ready() && status.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!receiver.ready()) {
        std::fprintf(stderr, "%s\n", qPrintable(status));
        return 1;
    }
    const QUrl link(receiver.linkForPad(1));
    const QString prefix = link.path().chopped(1);
    const std::string prefixBytes = prefix.toStdString();

    TestLamp minimalLamp;
    MinimalReceiver minimal(minimalLamp.path(), prefix);
    const Priorities priorities =
        runAsTheProgramRuns(controller.outputThreadId(), lamp, minimal, minimalLamp);
    const std::string loadBefore = loadAverage();

    const auto programCpu = [&] {
        return namedThreadsCpuSeconds("stream.net") + threadCpuSeconds(controller.outputThreadId());
    };
    const auto minimalCpu = [&] {
        return threadCpuSeconds(minimal.receiverThreadId()) + threadCpuSeconds(minimal.writerThreadId());
    };
    std::vector<Outcome> outcomes;
    for (const Scenario& scenario : scenarios) {
        if (!only.empty() && only != scenario.name)
            continue;
        Outcome o{&scenario, {}, {}, 0, 0, 0, {}};
        acceptFlood = scenario.accepted;
        minimal.setGated(!scenario.accepted);
        const size_t triggersBefore = triggers, programFramesBefore = written,
                     minimalFramesBefore = minimal.written();
        MainThreadLoad uiWork(std::chrono::microseconds(std::llround(uiWorkMs * 1000)));
        const auto round = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(scenario.seconds / kPairs));
        alternate(kPairs, [&](Subject subject) {
            const bool isProgram = subject == Subject::program;
            Side& side = isProgram ? o.program : o.minimal;
            const uint16_t port = isProgram ? uint16_t(link.port()) : minimal.port();
            const double cpuBefore = isProgram ? programCpu() : minimalCpu();
            const auto from = Clock::now();
            const auto until = from + round;
            std::atomic<int> running{scenario.flood ? 2 : 1};
            const auto done = [&] {
                if (--running == 0)
                    QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
            };
            uiWork.start();
            std::vector<std::thread> callers;
            if (scenario.flood)
                callers.emplace_back([&] {
                    side.flooded.merge(flood(port, prefixBytes, connections, until));
                    done();
                });
            callers.emplace_back([&] {
                markedCalls(port, prefixBytes, scenario.gap, until, side.marked);
                done();
            });
            QCoreApplication::exec();
            uiWork.stop();
            for (std::thread& caller : callers)
                caller.join();
            side.wallSeconds += milliseconds(Clock::now() - from) / 1000.0;
            side.cpuSeconds += (isProgram ? programCpu() : minimalCpu()) - cpuBefore;
        });
        // Both lamps have the last frames in once the output has been quiet for a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        o.program.wire.add(o.program.marked, lamp.takeFrames());
        o.minimal.wire.add(o.minimal.marked, minimalLamp.takeFrames());
        o.triggers = triggers - triggersBefore;
        o.programFrames = written - programFramesBefore;
        o.minimalFrames = minimal.written() - minimalFramesBefore;
        o.lateness = uiWork.lateness();
        outcomes.push_back(std::move(o));
    }
    receiver.stop();
    controller.disconnect();
    const TickFigures t = tickFigures(writes);
    const size_t leftOut =
        size_t(std::count_if(writes.begin(), writes.end(), [](const Write& w) { return !w.written; }));
    const std::string loadAfter = loadAverage();

    if (json) {
        std::printf(
            "{\"connections\":%zu,\"seconds\":%.1f,\"ui_work_ms\":%.1f,\"load_average\":[\"%s\",\"%s\"],"
            "\"priorities\":%s,\"scenarios\":{",
            connections, seconds, uiWorkMs, loadBefore.c_str(), loadAfter.c_str(),
            prioritiesJson(priorities).c_str());
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome& o = outcomes[i];
            std::printf(
                "%s\"%s\":{\"triggers\":%zu,\"program_frames\":%zu,\"lost\":%ld,\"minimal_frames\":%zu,"
                "\"program\":%s,\"minimal\":%s,"
                "\"webhook_to_wire_ms\":%s,\"ui_timer_lateness_ms\":%s,\"targets\":[",
                i ? "," : "", o.scenario->name, o.triggers, o.programFrames, o.lost(), o.minimalFrames,
                sideJson(o.program).c_str(), sideJson(o.minimal).c_str(), pairJson(o.toWire()).c_str(),
                summaryJson(summary(o.lateness)).c_str());
            const std::vector<Target> targets = o.targets(uiWorkMs);
            for (size_t k = 0; k < targets.size(); ++k)
                std::printf("%s%s", k ? "," : "", targetJson(targets[k]).c_str());
            std::printf("]}");
        }
        std::printf(
            "},\"ticks\":%zu,\"rate_hz\":%s,\"interval_error_ms\":{\"p50\":%s,\"p99\":%s,\"max\":%s},"
            "\"frames_left_out\":%zu}\n",
            t.ticks, jsonNumber(t.rateHz).c_str(), jsonNumber(t.error.p50).c_str(),
            jsonNumber(t.error.p99).c_str(), jsonNumber(t.error.max).c_str(), leftOut);
        return 0;
    }
    std::printf(
        "webhook receiver beside the minimal receiver, %zu rounds of each in every scenario, on two test"
        " lamps\n",
        kPairs);
    std::printf("  load average at the start %s, at the end %s\n", loadBefore.c_str(), loadAfter.c_str());
    printPriorities(priorities);
    if (uiWorkMs > 0)
        std::printf("  main thread busy %.1f ms every 16 ms\n", uiWorkMs);
    for (const Outcome& o : outcomes) {
        const Scenario& s = *o.scenario;
        std::printf("%s: %.1f s a side", s.name, s.seconds);
        if (s.flood)
            std::printf(", %zu looping connections", connections);
        std::printf("\n  %s\n", s.about);
        printSide("program", o.program);
        printSide("minimal receiver", o.minimal);
        std::printf(
            "    program's triggers %zu, lost (triggered, not answered 204 or 503) %ld, frames written %zu"
            " (its ticks included); minimal receiver's frames %zu\n",
            o.triggers, o.lost(), o.programFrames, o.minimalFrames);
        printPairHeading();
        printPair("marked webhook to wire (ms)", o.toWire());
        std::printf(
            "  CPU per answered call (µs): program %.1f, minimal receiver %.1f; of one core: %.0f %%, %.0f "
            "%%\n",
            o.program.cpuPerCallMicroseconds(), o.minimal.cpuPerCallMicroseconds(),
            100 * o.program.cpuSeconds / o.program.wallSeconds,
            100 * o.minimal.cpuSeconds / o.minimal.wallSeconds);
        if (uiWorkMs > 0) {
            const Summary l = summary(o.lateness);
            std::printf("  main-thread timer lateness (ms): n %zu, p50 %.4f, p99 %.4f, max %.4f\n", l.count,
                        l.spread.p50, l.spread.p99, l.spread.max);
        }
        for (const Target& target : o.targets(uiWorkMs))
            printTarget(target);
    }
    std::printf(
        "program's output ticks over the run: %zu at %.4f Hz, interval error p50 %.4f, p99 %.4f, max %.4f ms;"
        " frames the line did not take: %zu\n",
        t.ticks, t.rateHz, t.error.p50, t.error.p99, t.error.max, leftOut);
    return 0;
}
