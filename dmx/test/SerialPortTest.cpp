/*
 * Runs the serial output against pseudo-terminals and counts real processes and descriptors, so
 * leaks show up as well as wrong bytes. The first tests follow a SerialPort and the guard process
 * that accompanies it through moving, replacing and closing. The last one calls writeAll on a line
 * whose output is held back, to check waiting, timing out and hang-up. Descriptor counts cover the
 * whole process, so anything opened within a counted stretch must be closed or included in the
 * expected number.
 */
#include "dmx/DMXProOutput.h"
#include "dmx/SerialPort.h"
#include "dmx/WriteAll.h"

#include "dmx/test/PortRig.h"

#include "testing/TestLamp.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Alive, and not a zombie: a zombie holds no descriptors.
bool running(pid_t pid) {
    return !descriptorsOf(pid).empty();
}

// Filling every slot with one value makes a frame recognisable. The tests use a new value for each
// send, so an earlier frame can't pass for a later one.
std::array<uint8_t, kSlotCount> marked(uint8_t value) {
    std::array<uint8_t, kSlotCount> slots{};
    slots.fill(value);
    return slots;
}

bool arrived(const TestLamp& lamp, uint8_t value) {
    return arrives(lamp, [value](const TestLamp::Frame& frame) { return frame.slots == marked(value); });
}

TEST(SerialPort, HasOneOwnerAndTakesItsGuardAlongWhenMoved) {
    // Taken before the lamps and ports exist; the inner scope destroys them all before the count
    // is compared again.
    const int before = openDescriptors();
    {
        TestLamp lamp;
        SerialPort first = SerialPort::open(dmxProOutput, lamp.path().c_str());
        ASSERT_TRUE(first.isOpen());
        const auto guards = guardsOf(::getpid());
        ASSERT_EQ(guards.size(), 1u);

        SerialPort moved(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(first.handle(), -1);
        // Assigning over the moved-from port would end the guard or close the handle if it still
        // owned them. The checks that follow show that the guard is running and that moved can
        // still send.
        first = SerialPort();  // the moved-from port has nothing left to close
        EXPECT_TRUE(running(guards.front()));
        EXPECT_EQ(moved.send(marked(1).data()), 0);
        EXPECT_TRUE(arrived(lamp, 1));

        // Taking another port's place closes that one, guard first.
        TestLamp other;
        SerialPort replaced = SerialPort::open(dmxProOutput, other.path().c_str());
        ASSERT_TRUE(replaced.isOpen());
        ASSERT_EQ(guardsOf(::getpid()).size(), 2u);
        replaced = std::move(moved);
        // Only the guard that came along with moved may remain; the one belonging to the replaced
        // port must be gone by the time the assignment returns.
        EXPECT_EQ(guardsOf(::getpid()), guards);
        const int32_t again = connectPort(other.path().c_str());
        EXPECT_GE(again, 0) << "the replaced port is still held";
        // Given back by hand, because a bare handle has no owner and would upset the final
        // descriptor count.
        releasePort(again);
        EXPECT_EQ(replaced.send(marked(2).data()), 0);
        EXPECT_TRUE(arrived(lamp, 2));
    }
    EXPECT_TRUE(guardsOf(::getpid()).empty());
    EXPECT_EQ(openDescriptors(), before);
}

// A stopped process runs no code, so this guard can't leave by itself when the port closes. The
// destructor has to end it without its cooperation, or the guard would keep the port occupied.
TEST(SerialPort, ClosingEndsAGuardThatDoesNotLeave) {
    const int before = openDescriptors();
    TestLamp lamp;
    {
        SerialPort port = SerialPort::open(dmxProOutput, lamp.path().c_str());
        ASSERT_TRUE(port.isOpen());
        const auto guards = guardsOf(::getpid());
        ASSERT_EQ(guards.size(), 1u);
        ::kill(guards.front(), SIGSTOP);
        // Makes sure the stop has taken effect before the scope ends; otherwise the guard might
        // still leave in the ordinary way.
        ASSERT_TRUE(stopped(guards.front()));
    }
    EXPECT_TRUE(guardsOf(::getpid()).empty());
    EXPECT_GE(connectPort(lamp.path().c_str()), 0) << "the stuck guard still holds the port";
    EXPECT_EQ(openDescriptors(), before + 3);  // the lamp's two ends and the port just taken
}

TEST(SerialPort, GuardsOnlyASerialLine) {
    int closes = 0;
    // The three functions open, send and close, in that order. /dev/null opens like a port but is
    // no terminal, so no guard is expected. The counter is captured by reference and is declared
    // outside the scope so that it outlives the port.
    DMXProOutput file{[](const char*) { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); },
                      [](int32_t, const uint8_t*) { return 0; },
                      [&closes](int32_t port) {
                          ++closes;
                          return ::close(port);
                      }};
    {
        SerialPort port = SerialPort::open(file, "/dev/null");
        ASSERT_TRUE(port.isOpen());
        EXPECT_TRUE(guardsOf(::getpid()).empty());
        EXPECT_EQ(port.close(), 0);
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(port.close(), 0);
    }
    // Two explicit calls and the destructor together must close the handle just once; a second
    // close could hit a descriptor number already reused elsewhere.
    EXPECT_EQ(closes, 1);

    // Cleared so that the ENOENT below must come from this open.
    errno = 0;
    SerialPort missing = SerialPort::open(dmxProOutput, "/dev/lumdeck-no-such-port");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(missing.send(marked(0).data()), -1);
}

