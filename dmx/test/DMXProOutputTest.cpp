/*
 * Checks how a DMX message reaches a serial device and how the device is opened and given back.
 * Message tests send through pipes: one reads the bytes back, the others script each write()
 * result and compare the return value, errno and the place each write started. Port tests use a
 * pseudo terminal or a plain file and look at terminal settings, locking, errno and the number of
 * open descriptors. The script and the close switch are globals, so a test sets them just around
 * the call it examines and resets them before its checks.
 */
#include "dmx/DMXProOutput.h"

#include "dmx/test/PortRig.h"

#include "testing/TestLamp.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The adapter's write() and close() calls are routed here by the linker (--wrap), so
// a test can script what the device accepts and how closing goes; otherwise they go
// straight through.
namespace {
// A negative result is returned with error placed in errno; for zero or more, errno stays as it
// was.
struct ScriptedWrite {
    ssize_t result;
    int error;
};
// Null lets writes through to the system. The vector belongs to the running test and must outlive
// the time it is set here.
std::vector<ScriptedWrite>* script = nullptr;
// One entry for each scripted attempt, refused ones included. The addresses serve to work out
// offsets and are not read through.
std::vector<const uint8_t*> writtenFrom;
bool closeReportsError = false;  // a close that frees the descriptor but sets errno
}  // namespace

extern "C" int __real_close(int fd);
extern "C" int __wrap_close(int fd) {
    // The descriptor is closed for real even when a failure is reported, so descriptor counts
    // still hold.
    const int result = __real_close(fd);
    if (!closeReportsError)
        return result;
    errno = EIO;
    return -1;
}

extern "C" ssize_t __real_write(int fd, const void* buffer, size_t count);
extern "C" ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
    if (script == nullptr)
        return __real_write(fd, buffer, count);
    writtenFrom.push_back(static_cast<const uint8_t*>(buffer));
    // Past the end of the script a write is accepted whole, so a surplus attempt shows up as an
    // extra offset.
    if (writtenFrom.size() > script->size())
        return static_cast<ssize_t>(count);
    const ScriptedWrite step = (*script)[writtenFrom.size() - 1];
    if (step.result < 0)
        errno = step.error;
    return step.result;
}

namespace {

// Neighbouring slots differ, so a shifted or swapped slot is noticed: slot 0 is 3, slot 1 is 10,
// and slot 37 is 262, which wraps to 6. The pattern repeats after 256 slots.
std::array<uint8_t, kSlotCount> numberedSlots() {
    std::array<uint8_t, kSlotCount> slots{};
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = static_cast<uint8_t>(i * 7 + 3);
    return slots;
}

TEST(DMXProOutputTest, MessageFramesAllSlotsBetweenHeaderAndEndByte) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const auto slots = numberedSlots();
    ASSERT_EQ(sendSlots(pipeEnds[1], slots.data()), 0);

    // The spare byte lets read() return more than kMessageSize if the message is too long.
    std::array<uint8_t, kMessageSize + 1> wire{};
    ASSERT_EQ(read(pipeEnds[0], wire.data(), wire.size()), kMessageSize);
    // The length is sent low byte first: 0x01, 0x02 is 513, the zero start code plus 512 slots.
    EXPECT_EQ((std::vector<uint8_t>(wire.begin(), wire.begin() + 5)),
              (std::vector<uint8_t>{0x7E, 0x06, 0x01, 0x02, 0x00}));
    EXPECT_TRUE(std::equal(slots.begin(), slots.end(), wire.begin() + 5));
    EXPECT_EQ(wire[5], slots[0]);
    EXPECT_EQ(wire[516], slots[511]);
    EXPECT_EQ(wire[517], 0xE7);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

struct WriteCase {
    const char* name;
    std::vector<ScriptedWrite> writes;
    int32_t result;
    int error;
    // A repeated offset means the write was tried again from the same byte.
    std::vector<ptrdiff_t> offsets;  // where each write started in the message
    bool lineHasRoom = true;         // what poll() finds on the descriptor
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

// A pipe stands in for the tty: empty it has room, filled up it has none.
struct Line {
    int ends[2]{-1, -1};
    explicit Line(bool room) {
        if (pipe2(ends, O_NONBLOCK) != 0)
            throw std::runtime_error("no pipe");
        const std::array<uint8_t, 4096> filler{};
        // With nobody reading, the pipe fills until the non-blocking write fails, which ends the
        // loop.
        while (!room && write(ends[1], filler.data(), filler.size()) > 0) {
        }
    }
    ~Line() {
        close(ends[0]);
        close(ends[1]);
    }
    int port() const { return ends[1]; }
};

class SendSlotsWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(SendSlotsWrites, FinishesWhatItBeganOrReportsWhy) {
    const WriteCase& c = GetParam();
    // Built before the script is set, as the filler writes would otherwise use up its steps.
    const Line line(c.lineHasRoom);
    auto writes = c.writes;
    writtenFrom.clear();
    script = &writes;
    const auto slots = numberedSlots();
    errno = 0;
    const int32_t result = sendSlots(line.port(), slots.data());
    // Saved at once, since the checks below may change errno.
    const int error = errno;
    script = nullptr;

