#include "dmx/OutputQueue.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cassert>
#include <future>
#include <thread>

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace asio = boost::asio;

struct OutputQueue::Impl {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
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
    _impl->thread = std::thread([this, name = std::string(label)] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        // The kernel's default 50 µs timer slack shows up directly as frame jitter.
        prctl(PR_SET_TIMERSLACK, 1UL);
        _impl->io.run();
    });
    sync([this] { _impl->threadId = gettid(); });
}

OutputQueue::~OutputQueue() {
    shutdown();
}

void OutputQueue::sync(const std::function<void()>& work) {
    assert(std::this_thread::get_id() != _impl->thread.get_id());
    std::promise<void> done;
    asio::post(_impl->io, [&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

void OutputQueue::post(std::function<void()> work) {
    asio::post(_impl->io, std::move(work));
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
    asio::post(_impl->io, [impl = _impl.get()] {
        ++impl->generation;
        impl->ticks.cancel();
        impl->delayed.cancel();
        impl->tick = nullptr;
        impl->work.reset();
    });
    _impl->thread.join();
}
