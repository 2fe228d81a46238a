#include "dmx/WriteAll.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

// True once the line takes bytes again; false with errno when it failed or the deadline
// passed first.
bool waitForRoom(int line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd room{line, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            errno = EIO;  // unplugged, or the other end is gone
            return false;
        }
        return true;
    }
}

}  // namespace

bool writeAll(int line, const uint8_t* bytes, size_t count, std::chrono::steady_clock::time_point deadline) {
    while (count > 0) {
        const ssize_t n = ::write(line, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            errno = EIO;  // no progress, and write() leaves errno as it was
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || !waitForRoom(line, deadline))
            return false;
    }
    return true;
}
