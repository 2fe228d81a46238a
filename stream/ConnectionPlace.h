#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

// One place among a bounded number of open connections, held from any stream thread;
// the place is given up when it is released or destroyed. The count is shared, so the
// bound holds across both threads.
class ConnectionPlace {
public:
    using Count = std::shared_ptr<std::atomic<std::size_t>>;

    static Count count() { return std::make_shared<std::atomic<std::size_t>>(0); }

    // A place, unless `bound` are taken already.
    static std::optional<ConnectionPlace> take(const Count& count, std::size_t bound) {
        std::size_t taken = count->load();
        do {
            if (taken >= bound)
                return std::nullopt;
        } while (!count->compare_exchange_weak(taken, taken + 1));
        return ConnectionPlace(count);
    }

    ConnectionPlace() = default;
    ConnectionPlace(ConnectionPlace&& other) noexcept : _count(std::move(other._count)) {}
    ConnectionPlace& operator=(ConnectionPlace&& other) noexcept {
        if (this != &other) {
            release();
            _count = std::move(other._count);
        }
        return *this;
    }
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;
    ~ConnectionPlace() { release(); }

    void release() {
        if (_count)
            _count->fetch_sub(1);
        _count.reset();
    }

private:
    explicit ConnectionPlace(Count count) : _count(std::move(count)) {}

    Count _count;
};
