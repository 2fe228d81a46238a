#include "dmx/PortGuard.h"

#include "guard/GuardProtocol.h"

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A guard that was told to leave and has not within this bound is stuck; it is killed,
// since the port it holds would stay locked against the next connection. A guard that
// has gone already is reaped at once.
constexpr int kLeaveBoundMs = 1000;

// Beside the program when installed, at the same place relative to the executables in
// the build tree.
std::string guardPath() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string path(self, static_cast<size_t>(length));
    path.erase(path.rfind('/') + 1);
    return path + LUMDECK_GUARD_DIR "/korvo-lumdeck-guard";
}

// One packet, never waiting: a full socket drops it (EAGAIN), and a guard that has
// gone makes it fail at once (EPIPE), without raising SIGPIPE in the program.
int writeRecord(int socket, uint8_t kind, uint8_t first, uint8_t second) {
    const uint8_t record[kGuardRecordSize] = {kind, first, second};
    if (::send(socket, record, sizeof record, MSG_NOSIGNAL | MSG_DONTWAIT) == kGuardRecordSize)
        return 0;
    return errno;
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

pid_t spawnGuard(const std::string& path, int port, int pipe, int heartbeat) {
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, port, kGuardPortDescriptor);
    posix_spawn_file_actions_adddup2(&setup.actions, pipe, kGuardPipeDescriptor);
    posix_spawn_file_actions_adddup2(&setup.actions, heartbeat, kGuardHeartbeatDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, kGuardHeartbeatDescriptor + 1);
    // Its own session: a terminal's Ctrl+C or hang-up that ends the program must
    // leave the guard to do its work. Signals as a fresh process has them.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char* environment[] = {nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, environment) != 0)
        return -1;
    return pid;
}

// A descriptor of our own while a guard is being started.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0)
            ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return _fd; }
    // Above every descriptor the guard is given, so that none of the child's dup2 steps
    // overwrites a source a later step still needs.
    Descriptor high() const {
        return Descriptor(::fcntl(_fd, F_DUPFD_CLOEXEC, kGuardHeartbeatDescriptor + 1));
    }
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

}  // namespace

std::optional<PortGuard> PortGuard::start(int port) {
    const std::string path = guardPath();
    int ends[2];
    if (path.empty() || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    Descriptor ours(ends[1]);
    const Descriptor theirs = Descriptor(ends[0]).high();
    const Descriptor portCopy = Descriptor(::fcntl(port, F_DUPFD_CLOEXEC, kGuardHeartbeatDescriptor + 1));
    const Descriptor heartbeat = Descriptor(::memfd_create("korvo-lumdeck-heartbeat", MFD_CLOEXEC)).high();
    if (theirs.get() < 0 || portCopy.get() < 0 || heartbeat.get() < 0 ||
        ::ftruncate(heartbeat.get(), sizeof(std::atomic<uint32_t>)) != 0)
        return std::nullopt;
    void* const page = ::mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED,
                              heartbeat.get(), 0);
    if (page == MAP_FAILED)
        return std::nullopt;
    auto* const beat = new (page) std::atomic<uint32_t>(0);
    const pid_t pid = spawnGuard(path, portCopy.get(), theirs.get(), heartbeat.get());
    if (pid < 0) {
        ::munmap(page, sizeof(std::atomic<uint32_t>));
        return std::nullopt;
    }
    // Only the program speaks.
    ::shutdown(ours.get(), SHUT_RD);
    return PortGuard(pid, ours.release(), beat);
}

PortGuard::PortGuard(PortGuard&& other) noexcept
    : _pid(std::exchange(other._pid, -1)),
      _pipe(std::exchange(other._pipe, -1)),
      _heartbeat(std::exchange(other._heartbeat, nullptr)),
      _told(other._told),
      _gone(other._gone) {}

PortGuard& PortGuard::operator=(PortGuard&& other) noexcept {
    if (this != &other) {
        dismiss();
        _pid = std::exchange(other._pid, -1);
        _pipe = std::exchange(other._pipe, -1);
        _heartbeat = std::exchange(other._heartbeat, nullptr);
        _told = other._told;
        _gone = other._gone;
    }
    return *this;
}

PortGuard::~PortGuard() {
    dismiss();
}

void PortGuard::tell(Positions bars) {
    if (bars == _told)
        return;
    // A full socket drops the record; the next frame tries again.
    if (say(kGuardPositions, bars.left, bars.right))
        _told = bars;
}

void PortGuard::heartbeat() {
    if (_heartbeat)
        _heartbeat->fetch_add(1, std::memory_order_relaxed);
}

bool PortGuard::gone() {
    if (_pipe >= 0 && !_gone) {
        pollfd peer{_pipe, 0, 0};
        _gone = ::poll(&peer, 1, 0) == 1 && (peer.revents & (POLLHUP | POLLERR)) != 0;
    }
    return _gone;
}

bool PortGuard::say(uint8_t kind, uint8_t first, uint8_t second) {
    if (_pipe < 0 || _gone)
        return false;
    const int error = writeRecord(_pipe, kind, first, second);
    // Anything but a full socket means that nobody reads the other end any more.
    _gone = error != 0 && error != EAGAIN && error != EINTR;
    return error == 0;
}

void PortGuard::dismiss() {
    if (_pid < 0)
        return;
    say(kGuardLeave, 0, 0);
    ::close(_pipe);
    _pipe = -1;
    if (_heartbeat)
        ::munmap(_heartbeat, sizeof(std::atomic<uint32_t>));
    _heartbeat = nullptr;
    // Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, _pid, 0));
    if (process >= 0) {
        pollfd gone{process, POLLIN, 0};
        if (::poll(&gone, 1, kLeaveBoundMs) == 0)
            ::kill(_pid, SIGKILL);
        ::close(process);
    }
    while (::waitpid(_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    _pid = -1;
}
