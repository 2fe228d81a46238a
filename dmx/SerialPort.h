#pragma once

#include "dmx/DMXProOutput.h"
#include "dmx/PortGuard.h"
#include "dmx/Positions.h"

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
    int32_t send(const uint8_t* slots);
    // Where the bars stand in the frame about to go out.
    void tellGuard(Positions bars);
    // Sends the guard away, then closes the port through the adapter and returns what
    // closing returned; 0 when it was closed already.
    int32_t close();

private:
    DMXProOutput _adapter;
    int32_t _handle = -1;
    std::optional<PortGuard> _guard;
};
