#pragma once

#include "dmx/DMXProOutput.h"
#include "dmx/PortGuard.h"
#include "dmx/Positions.h"

#include <chrono>
#include <cstdint>
#include <optional>

// An open port of an adapter: the handle the adapter gave, and for a serial line the
// guard that darkens the lamp should the program end without closing the port. It has
// one owner: it can be moved, never copied, and the port is closed when its last owner
// goes.
class SerialPort {
public:
    // Closed.
    SerialPort() = default;
    // Opens `path` through the adapter. When that fails the port is closed, and errno
    // is what the adapter left.
    static SerialPort open(DMXProOutput adapter, const char* path);

    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    bool isOpen() const { return _handle >= 0; }
    // The adapter's port handle; -1 while closed.
    int32_t handle() const { return _handle; }

    // One frame of 512 slots through the adapter: 0 once written, else -1 with errno.
    // A frame written is the guard's heartbeat.
    int32_t send(const uint8_t* slots);
    // Where the bars stand in the frame about to go out.
    void tellGuard(Positions bars);
    // False while a serial line has no guard: it could not be started, or it went and
    // no new one could be started yet.
    bool guarded() const;
    // Sends the guard away, then closes the port through the adapter and returns what
    // closing returned; 0 when it was closed already.
    int32_t close();

private:
    void keepGuarded();

    DMXProOutput _adapter;
    int32_t _handle = -1;
    bool _needsGuard = false;  // a serial line: its dark frame is a message the guard can send
    std::optional<PortGuard> _guard;
    std::optional<Positions> _bars;  // as last told, for a guard started later
    std::chrono::steady_clock::time_point _nextGuardTry;
};
