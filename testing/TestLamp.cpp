/*
 * Plays a lamp on the master side of a pseudo-terminal. The reader thread polls the master and
 * feeds the decoder, whose callbacks add to _frames and _marksRead; then it wakes whoever waits on
 * _arrived. These three are shared with the test's threads and guarded by _mutex, while _markMutex
 * covers only the writing of marks. The constructor starts the thread last, once both descriptors
 * are open.
 */
#include "testing/TestLamp.h"

#include <cerrno>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

TestLamp::TestLamp()
    : _decoder(
          [this](const DMXProDecoder::Slots& slots) {
              // Runs inside feed(), which read() calls with the mutex held.
              _frames.push_back({slots, std::chrono::steady_clock::now()});
          },
          [this] { ++_marksRead; }) {
    _master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (_master < 0)
        throw std::runtime_error("no pseudo-terminal");
    if (::grantpt(_master) != 0 || ::unlockpt(_master) != 0)
        closeAndThrow("pseudo-terminal cannot be unlocked");
    _path = ::ptsname(_master);
    // Keeping our own slave descriptor open means the master never reads EIO while
    // the program under test has closed the port; it takes no lock, so the adapter's
    // flock() still succeeds.
    _slave = ::open(_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (_slave < 0)
        closeAndThrow("pseudo-terminal slave cannot be opened");
    // Raw mode keeps the terminal from changing bytes: with the usual output processing, a slot of
    // 10 would arrive as 13 10.
    termios tio{};
    ::tcgetattr(_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(_slave, TCSANOW, &tio);
    std::promise<pid_t> started;
    _reader = std::thread([this, &started] {
        started.set_value(gettid());
        read();
    });
    // Waits until the thread has reported its id, so readerThreadId() needs no lock afterwards.
    _readerId = started.get_future().get();
}

// The destructor does not run for a constructor that throws.
void TestLamp::closeAndThrow(const char* what) {
    ::close(_master);
    // Still -1 when unlocking failed, before the slave was opened.
    if (_slave >= 0)
        ::close(_slave);
    throw std::runtime_error(what);
}

TestLamp::~TestLamp() {
    // The thread is joined before the descriptors close, so it never polls a closed one; an idle
    // poll lets it see the flag within about 20 ms.
    _stopping = true;
    _reader.join();
    ::close(_slave);
    ::close(_master);
}

void TestLamp::read() {
    pthread_setname_np(pthread_self(), "test-lamp");
    uint8_t buffer[4096];
    while (!_stopping) {
        pollfd p{_master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0)
            continue;
        const ssize_t n = ::read(_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        std::lock_guard lock(_mutex);
        _decoder.feed(buffer, static_cast<size_t>(n));
        // One wake-up per read, not per frame: 4096 bytes can hold seven messages of 518, so the
        // waiting calls check counts.
        _arrived.notify_all();
    }
}

double TestLamp::readerCpuSeconds() const {
    clockid_t clock{};
    timespec used{};
    // The CPU clock of the reader thread alone, not of the process; 0 when it cannot be read.
    if (pthread_getcpuclockid(const_cast<std::thread&>(_reader).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

size_t TestLamp::frameCount() const {
    std::lock_guard lock(_mutex);
    return _frames.size();
}

std::vector<TestLamp::Frame> TestLamp::frames() const {
    std::lock_guard lock(_mutex);
    return _frames;
}

std::vector<TestLamp::Frame> TestLamp::takeFrames() {
    std::lock_guard lock(_mutex);
    return std::exchange(_frames, {});
}

size_t TestLamp::rejected() const {
    std::lock_guard lock(_mutex);
    return _decoder.rejected();
}

std::optional<TestLamp::Frame> TestLamp::waitForFrame(size_t index, std::chrono::milliseconds bound) const {
    std::unique_lock lock(_mutex);
    // Index 0 needs a size of 1; a frame that is already there is returned without waiting.
    if (!_arrived.wait_for(lock, bound, [&] { return _frames.size() > index; }))
        return std::nullopt;
    return _frames[index];
}

bool TestLamp::waitForLine(std::chrono::milliseconds bound) const {
    size_t mark = 0;
    {
        // Counted and written in one go, so that the marks arrive in the order they are
        // counted; not under the frames' lock, which the reader needs to make room.
        std::lock_guard writing(_markMutex);
        mark = ++_marksWritten;
        const auto& bytes = DMXProDecoder::kMark;
        if (::write(_slave, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
    }
    std::unique_lock lock(_mutex);
    // At least, not exactly: the later mark of another thread may have been read by now.
    return _arrived.wait_for(lock, bound, [&] { return _marksRead >= mark; });
}

std::optional<TestLamp::Frame> TestLamp::waitForSilence(std::chrono::milliseconds quiet,
                                                        std::chrono::milliseconds bound) const {
    // Checked only between waits, so the call can last up to about one `quiet` longer than the
    // bound.
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(_mutex);
    while (std::chrono::steady_clock::now() < giveUp) {
        const size_t seen = _frames.size();
        // Each new frame starts the wait afresh: with a quiet of 100 ms and frames at 0, 40 and 80
        // ms, it ends at about 180 ms with the third frame.
        _arrived.wait_for(lock, quiet, [&] { return _frames.size() != seen; });
        if (_frames.size() == seen)
            return _frames.empty() ? std::nullopt : std::optional<Frame>(_frames.back());
    }
    return std::nullopt;
}
