#pragma once

#include "dmx/Positions.h"

#include <atomic>
#include <cstdint>
#include <optional>

#include <sys/types.h>

// The companion process korvo-lumdeck-guard that sends the dark frame when this program
// ends without closing its port, or stops writing frames for a second. One for each open
// serial port, with one owner: a guard can be moved, never copied, and the guard of its
// last owner is sent away when that owner goes.
class PortGuard {
public:
    // A guard holding a duplicate of the port; none when it cannot be started, and the
    // port then works without one.
    static std::optional<PortGuard> start(int port);

    PortGuard(PortGuard&& other) noexcept;
    PortGuard& operator=(PortGuard&& other) noexcept;
    PortGuard(const PortGuard&) = delete;
    PortGuard& operator=(const PortGuard&) = delete;
    // Sends the guard away without a word to the lamp and waits until it has gone.
    ~PortGuard();

    // Where the bars stand in the frame about to go out: the guard's dark frame keeps
    // them there.
    void tell(Positions bars);
    // A frame has just been written. Without one for a second the guard darkens the lamp
    // itself, until the next. One store to memory the guard reads: no call, no wait.
    void heartbeat();
    // The guard is no longer there: it died or was killed, and its end of the socket has
    // closed. One look that never waits.
    bool gone();

private:
    PortGuard(pid_t pid, int pipe, std::atomic<uint32_t>* heartbeat)
        : _pid(pid), _pipe(pipe), _heartbeat(heartbeat) {}
    // Whether the record was taken.
    bool say(uint8_t kind, uint8_t first, uint8_t second);
    void dismiss();

    pid_t _pid = -1;
    int _pipe = -1;  // the program's end of the socket pair; the guard holds the other
    std::atomic<uint32_t>* _heartbeat = nullptr;  // in memory shared with the guard
    std::optional<Positions> _told;
    bool _gone = false;
};
