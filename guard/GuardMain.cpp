// korvo-lumdeck-guard: started by the program for each port it opens. It holds a
// duplicate of the port, its end of a socket pair whose other end only the program
// holds, and the shared memory of the program's heartbeat, and nothing else. The
// program's output thread counts the heartbeat up after every frame it writes. When the
// count stands still for a second (the program is stopped, or stuck), the interface
// would keep sending the last frame, a strobe say, so the guard sends the dark frame and
// waits for the count to move again. When the socket ends without the program having
// said goodbye, the program is gone (crashed, killed, or ended by a lost display), and
// the guard sends the dark frame and leaves.
#include "dmx/DMXProMessage.h"
#include "dmx/Fixture.h"
#include "dmx/LampState.h"
#include "dmx/WriteAll.h"
#include "guard/GuardProtocol.h"
#include "guard/GuardWatch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPort = kGuardPortDescriptor;
constexpr int kPipe = kGuardPipeDescriptor;
constexpr std::chrono::milliseconds kSilence{kGuardSilenceMs};
constexpr int kLookMs = kGuardLookMs;
// A line that takes nothing for this long is not going to; the guard gives up.
constexpr std::chrono::seconds kWriteBound{2};

bool portFailed(short revents) {
    return (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

bool darken(uint8_t left, uint8_t right) {
    // The program may have stopped or died in the middle of a message. A message is
    // never longer than this, so the zeros ahead of the frame end whatever it began (a
    // zero-filled rest is dark as well), and the interface then waits for the next
    // start byte. One write, so that nothing of the program's comes in between.
    uint8_t slots[kSlotCount] = {};
    slots[slotOf(Channel::leftBar)] = left;
    slots[slotOf(Channel::rightBar)] = right;
    struct {
        uint8_t zeros[kMessageSize] = {};
        uint8_t message[kMessageSize];
    } bytes;
    static_assert(sizeof bytes == 2 * kMessageSize);
    composeMessage(slots, bytes.message);
    return writeAll(kPort, reinterpret_cast<const uint8_t*>(&bytes), sizeof bytes,
                    Clock::now() + kWriteBound);
}

// Nobody releases the port after us, so the exclusive use ends here. The exit status
// tells whether the lamp got its dark frame.
int leave(bool dark) {
    ::ioctl(kPort, TIOCNXCL);
    return dark ? 0 : 1;
}

// None when it cannot be mapped: the guard then still darkens the lamp when the program
// ends, only not while it is stopped.
const std::atomic<uint32_t>* mapHeartbeat() {
    void* const page =
        ::mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ, MAP_SHARED, kGuardHeartbeatDescriptor, 0);
    return page == MAP_FAILED ? nullptr : static_cast<const std::atomic<uint32_t>*>(page);
}

}  // namespace

int main() {
    // The program ends the orderly way on these; should it not, the socket's end tells,
    // so the guard must not go down with a session or a terminal before that.
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM, SIGQUIT})
        std::signal(ignored, SIG_IGN);

    const LampState start;
    uint8_t left = start.left;
    uint8_t right = start.right;
    const std::atomic<uint32_t>* const heartbeat = mapHeartbeat();
    uint32_t heard = heartbeat ? heartbeat->load(std::memory_order_relaxed) : 0;
    Clock::time_point lastWord = Clock::now();
    GuardState state = GuardState::watching;
    for (;;) {
        pollfd watched[2] = {{kPort, 0, 0}, {kPipe, POLLIN, 0}};
        const int ready = ::poll(watched, 2, heartbeat ? kLookMs : -1);
        if (ready < 0 && errno != EINTR)
            return leave(false);
        GuardEvent event;
        if (ready < 0) {
            continue;
        } else if (portFailed(watched[0].revents)) {
            event = GuardEvent::portFailed;
        } else if (watched[1].revents != 0) {
            uint8_t record[kGuardRecordSize] = {};
            const ssize_t n = ::read(kPipe, record, sizeof record);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                event = GuardEvent::programGone;
            } else if (record[0] == kGuardLeave) {
                event = GuardEvent::leave;
            } else {
                if (record[0] == kGuardPositions) {
                    left = record[1];
                    right = record[2];
                }
                continue;  // the bars of the frame about to go out; its heartbeat follows
            }
        } else if (!heartbeat) {
            continue;
        } else if (const uint32_t beat = heartbeat->load(std::memory_order_relaxed); beat != heard) {
            heard = beat;
            lastWord = Clock::now();
            event = GuardEvent::word;
        } else if (Clock::now() - lastWord >= kSilence) {
            event = GuardEvent::silence;
        } else {
            continue;
        }
        const GuardStep step = guardStep(state, event);
        const bool dark = step.darken && darken(left, right);
        state = step.next;
        if (state == GuardState::gone)
            return leave(event == GuardEvent::leave || dark);
    }
}
