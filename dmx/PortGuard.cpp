#include "dmx/PortGuard.h"

#include "guard/GuardProtocol.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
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

pid_t spawnGuard(const std::string& path, int port, int pipe) {
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, port, kGuardPortDescriptor);
    posix_spawn_file_actions_adddup2(&setup.actions, pipe, kGuardPipeDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, kGuardPipeDescriptor + 1);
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

}  // namespace

std::optional<PortGuard> PortGuard::start(int port) {
    const std::string path = guardPath();
    int ends[2];
    if (path.empty() || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    // The child's dup2 steps must not overwrite a source a later step still needs;
    // copies above both targets cannot be.
    const int portCopy = ::fcntl(port, F_DUPFD_CLOEXEC, kGuardPipeDescriptor + 1);
    const int pipeCopy = ::fcntl(ends[0], F_DUPFD_CLOEXEC, kGuardPipeDescriptor + 1);
    ::close(ends[0]);
    const pid_t pid = portCopy < 0 || pipeCopy < 0 ? -1 : spawnGuard(path, portCopy, pipeCopy);
    if (portCopy >= 0)
        ::close(portCopy);
    if (pipeCopy >= 0)
        ::close(pipeCopy);
    if (pid < 0) {
        ::close(ends[1]);
        return std::nullopt;
    }
    // Only the program speaks.
    ::shutdown(ends[1], SHUT_RD);
    return PortGuard(pid, ends[1]);
}

PortGuard::PortGuard(PortGuard&& other) noexcept
    : _pid(std::exchange(other._pid, -1)),
      _pipe(std::exchange(other._pipe, -1)),
      _told(other._told),
      _gone(other._gone) {}

PortGuard& PortGuard::operator=(PortGuard&& other) noexcept {
    if (this != &other) {
        dismiss();
        _pid = std::exchange(other._pid, -1);
        _pipe = std::exchange(other._pipe, -1);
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
    say(kGuardHeartbeat, 0, 0);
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
