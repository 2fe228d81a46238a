#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <sys/types.h>

// A serial executor on one thread of its own, with the two timers the lamp output
// needs: a drift-free repeating tick and a one-shot delayed step.
class OutputQueue {
public:
    explicit OutputQueue(const char* label);
    ~OutputQueue();

    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Runs work on the queue and returns when it has run. Never call it from the queue.
    void sync(const std::function<void()>& work);
    // Runs work on the queue later, in order with every other call; returns at once.
    // Work handed in before shutdown() still runs.
    void post(std::function<void()> work);

    // The following three are called only from work running on the queue.
    // The first tick comes one period from now, then at now + k * period.
    void startTicks(std::chrono::nanoseconds period, std::function<void()> tick);
    void stopTicks();
    // Replaces a step that is still pending.
    void after(std::chrono::nanoseconds delay, std::function<void()> step);

    // Cancels both timers, runs the work handed in so far and ends the thread; nothing
    // runs on the queue afterwards, and nothing may be handed in.
    void shutdown();

    // The queue thread's id in the kernel (gettid), by which the system can give it
    // a scheduling policy of its own.
    pid_t threadId() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
