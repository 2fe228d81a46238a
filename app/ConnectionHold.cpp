#include "app/ConnectionHold.h"

#include <array>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// After the first try at once: 1, 3, 7, 15 and 29 s after the loss, then only on events.
constexpr std::array<std::chrono::milliseconds, 6> kRetryPauses{0ms, 1000ms, 2000ms, 4000ms, 8000ms, 14000ms};

}  // namespace

ConnectionHold::ConnectionHold(std::function<std::optional<std::string>(const InterfaceIdentity&)> locate,
                               std::function<bool(const std::string& node)> reconnect)
    : _locate(std::move(locate)), _reconnect(std::move(reconnect)) {
    _retry.setSingleShot(true);
    QObject::connect(&_retry, &QTimer::timeout, &_retry, [this] { retry(); });
}

void ConnectionHold::hold(const InterfaceIdentity& interface, int32_t model) {
    _interface = interface;
    _model = model;
    stopWaiting();
}

void ConnectionHold::release() {
    _interface.reset();
    stopWaiting();
}

void ConnectionHold::waitForReturn() {
    if (!_interface)
        return;
    _waiting = true;
    _retries = 0;
    // Never from within the caller: the attempt runs the whole connection procedure.
    _retry.start(kRetryPauses[0]);
}

void ConnectionHold::stopWaiting() {
    _waiting = false;
    _retry.stop();
}

void ConnectionHold::added(const InterfaceIdentity& interface) {
    if (_waiting && _interface && interface.sameInterface(*_interface))
        attempt(interface.node);
}

void ConnectionHold::retry() {
    if (!_waiting || !_interface)
        return;
    if (++_retries < kRetryPauses.size())
        _retry.start(kRetryPauses[_retries]);
    if (const std::optional<std::string> node = _locate(*_interface))
        attempt(*node);
}

void ConnectionHold::attempt(const std::string& node) {
    // The procedure can wait in a modal alert, where events and timers run on.
    if (_attempting)
        return;
    _attempting = true;
    const bool connected = _reconnect(node);
    _attempting = false;
    if (connected)
        stopWaiting();
}
