// lumdeck-try-lamp <program> [arguments …]: a lamp to try the program with by hand.
// It plugs a fake "Eurolite USB-DMX512 PRO Cable Interface" under umockdev, whose tty is
// a pseudo-terminal, starts the program in that testbed, and prints each frame that
// arrives with the channels it changed. Lines on standard input:
//   plug   plugs the interface in (it starts plugged)
//   pull   pulls it out
//   quit   ends the program with SIGTERM, then itself (so does Ctrl-C)
// The lamp keeps no descriptor of the terminal's slave side open: the program's busy
// check (lsof) would see it and answer that another program holds the port.
#include "app/test/UsbInterfaces.h"

#include "testing/DMXProDecoder.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// While no one has the slave side open, the master only reports a hang-up; it is looked
// at again this often until the program opens the port.
constexpr int kHungUpLookMs = 50;
// After the program ended, how long its guard may still send its last frames.
constexpr auto kAfterEnd = std::chrono::seconds(2);

// The master side of a pseudo-terminal whose slave path the program opens as its port.
class Wire {
public:
    Wire() {
        _master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (_master < 0 || ::grantpt(_master) != 0 || ::unlockpt(_master) != 0) {
            std::perror("pseudo-terminal");
            std::exit(1);
        }
        _path = ::ptsname(_master);
        // Raw from the start, like an interface; the slave is closed again at once.
        const int slave = ::open(_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0) {
            termios tio{};
            ::tcgetattr(slave, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
            ::close(slave);
        }
    }
    ~Wire() { ::close(_master); }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    int handle() const { return _master; }
    const std::string& path() const { return _path; }

    // Reads what is there; false once no slave is open and nothing is left.
    template <typename Feed>
    bool drain(Feed feed) {
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::read(_master, buffer, sizeof buffer);
            if (n > 0) {
                feed(buffer, static_cast<size_t>(n));
                continue;
            }
            return n < 0 && errno == EAGAIN;
        }
    }

private:
    int _master = -1;
    std::string _path;
};

// Prints a frame's changes against the one before, stamped with the seconds since start.
class FramePrinter {
public:
    explicit FramePrinter(Clock::time_point start) : _start(start) {}

    void frame(const DMXProDecoder::Slots& slots) {
        ++_count;
        std::string changes;
        const bool first = !_last.has_value();
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            const int before = first ? 0 : (*_last)[slot];
            if (slots[slot] == before && !(first && slot < kLampChannels))
                continue;
            changes += "  " + std::to_string(slot + 1) + ":" + std::to_string(slots[slot]);
        }
        _last = slots;
        if (!changes.empty())
            say("frame " + std::to_string(_count) + changes);
    }

    void say(const std::string& line) const {
        const double seconds = std::chrono::duration<double>(Clock::now() - _start).count();
        std::printf("%9.3f s  %s\n", seconds, line.c_str());
        std::fflush(stdout);
    }

    // The channels of the lamp, shown in full in the first frame.
    static constexpr size_t kLampChannels = 17;

private:
    Clock::time_point _start;
    std::optional<DMXProDecoder::Slots> _last;
    size_t _count = 0;
};

pid_t start(char** command, const sigset_t& blocked) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
        ::execvp(command[0], command);
        std::perror(command[0]);
        std::_Exit(127);
    }
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    return child;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumdeck-try-lamp <program> [arguments …]\n");
        return 2;
    }
    runUnderUmockdev(LUMDECK_IOCTL_PASSTHROUGH);
    // Ctrl-C reaches the program too; the lamp stays to show its last frames. Blocked
    // before umockdev starts threads of its own, or one of them would take the signals.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&blocked, number);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    const int signals = ::signalfd(-1, &blocked, SFD_CLOEXEC);

    FramePrinter printer(Clock::now());
    DMXProDecoder decoder([&](const DMXProDecoder::Slots& slots) { printer.frame(slots); });
    // A pulled interface takes its port with it: the program's open port fails as on a
    // real unit, and plugging in again brings a new one.
    std::optional<Wire> wire;
    UsbInterfaces usb;
    const auto pull = [&] {
        usb.pull();
        wire.reset();
    };
    const auto plug = [&] {
        pull();
        wire.emplace();
        usb.plug({.node = wire->path()});
        printer.say("interface plugged in, its port is " + wire->path());
    };
    plug();
    printer.say("commands: plug, pull, quit");

    const pid_t child = start(argv + 1, blocked);

    bool portOpen = false;
    const auto feed = [&](const uint8_t* bytes, size_t count) {
        if (!portOpen)
            printer.say("port opened");
        portOpen = true;
        decoder.feed(bytes, count);
    };
    std::optional<Clock::time_point> ended;
    int status = 0;
    std::string input;
    bool stdinOpen = true;
    while (!ended || Clock::now() < *ended + kAfterEnd) {
        std::array<pollfd, 3> watched{{{signals, POLLIN, 0},
                                       {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0},
                                       {portOpen && wire ? wire->handle() : -1, POLLIN, 0}}};
        ::poll(watched.data(), watched.size(), portOpen ? -1 : kHungUpLookMs);
        if (watched[0].revents & POLLIN) {
            signalfd_siginfo signal{};
            if (::read(signals, &signal, sizeof signal) == sizeof signal) {
                if (signal.ssi_signo == SIGCHLD && ::waitpid(child, &status, WNOHANG) == child) {
                    printer.say("the program ended");
                    ended = Clock::now();
                } else if (signal.ssi_signo != SIGCHLD) {
                    ::kill(child, SIGTERM);
                }
            }
        }
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                stdinOpen = false;
            input.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
            for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
                const std::string command = input.substr(0, end);
                if (command == "plug") {
                    plug();
                } else if (command == "pull") {
                    pull();
                    printer.say("interface pulled out");
                } else if (command == "quit") {
                    ::kill(child, SIGTERM);
                } else if (!command.empty()) {
                    printer.say("commands: plug, pull, quit");
                }
            }
        }
        const bool open = wire && wire->drain(feed);
        if (open != portOpen)
            printer.say(open ? "port opened" : "port closed");
        portOpen = open;
        if (ended && !open)
            break;
    }
    if (decoder.rejected() > 0)
        printer.say(std::to_string(decoder.rejected()) + " messages were not DMX frames");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