    EXPECT_EQ(result, c.result);
    if (result < 0) {
        EXPECT_EQ(error, c.error);
    }
    std::vector<ptrdiff_t> offsets;
    for (const uint8_t* from : writtenFrom)
        offsets.push_back(from - writtenFrom.front());
    EXPECT_EQ(offsets, c.offsets);
}

// A full queue before the first byte is reported at once as EAGAIN. Once part of the message is
// out, the sender waits for room: 100 bytes go, a refusal repeats offset 100, 200 more reach 300,
// another refusal repeats 300, and the last 218 complete 518. If no room comes, the result is
// ETIMEDOUT.
INSTANTIATE_TEST_SUITE_P(
    Writes, SendSlotsWrites,
    testing::Values(WriteCase{"whole", {{518, 0}}, 0, 0, {0}},
                    WriteCase{"twoParts", {{100, 0}, {418, 0}}, 0, 0, {0, 100}},
                    WriteCase{"byteByByteEnd", {{517, 0}, {1, 0}}, 0, 0, {0, 517}},
                    WriteCase{"noProgress", {{100, 0}, {0, 0}}, -1, EIO, {0, 100}},
                    WriteCase{"queueFullLeavesItOut", {{-1, EAGAIN}}, -1, EAGAIN, {0}, false},
                    WriteCase{"queueFullMidwayWaitsForRoom",
                              {{100, 0}, {-1, EAGAIN}, {200, 0}, {-1, EAGAIN}, {218, 0}},
                              0,
                              0,
                              {0, 100, 100, 300, 300}},
                    WriteCase{
                        "noRoomMidwayTimesOut", {{100, 0}, {-1, EAGAIN}}, -1, ETIMEDOUT, {0, 100}, false},
                    WriteCase{"unpluggedMidway", {{200, 0}, {-1, EIO}}, -1, EIO, {0, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DMXProOutputTest, OpensPseudoTerminalRawNonBlockingAt250000Baud) {
    TestLamp lamp;
    {
        // Another program left software flow control and parity checks on.
        const int other = open(lamp.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        termios2 left{};
        ASSERT_EQ(ioctl(other, TCGETS2, &left), 0);
        left.c_iflag |= IXON | IXOFF | IXANY | INPCK;
        ASSERT_EQ(ioctl(other, TCSETS2, &left), 0);
        close(other);
    }
    const int32_t port = connectPort(lamp.path().c_str());
    ASSERT_GE(port, 0) << std::strerror(errno);
    EXPECT_NE(fcntl(port, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(port, F_GETFD) & FD_CLOEXEC, 0);

    termios2 tio{};
    ASSERT_EQ(ioctl(port, TCGETS2, &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & (PARENB | CRTSCTS | HUPCL), 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL), 0u);
    // termios2 holds the speed as a plain number, which allows 250000, a rate without a B
    // constant.
    EXPECT_EQ(tio.c_ospeed, 250000u);

    const std::array<uint8_t, kSlotCount> dark{};
    ASSERT_EQ(sendSlots(port, dark.data()), 0);
    const auto frame = lamp.waitForFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->slots, dark);
    EXPECT_EQ(lamp.rejected(), 0u);
    EXPECT_EQ(releasePort(port), 0);
}

TEST(DMXProOutputTest, SecondOpenOfALockedDeviceFailsWithWouldBlockAndLeavesNothingOpen) {
    TestLamp lamp;
    const int32_t first = connectPort(lamp.path().c_str());
    ASSERT_GE(first, 0);
    // Counted with the first port open, so only the failed second attempt could change it.
    const int before = openDescriptors();
    EXPECT_EQ(connectPort(lamp.path().c_str()), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(openDescriptors(), before);
    releasePort(first);
}

TEST(DMXProOutputTest, ReleaseLeavesTheTerminalToItsOtherHolders) {
    TestLamp lamp;
    // Opened first, because exclusive mode can refuse later opens.
    const int other = open(lamp.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    const int32_t port = connectPort(lamp.path().c_str());
    ASSERT_GE(port, 0);
    int exclusive = 0;
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
    releasePort(port);
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    // Exclusive mode belongs to the terminal, not to a descriptor, so it would outlast the port
    // while this holder stays open.
    EXPECT_EQ(exclusive, 0);
    close(other);
}

TEST(DMXProOutputTest, FailuresReportTheirOwnStepsErrno) {
    const int before = openDescriptors();
    EXPECT_EQ(connectPort("/dev/lumdeck-no-such-port"), -1);
    EXPECT_EQ(errno, ENOENT);

    // A plain file opens and locks, then refuses the terminal requests. The close
    // after the refusal sets errno of its own, which must not replace the refusal's.
    char file[] = "/tmp/lumdeck-not-a-tty-XXXXXX";
    const int made = mkstemp(file);
    ASSERT_GE(made, 0);
    close(made);
    closeReportsError = true;
    const int32_t result = connectPort(file);
    const int error = errno;
    closeReportsError = false;
    EXPECT_EQ(result, -1);
    // EIO here would mean that the close had overwritten the refusal's errno.
    EXPECT_EQ(error, ENOTTY);
    unlink(file);
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
