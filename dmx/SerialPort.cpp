#include "dmx/SerialPort.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

SerialPort SerialPort::open(DMXProOutput adapter, const char* path) {
    SerialPort port;
    port._handle = adapter.openPort(path);
    if (port._handle < 0)
        return port;
    // Only a serial line gets a guard: its dark frame is a DMX USB PRO message, and the
    // handle of a recorder or a file is nothing it could darken.
    if (::isatty(port._handle) == 1)
        port._guard = PortGuard::start(port._handle);
    port._adapter = std::move(adapter);
    return port;
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : _adapter(std::move(other._adapter)),
      _handle(std::exchange(other._handle, -1)),
      _guard(std::exchange(other._guard, std::nullopt)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        _adapter = std::move(other._adapter);
        _handle = std::exchange(other._handle, -1);
        _guard = std::exchange(other._guard, std::nullopt);
    }
    return *this;
}

SerialPort::~SerialPort() {
    close();
}

int32_t SerialPort::send(const uint8_t* slots) {
    if (_handle < 0) {
        errno = EBADF;
        return -1;
    }
    return _adapter.sendSlots(_handle, slots);
}

void SerialPort::tellGuard(Positions bars) {
    if (_guard)
        _guard->tell(bars);
}

int32_t SerialPort::close() {
    if (_handle < 0)
        return 0;
    // Before the port closes, so the guard never writes after the last frame.
    _guard.reset();
    return _adapter.closePort(std::exchange(_handle, -1));
}
