// All of the serial-port handling lives here: opening and configuring the tty for
// DMX, writing the USB PRO message and closing.
#include "dmx/DMXProOutput.h"

#include "dmx/DMXProMessage.h"
#include "dmx/PortGuard.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr speed_t kDmxBaud = 250000;
// A message begun must be finished, or the interface reads the next one's bytes as
// part of it; this is how long the line may take to make room for the rest.
constexpr std::chrono::milliseconds kCompletionBound{100};

// <asm/termbits.h> cannot be mixed with <termios.h>, so raw mode is spelled out
// here: what cfmakeraw() clears, and the input flags it leaves alone, since a port
// that another program left with software flow control or parity checks set would
// otherwise keep them.
void makeRaw(termios2& tio) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // 8 data bits, 2 stop bits, no parity, receiver on, modem lines ignored; the
    // whole field is replaced, which leaves flow control and hang-up off.
    tio.c_cflag = CS8 | CSTOPB | CREAD | CLOCAL | BOTHER;
    tio.c_ispeed = kDmxBaud;
    tio.c_ospeed = kDmxBaud;
}

// True once the port takes bytes again (or has an error the next write reports);
// false with ETIMEDOUT when the deadline passes first.
bool waitForRoom(int port, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd room{port, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The guard of each open port. Controllers on different threads may open ports at
// the same time, hence the mutex. Never destroyed: when exit() runs the destructors,
// an output thread may still be writing its frame.
struct Guards {
    std::mutex mutex;
    std::map<int32_t, PortGuard> byPort;
};

Guards& guards() {
    static auto* const all = new Guards;
    return *all;
}

int32_t failClosing(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

}  // namespace

int32_t connectPort(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The advisory lock also keeps out a second program running as root, which
    // TIOCEXCL does not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failClosing(fd);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return failClosing(fd);
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return failClosing(fd);
    makeRaw(tio);
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return failClosing(fd);
    if (::ioctl(fd, TCFLSH, TCIOFLUSH) != 0)
        return failClosing(fd);
    if (auto guard = PortGuard::start(fd)) {
        std::lock_guard lock(guards().mutex);
        guards().byPort.insert_or_assign(fd, *guard);
    }
    return fd;
}

int32_t sendSlots(int32_t port, const uint8_t* slots) {
    {
        std::lock_guard lock(guards().mutex);
        if (const auto guard = guards().byPort.find(port); guard != guards().byPort.end())
            guard->second.tell(slots[0], slots[2]);
    }
    uint8_t message[kMessageSize];
    composeMessage(slots, message);

    size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + kCompletionBound;
    while (written < sizeof message) {
        const ssize_t n = ::write(port, message + written, sizeof message - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            errno = EIO;  // no progress, and write() leaves errno as it was
            return -1;
        }
        // A full queue before the first byte leaves the whole message out (EAGAIN);
        // the caller's next frame carries the same state anyway.
        if (errno != EAGAIN || written == 0)
            return -1;
        if (!waitForRoom(port, deadline))
            return -1;
    }
    return 0;
}

int32_t releasePort(int32_t port) {
    std::optional<PortGuard> guard;
    {
        std::lock_guard lock(guards().mutex);
        if (auto node = guards().byPort.extract(port))
            guard = node.mapped();
    }
    // Before the port closes, so the guard never writes after the last frame.
    if (guard)
        guard->dismiss();
    // Exclusive use outlives our descriptor while anyone else holds the tty open.
    ::ioctl(port, TIOCNXCL);
    return ::close(port);
}

const DMXProOutput dmxProOutput{connectPort, sendSlots, releasePort};
