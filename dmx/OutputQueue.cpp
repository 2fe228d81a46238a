#include "dmx/OutputQueue.h"

#include "dmx/Arrivals.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace asio = boost::asio;

// How work crosses to the queue thread. That thread may run at a real-time priority,
// and a busy machine can keep a thread of normal priority off the CPU for many
// milliseconds, so the queue thread must never wait for one: it takes no lock that a
// caller can hold. Callers therefore never touch the io_context, whose scheduler lock
// Asio holds while it wakes the thread that needs it next. A caller pushes its work
// onto a lock-free list and writes an eventfd that only the queue thread's io_context
// watches; the queue thread reads the eventfd, then takes the whole list in one
// exchange and runs it oldest first. Reading first means that work the exchange
// missed was pushed after the read, so its write wakes the thread again.
// A caller of sync() waits on a futex word of its own call, on its own stack, which
// the queue thread sets and then wakes. Setting and waking never block, and since no
// word is shared between calls, no wake can go to the wrong caller or be lost to a
// stale count, and no caller has to take turns for it. FUTEX_WAKE only names the
// address, so the caller may return as soon as it sees the word set. Nobody spins.
// What a post() hands in is freed on the queue thread; the node and the controller's
// work are small blocks, which glibc frees into a per-thread cache or a lock-free bin.
struct OutputQueue::Impl {
    struct Handoff {
        std::function<void()> work;
        std::atomic<uint32_t>* finished;  // the waiting caller's word; none for post()
        Handoff* next = nullptr;
    };

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    Arrivals<Handoff> pending{io};
    asio::steady_timer ticks{io};
    asio::steady_timer delayed{io};
    std::chrono::steady_clock::time_point firstTick;
    std::chrono::nanoseconds period{};
    int64_t tickNumber = 0;
    // A wait that completed just before stopTicks() still runs its handler; the
    // generation tells it that its ticks are over.
    uint64_t generation = 0;
    std::function<void()> tick;
    std::thread thread;
    pid_t threadId = 0;

    ~Impl() {
        // Work posted after the queue's end was handed in never runs; it is freed here.
        for (Handoff* h = pending.leftovers(); h != nullptr;) {
            Handoff* const next = h->next;
            if (h->finished == nullptr)
                delete h;
            h = next;
        }
    }

    // A finished call is gone at once: its handoff lived on the caller's stack.
    static void run(Handoff* handoff) {
        handoff->work();
        if (std::atomic<uint32_t>* const finished = handoff->finished) {
            finished->store(1, std::memory_order_release);
            syscall(SYS_futex, finished, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        } else {
            delete handoff;
        }
    }

    void armTick() {
        ticks.expires_at(firstTick + period * tickNumber);
        ticks.async_wait([this, armed = generation](const boost::system::error_code& error) {
            if (error || armed != generation)
                return;
            const auto current = tick;  // the tick may stop the ticks, and so drop `tick`
            current();
            if (armed != generation)
                return;
            // Absolute deadlines keep the rate exact; a tick that came late is not
            // followed by a burst of catch-up ticks.
            const auto now = std::chrono::steady_clock::now();
            const int64_t due = (now - firstTick) / period + 1;
            tickNumber = std::max(tickNumber + 1, due);
            armTick();
        });
    }
};

OutputQueue::OutputQueue(const char* label) : _impl(std::make_unique<Impl>()) {
    _impl->thread = std::thread([impl = _impl.get(), name = std::string(label)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        // The kernel's default 50 µs timer slack shows up directly as frame jitter.
        prctl(PR_SET_TIMERSLACK, 1UL);
        impl->pending.serve(&Impl::run);
        impl->io.run();
    });
    sync([this] { _impl->threadId = gettid(); });
}

OutputQueue::~OutputQueue() {
    shutdown();
}

void OutputQueue::sync(const std::function<void()>& work) {
    assert(std::this_thread::get_id() != _impl->thread.get_id());
    std::atomic<uint32_t> finished{0};
    Impl::Handoff handoff{std::cref(work), &finished};
    _impl->pending.hand(&handoff);
    while (finished.load(std::memory_order_acquire) == 0)
        syscall(SYS_futex, &finished, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

void OutputQueue::post(std::function<void()> work) {
    _impl->pending.hand(new Impl::Handoff{std::move(work), nullptr});
}

void OutputQueue::startTicks(std::chrono::nanoseconds period, std::function<void()> tick) {
    _impl->tick = std::move(tick);
    _impl->period = period;
    _impl->firstTick = std::chrono::steady_clock::now() + period;
    _impl->tickNumber = 0;
    ++_impl->generation;
    _impl->armTick();
}

void OutputQueue::stopTicks() {
    ++_impl->generation;
    _impl->ticks.cancel();
    _impl->tick = nullptr;
}

void OutputQueue::after(std::chrono::nanoseconds delay, std::function<void()> step) {
    _impl->delayed.expires_after(delay);
    _impl->delayed.async_wait([step = std::move(step)](const boost::system::error_code& error) {
        if (!error)
            step();
    });
}

pid_t OutputQueue::threadId() const {
    return _impl->threadId;
}

void OutputQueue::shutdown() {
    if (!_impl->thread.joinable())
        return;
    post([impl = _impl.get()] {
        ++impl->generation;
        impl->ticks.cancel();
        impl->delayed.cancel();
        impl->pending.stop();
        impl->tick = nullptr;
        impl->work.reset();
    });
    _impl->thread.join();
}