// A pseudo-terminal configured as the lamp's line, whose output the test can hold back
// the way a busy interface does.
class HeldLine {
public:
    HeldLine() {
        _master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (_master < 0 || ::grantpt(_master) != 0 || ::unlockpt(_master) != 0)
            return;
        // Any failure up to here leaves _line at -1, so a test must check line() before using it.
        _line = connectPort(::ptsname(_master));
        if (_line >= 0)
            ::tcflow(_line, TCOOFF);  // the line takes nothing until it is let go
    }
    ~HeldLine() {
        // The reader uses both descriptors, so it has to finish before they are closed. Destroying
        // a thread that is still joinable would also terminate the program.
        if (_reader.joinable())
            _reader.join();
        if (_line >= 0)
            releasePort(_line);
        if (_master >= 0)
            ::close(_master);
    }
    HeldLine(const HeldLine&) = delete;
    HeldLine& operator=(const HeldLine&) = delete;

    int line() const { return _line; }

    // Lets the line go on a thread of its own and reads `count` bytes from its other end.
    void release(size_t count) {
        // A separate thread is needed because writeAll blocks the test's own thread until there is
        // room.
        _reader = std::thread([this, count] {
            ::tcflow(_line, TCOON);
            std::vector<uint8_t> bytes(count);
            for (size_t done = 0; done < count;) {
                // A terminal may hand over fewer bytes than asked for, hence the loop. On an error
                // or end of file _read stays empty, and the comparison in the test fails.
                const ssize_t n = ::read(_master, bytes.data() + done, count - done);
                if (n <= 0)
                    return;
                done += static_cast<size_t>(n);
            }
            _read = bytes;
        });
    }
    std::vector<uint8_t> read() {
        // Joining first makes it safe to look at _read, which the other thread fills. Call this
        // once, after release(); joining a thread that isn't running throws.
        _reader.join();
        return _read;
    }
    void hangUp() {
        ::close(_master);
        // Keeps the destructor from closing the same number again.
        _master = -1;
    }

private:
    int _master = -1;
    int _line = -1;
    std::thread _reader;
    std::vector<uint8_t> _read;
};

TEST(WriteAll, WaitsForRoomUntilItsDeadline) {
    // Bytes count up and wrap after 255, so lost or swapped ones show in the comparison.
    std::vector<uint8_t> message(kMessageSize);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i);
    // Lambdas, so that each deadline is measured from the call to writeAll and not from the start
    // of the test.
    const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(50); };
    const auto later = [] { return std::chrono::steady_clock::now() + kGuardBound; };
    {
        HeldLine held;
        ASSERT_GE(held.line(), 0);
        errno = 0;
        EXPECT_FALSE(writeAll(held.line(), message.data(), message.size(), soon()));
        EXPECT_EQ(errno, ETIMEDOUT);
    }
    {
        HeldLine held;
        ASSERT_GE(held.line(), 0);
        // Returns at once; the write below then gets its room while it is already waiting or
        // shortly before.
        held.release(message.size());
        EXPECT_TRUE(writeAll(held.line(), message.data(), message.size(), later()));
        EXPECT_EQ(held.read(), message);
    }
    {
        HeldLine held;
        ASSERT_GE(held.line(), 0);
        held.hangUp();  // the interface is unplugged while the line is full
        errno = 0;
        EXPECT_FALSE(writeAll(held.line(), message.data(), message.size(), later()));
        // EIO and not ETIMEDOUT: a vanished line has to be told apart from one that is merely
        // busy.
        EXPECT_EQ(errno, EIO);
    }
}

}  // namespace
