#pragma once

#include "testing/DMXProDecoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// A lamp on a pseudo-terminal: the real adapter opens path(), and a reader thread
// decodes what arrives on the master side and stamps each frame's arrival.
class TestLamp {
public:
    struct Frame {
        DMXProDecoder::Slots slots;
        std::chrono::steady_clock::time_point arrived;

        // DMX channels are counted from 1.
        uint8_t channel(int number) const { return slots.at(static_cast<size_t>(number - 1)); }
    };

    TestLamp();
    ~TestLamp();

    TestLamp(const TestLamp&) = delete;
    TestLamp& operator=(const TestLamp&) = delete;

    const std::string& path() const { return _path; }

    size_t frameCount() const;
    std::vector<Frame> frames() const;
    // The frames so far, which the lamp then forgets, for a long run that keeps no frame
    // numbers: waitForFrame() counts only what came after.
    std::vector<Frame> takeFrames();
    size_t rejected() const;
    // CPU time the reader thread used, so a benchmark can leave the lamp out.
    double readerCpuSeconds() const;
    // The reader thread's kernel id, so a benchmark can give it a scheduling policy.
    pid_t readerThreadId() const { return _readerId; }

    // Frame number `index` (from 0), once it has arrived; none after the bound.
    std::optional<Frame> waitForFrame(size_t index,
                                      std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    // Once everything written to the lamp before this call has arrived and been counted:
    // a mark written behind it has come through the line. False after the bound.
    bool waitForLine(std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    // Waits until no frame arrived for `quiet`, then returns the last one.
    std::optional<Frame> waitForSilence(std::chrono::milliseconds quiet,
                                        std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

private:
    void read();
    [[noreturn]] void closeAndThrow(const char* what);

    int _master = -1;
    int _slave = -1;
    std::string _path;
    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    std::vector<Frame> _frames;
    DMXProDecoder _decoder;
    mutable std::mutex _markMutex;
    mutable size_t _marksWritten = 0;
    size_t _marksRead = 0;  // under _mutex
    std::atomic<bool> _stopping{false};
    std::thread _reader;
    pid_t _readerId = 0;
};
