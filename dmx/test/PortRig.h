#pragma once

#include "testing/TestLamp.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// What the tests of the serial port and its guard use to watch processes, descriptors
// and the lamp.

inline constexpr auto kGuardBound = std::chrono::seconds(10);

// Waits at most the bound until the process has stopped.
bool stopped(pid_t pid);
std::vector<pid_t> childrenOf(pid_t parent);
// The children that are port guards; a sanitizer's helpers, say, are left out.
std::vector<pid_t> guardsOf(pid_t parent);
// Where each descriptor of the process leads.
std::map<int, std::string> descriptorsOf(pid_t pid);
int openDescriptors();
// Waits at most the bound for the process to end, without reaping it.
bool ends(pid_t pid);
// Reaps our child `pid` once it has ended.
bool reaped(pid_t pid, int* status = nullptr);
bool isGuard(pid_t pid);
// What a player leaves behind once it has gone: its guard, now our child, must end of
// itself once it has sent the dark frame. Returns how many guards did so, or -1 when one
// did not end or failed. (An X server leaves its own helpers here too.)
int guardsLeftEnding();

// A child whose standard output is the returned pipe end.
struct Child {
    pid_t pid = -1;
    int output = -1;

    // True once the child wrote its byte.
    bool ready() const;
};

Child spawn(std::vector<std::string> arguments, std::vector<std::string> environment = {});

// Kills and reaps our child at the end of a test that stopped before it could, so that no
// player is left behind, stopped or strobing. One reaped already is left alone.
struct EndsWithTheTest {
    pid_t pid;
    ~EndsWithTheTest();
};

bool strobing(const TestLamp::Frame& frame);
bool dark(const TestLamp::Frame& frame, uint8_t left, uint8_t right);
std::string channels(const TestLamp::Frame& frame);

// Waits until a frame `matching` has arrived, from frame number `from` on; its number.
template <typename Matching>
std::optional<size_t> arrival(const TestLamp& lamp, Matching matching, size_t from = 0) {
    for (size_t index = from;; ++index) {
        const auto frame = lamp.waitForFrame(index, kGuardBound);
        if (!frame)
            return std::nullopt;
        if (matching(*frame))
            return index;
    }
}

template <typename Matching>
bool arrives(const TestLamp& lamp, Matching matching) {
    return arrival(lamp, matching).has_value();
}

// Waits until the newest frame is the dark frame with these bars and at least
// `rejected` bytes were rejected: a guard's zeros come just ahead of its frame, so with
// more rejected than before, that frame is the guard's (or the dark one before it).
bool darkArrives(const TestLamp& lamp, uint8_t left, uint8_t right, size_t rejected);

// The frame that came last before a marker frame of the test's own: the marker shows
// that nothing came after it and that the port can be taken again. Opening the port
// flushes what the line still holds unread (TCIOFLUSH), a dark frame just written
// included, so a test first waits for the frame it expects (darkArrives) and sends the
// marker only then.
std::optional<TestLamp::Frame> lastBeforeMarker(const TestLamp& lamp);
