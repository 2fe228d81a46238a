// All of the serial-port handling lives here: opening and configuring the tty for
// DMX, writing the USB PRO message and closing.
#include "dmx/DMXProOutput.h"

#include "dmx/DMXProMessage.h"
#include "dmx/WriteAll.h"

#include <cerrno>
#include <chrono>

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr speed_t kDmxBaud = 250000;
// How long the line may take to make room for the rest of a message begun.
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
    return fd;
}

int32_t sendSlots(int32_t port, const uint8_t* slots) {
    uint8_t message[kMessageSize];
    composeMessage(slots, message);
    ssize_t first = 0;
    do {
        first = ::write(port, message, sizeof message);
    } while (first < 0 && errno == EINTR);
    // A full queue before the first byte leaves the whole message out (EAGAIN); the
    // caller's next frame carries the same state anyway.
    if (first < 0)
        return -1;
    if (first == 0) {
        errno = EIO;  // no progress, and write() leaves errno as it was
        return -1;
    }
    const auto begun = static_cast<size_t>(first);
    const auto deadline = std::chrono::steady_clock::now() + kCompletionBound;
    return writeAll(port, message + begun, sizeof message - begun, deadline) ? 0 : -1;
}

int32_t releasePort(int32_t port) {
    // Exclusive use outlives our descriptor while anyone else holds the tty open.
    ::ioctl(port, TIOCNXCL);
    return ::close(port);
}

const DMXProOutput dmxProOutput{connectPort, sendSlots, releasePort};
