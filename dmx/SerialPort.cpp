#include "dmx/SerialPort.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace {

constexpr std::chrono::seconds kGuardRetry{1};

}  // namespace

SerialPort SerialPort::open(DMXProOutput adapter, const char* path) {
    SerialPort port;
    port._handle = adapter.openPort(path);
    if (port._handle < 0)
        return port;
    // Only a serial line gets a guard: its dark frame is a DMX USB PRO message, and the
    // handle of a recorder or a file is nothing it could darken.
    port._needsGuard = ::isatty(port._handle) == 1;
    if (port._needsGuard)
        port._guard = PortGuard::start(port._handle);
    port._adapter = std::move(adapter);
    return port;
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : _adapter(std::move(other._adapter)),
      _handle(std::exchange(other._handle, -1)),
      _needsGuard(std::exchange(other._needsGuard, false)),
      _guard(std::exchange(other._guard, std::nullopt)),
      _bars(other._bars),
      _nextGuardTry(other._nextGuardTry) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        _adapter = std::move(other._adapter);
        _handle = std::exchange(other._handle, -1);
        _needsGuard = std::exchange(other._needsGuard, false);
        _guard = std::exchange(other._guard, std::nullopt);
        _bars = other._bars;
        _nextGuardTry = other._nextGuardTry;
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
    const int32_t sent = _adapter.sendSlots(_handle, slots);
    if (sent == 0)
        keepGuarded();
    return sent;
}

void SerialPort::tellGuard(Positions bars) {
    _bars = bars;
    if (_guard)
        _guard->tell(bars);
}

bool SerialPort::guarded() const {
    return !_needsGuard || _guard.has_value();
}

// After each frame written. A guard that has gone is reaped and a new one started for
// the port, told where the bars stand; one that cannot be started is tried again each
// second, and meanwhile guarded() says so.
void SerialPort::keepGuarded() {
    const int saved = errno;
    if (_guard && _guard->gone())
        _guard.reset();
    if (!_guard && _needsGuard && std::chrono::steady_clock::now() >= _nextGuardTry) {
        _guard = PortGuard::start(_handle);
        _nextGuardTry = std::chrono::steady_clock::now() + kGuardRetry;
        if (_guard && _bars)
            _guard->tell(*_bars);
    }
    if (_guard)
        _guard->heartbeat();
    errno = saved;
}

int32_t SerialPort::close() {
    if (_handle < 0)
        return 0;
    // Before the port closes, so the guard never writes after the last frame.
    _guard.reset();
    _needsGuard = false;
    return _adapter.closePort(std::exchange(_handle, -1));
}
