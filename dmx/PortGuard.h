#pragma once

#include "dmx/Positions.h"

#include <optional>

#include <sys/types.h>

// The companion process korvo-lumdeck-guard that sends the dark frame when this program
// ends without closing its port. One for each open serial port, with one owner: a guard
// can be moved, never copied, and the guard of its last owner is sent away when that
// owner goes.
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

private:
    PortGuard(pid_t pid, int pipe) : _pid(pid), _pipe(pipe) {}
    void dismiss();

    pid_t _pid = -1;
    int _pipe = -1;  // write end; the guard holds the only read end
    std::optional<Positions> _told;
};
