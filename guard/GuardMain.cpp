// korvo-lumdeck-guard: started by the program for each port it opens. It holds a
// duplicate of the port and the read end of a pipe whose only writer is the program,
// and nothing else. When the pipe ends without the program having said goodbye, the
// program is gone (crashed, killed, or ended by a lost display), and the interface
// would keep sending its last frame forever, so the guard sends the dark frame.
#include "dmx/DMXProMessage.h"
#include "dmx/Fixture.h"
#include "dmx/LampState.h"
#include "dmx/WriteAll.h"
#include "guard/GuardProtocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kPort = kGuardPortDescriptor;
constexpr int kPipe = kGuardPipeDescriptor;
// A line that takes nothing for this long is not going to; the guard gives up.
constexpr std::chrono::seconds kWriteBound{2};

bool portFailed(short revents) {
    return (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

bool darken(uint8_t left, uint8_t right) {
    // The program may have died in the middle of a message. A message is never longer
    // than this, so these zeros end whatever it began (a zero-filled rest is dark as
    // well), and the interface then waits for the next start byte.
    static const uint8_t zeros[kMessageSize] = {};
    uint8_t slots[kSlotCount] = {};
    slots[slotOf(Channel::leftBar)] = left;
    slots[slotOf(Channel::rightBar)] = right;
    uint8_t message[kMessageSize];
    composeMessage(slots, message);
    const auto deadline = std::chrono::steady_clock::now() + kWriteBound;
    return writeAll(kPort, zeros, sizeof zeros, deadline) &&
           writeAll(kPort, message, sizeof message, deadline);
}

// Nobody releases the port after us, so the exclusive use ends here. The exit status
// tells whether the lamp got its dark frame.
int leave(bool dark) {
    ::ioctl(kPort, TIOCNXCL);
    return dark ? 0 : 1;
}

}  // namespace

int main() {
    // The program ends the orderly way on these; should it not, the pipe's end tells,
    // so the guard must not go down with a session or a terminal before that.
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM, SIGQUIT})
        std::signal(ignored, SIG_IGN);

    const LampState start;
    uint8_t left = start.left;
    uint8_t right = start.right;
    uint8_t record[kGuardRecordSize];
    size_t have = 0;
    for (;;) {
        pollfd watched[2] = {{kPort, 0, 0}, {kPipe, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return leave(false);
        }
        if (portFailed(watched[0].revents))
            return leave(false);  // the interface is gone; nothing reaches the lamp any more
        if (watched[1].revents == 0)
            continue;
        const ssize_t n = ::read(kPipe, record + have, sizeof record - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return leave(darken(left, right));
        have += static_cast<size_t>(n);
        if (have < sizeof record)
            continue;
        have = 0;
        if (record[0] == kGuardLeave)
            return 0;
        if (record[0] == kGuardPositions) {
            left = record[1];
            right = record[2];
        }
    }
}
