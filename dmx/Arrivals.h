#pragma once

#include "dmx/ArrivalList.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <atomic>
#include <cassert>
#include <cstdint>

#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

// Nodes handed from any thread to whichever thread runs one io_context, without a lock:
// a hand pushes its node onto an ArrivalList and writes an eventfd that only that
// io_context watches; woken, the taker drains the list in ArrivalList::drain's order. A
// hand neither locks, allocates nor waits, so a thread at real-time priority may hand
// to threads of normal priority. One wait is armed at a time, so one thread drains.
//
// A hand touches this object twice, the push and the write after it, and in between
// the node may already have been taken and run, and the node's owner, seeing its work
// done, may go on to destroy this object. So every hand is counted from before its push
// to after its write, and the destructor waits until no hand is counted: the last touch
// of a hand is its count's decrement, and waking the destructor after it only names the
// count's address (FUTEX_WAKE), which is harmless once the memory is gone.
template <typename Node>
class Arrivals {
public:
    explicit Arrivals(boost::asio::io_context& context)
        : _wakeups(context, eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), _wakeupFd(_wakeups.native_handle()) {}
    // Waits for hands still under way. The io_context no longer runs the taker by then.
    ~Arrivals() { settle(); }

    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;

    // From any thread.
    void hand(Node* node) {
        _handing.fetch_add(1, std::memory_order_acq_rel);
        _list.push(node);
        [[maybe_unused]] const int written = eventfd_write(_wakeupFd, 1);
        assert(written == 0);
        if (_handing.fetch_sub(1, std::memory_order_acq_rel) == (kSettling | 1))
            syscall(SYS_futex, &_handing, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

    // Runs `run` for every node handed in, oldest first, on the io_context, until stop().
    template <typename Run>
    void serve(Run run) {
        _wakeups.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                            [this, run](const boost::system::error_code& error) {
                                if (error)
                                    return;
                                _list.drain([this] { consumeWakeups(); }, run);
                                if (!_stopped)
                                    serve(run);
                            });
    }

    // From a node that `run` runs: serving ends after this drain, and the io_context is
    // left with nothing of this object to wait for.
    void stop() { _stopped = true; }

    // What was handed in and never run, once no hand is under way; the caller frees it.
    Node* leftovers() {
        settle();
        return _list.takeAll();
    }

private:
    static constexpr uint32_t kSettling = 1u << 31;

    void consumeWakeups() {
        eventfd_t count = 0;
        eventfd_read(_wakeupFd, &count);  // nothing to read after a stray wake-up: EAGAIN
    }

    void settle() {
        uint32_t handing = _handing.fetch_or(kSettling, std::memory_order_acq_rel) | kSettling;
        while (handing != kSettling) {
            syscall(SYS_futex, &_handing, FUTEX_WAIT_PRIVATE, handing, nullptr, nullptr, 0);
            handing = _handing.load(std::memory_order_acquire);
        }
    }

    boost::asio::posix::stream_descriptor _wakeups;
    const int _wakeupFd;
    ArrivalList<Node> _list;
    std::atomic<uint32_t> _handing{0};  // hands under way, and kSettling once the end waits
    bool _stopped = false;              // touched only by the taker
};
