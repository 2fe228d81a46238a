#pragma once

#include "bench/MinimalReceiver.h"
#include "bench/Realtime.h"
#include "bench/Statistics.h"
#include "testing/TestLamp.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/types.h>

// What the webhook benchmarks share to set the program beside the minimal receiver, its
// yardstick on the same machine in the same run.

enum class Subject { program, minimal };

// Rounds alternate, and the order turns with each pair, so that neither side always
// runs on the warmer or the busier machine.
template <typename Round>
void alternate(size_t pairs, Round&& round) {
    for (size_t i = 0; i < pairs; ++i) {
        const bool programFirst = i % 2 == 0;
        round(programFirst ? Subject::program : Subject::minimal);
        round(programFirst ? Subject::minimal : Subject::program);
    }
}

// The real-time priorities the threads that write and read the frames were granted,
// 0 for normal scheduling.
struct Priorities {
    int output = 0, outputReader = 0, writer = 0, writerReader = 0;
};

// The program's output thread and the minimal receiver's writer as the program asks
// for its output thread, and the lamps' readers, the instruments, likewise, so that a
// loaded machine delays the measuring less than what is measured.
inline Priorities runAsTheProgramRuns(pid_t output, const TestLamp& lamp, const MinimalReceiver& minimal,
                                      const TestLamp& minimalLamp) {
    return {askForRealtime(output), askForRealtime(lamp.readerThreadId()),
            askForRealtime(minimal.writerThreadId()), askForRealtime(minimalLamp.readerThreadId())};
}

inline std::string loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    loadavg >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

inline void printPriorities(const Priorities& p) {
    std::printf(
        "  SCHED_RR priority granted (0: normal): program's output thread %d, its lamp's reader %d;"
        " minimal receiver's writer %d, its lamp's reader %d\n",
        p.output, p.outputReader, p.writer, p.writerReader);
}

inline std::string jsonNumber(double value) {
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

inline std::string prioritiesJson(const Priorities& p) {
    return "{\"output\":" + std::to_string(p.output) +
           ",\"output_lamp_reader\":" + std::to_string(p.outputReader) +
           ",\"minimal_writer\":" + std::to_string(p.writer) +
           ",\"minimal_lamp_reader\":" + std::to_string(p.writerReader) + "}";
}

// One figure of both, in milliseconds.
struct Pair {
    Summary program, minimal;
};

inline void printPairHeading() {
    std::printf("  %-36s %7s %9s %9s %9s %8s\n", "", "n", "p50", "p99", "max", "> 1 ms");
}

inline void printPair(const std::string& what, const Pair& pair) {
    std::printf("  %s\n", what.c_str());
    const std::pair<const char*, const Summary*> rows[] = {{"program", &pair.program},
                                                           {"minimal receiver", &pair.minimal}};
    for (const auto& [name, s] : rows)
        std::printf("    %-34s %7zu %9.4f %9.4f %9.4f %7.2f %%\n", name, s->count, s->spread.p50,
                    s->spread.p99, s->spread.max, 100 * s->overOneMs);
    std::printf("    %-34s %7s %9.2f %9.2f %9.2f\n", "program / minimal", "",
                pair.program.spread.p50 / pair.minimal.spread.p50,
                pair.program.spread.p99 / pair.minimal.spread.p99,
                pair.program.spread.max / pair.minimal.spread.max);
}

inline std::string summaryJson(const Summary& s) {
    return "{\"n\":" + std::to_string(s.count) + ",\"p50\":" + jsonNumber(s.spread.p50) +
           ",\"p99\":" + jsonNumber(s.spread.p99) + ",\"max\":" + jsonNumber(s.spread.max) +
           ",\"over_1ms\":" + jsonNumber(s.overOneMs) + "}";
}

inline std::string pairJson(const Pair& pair) {
    return "{\"program\":" + summaryJson(pair.program) + ",\"minimal\":" + summaryJson(pair.minimal) +
           ",\"p99_ratio\":" + jsonNumber(pair.program.spread.p99 / pair.minimal.spread.p99) + "}";
}

// A goal set as a ratio to the minimal receiver: the program's figure at most `most`
// times the minimal receiver's.
struct Target {
    std::string what;
    double program = NAN, minimal = NAN, most = 1;

    double ratio() const { return program / minimal; }
    bool met() const { return ratio() <= most; }
};

inline void printTarget(const Target& t) {
    std::printf("  target %-44s %s: %.4f / %.4f = %.2f × (at most %.1f ×)\n", t.what.c_str(),
                t.met() ? "PASS" : "FAIL", t.program, t.minimal, t.ratio(), t.most);
}

inline std::string targetJson(const Target& t) {
    return "{\"what\":\"" + t.what + "\",\"program\":" + jsonNumber(t.program) +
           ",\"minimal\":" + jsonNumber(t.minimal) + ",\"ratio\":" + jsonNumber(t.ratio()) +
           ",\"most\":" + jsonNumber(t.most) + ",\"met\":" + (t.met() ? "true" : "false") + "}";
}
