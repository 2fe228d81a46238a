#pragma once

#include <cstdint>
#include <optional>

#include <sys/types.h>

// The companion process korvo-lumdeck-guard that sends the dark frame when this
// program ends without releasing its port. One for each open port.
class PortGuard {
public:
    // A guard holding a duplicate of the port; none when it cannot be started, and
    // the port then works without one.
    static std::optional<PortGuard> start(int port);

    // Channels 1 and 3 of the frame about to go out: the guard's dark frame keeps the
    // bars where the last frame put them.
    void tell(uint8_t left, uint8_t right);
    // Sends the guard away without a word to the lamp and waits until it has gone.
    void dismiss();

private:
    PortGuard(pid_t pid, int pipe) : _pid(pid), _pipe(pipe) {}

    pid_t _pid;
    int _pipe;  // write end; the guard holds the only read end
    int _toldLeft = -1;
    int _toldRight = -1;
};
