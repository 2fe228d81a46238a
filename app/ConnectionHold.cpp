/*
 * Holds on to one interface and, while it is awaited, tries to reconnect through it from two
 * sides: the monitor's add events and a single-shot timer that re-arms itself. Both end in the
 * same attempt, guarded against re-entry, and a success or a call to stopWaiting ends the waiting.
 * The record for the next run goes through HeldConnection. takeUpLastRun only reads it back, so
 * waitForReturn has to follow before anything is tried.
 */
#include "app/ConnectionHold.h"

#include "discovery/InterfaceMonitor.h"

#include <array>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// After the first try at once: 1, 3, 7, 15 and 29 s after the loss, then only on events.
constexpr std::array<std::chrono::milliseconds, 6> kRetryPauses{0ms, 1000ms, 2000ms, 4000ms, 8000ms, 14000ms};

}  // namespace

ConnectionHold::ConnectionHold(std::function<std::vector<InterfaceIdentity>()> interfaces,
                               std::function<bool(const std::string& node)> reconnect,
                               std::function<void()> removed)
    : _interfaces(std::move(interfaces)), _reconnect(std::move(reconnect)), _removed(std::move(removed)) {
    _retry.setSingleShot(true);
    QObject::connect(&_retry, &QTimer::timeout, &_retry, [this] { retry(); });
}

// Defaulted here, where InterfaceMonitor is a complete type, which the unique_ptr needs to delete
// it.
ConnectionHold::~ConnectionHold() = default;

void ConnectionHold::watch() {
    _monitor =
        std::make_unique<InterfaceMonitor>([this](const InterfaceIdentity& interface) { added(interface); },
                                           [this](const InterfaceIdentity& interface) {
                                               if (_interface && interface.sameInterface(*_interface))
                                                   _removed();
                                           });
}

bool ConnectionHold::keeping() const {
    return HeldConnection::keeping();
}

void ConnectionHold::setKeeping(bool on) {
    HeldConnection::setKeeping(on);
    // The interface stays remembered, so waitForReturn works again once the option is back on.
    if (!on)
        stopWaiting();
}

void ConnectionHold::hold(const InterfaceIdentity& interface, int32_t model, const StreamInputs& stream) {
    _interface = interface;
    _model = model;
    stopWaiting();
    HeldConnection::hold({interface, model, stream});
}

void ConnectionHold::holdStream(const StreamInputs& stream) {
    HeldConnection::holdStream(stream);
}

void ConnectionHold::release() {
    _interface.reset();
    stopWaiting();
    HeldConnection::release();
}

std::optional<StreamInputs> ConnectionHold::takeUpLastRun() {
    const std::optional<HeldConnection::Record> held = HeldConnection::held();
    if (!held || !keeping())
        return std::nullopt;
    _interface = held->interface;
    _model = held->model;
    return held->stream;
}

bool ConnectionHold::waitForReturn() {
    if (!_interface || !keeping())
        return false;
    _waiting = true;
    _retries = 0;
    // Never from within the caller: the attempt runs the whole connection procedure.
    _retry.start(kRetryPauses[0]);
    return true;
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
    // Re-armed before the attempt, so that a success, through stopWaiting, cancels the next try.
    // The count runs from 1 to 6: the first run sets 1 and waits 1000 ms, the fifth sets 5 and
    // waits 14000 ms, the sixth arms nothing.
    if (++_retries < kRetryPauses.size())
        _retry.start(kRetryPauses[_retries]);
    for (const InterfaceIdentity& attached : _interfaces())
        if (attached.sameInterface(*_interface))
            return attempt(attached.node);
}

void ConnectionHold::attempt(const std::string& node) {
    // The procedure can wait in a modal alert, where events and timers run on.
    if (_attempting)
        return;
    _attempting = true;
    const bool connected = _reconnect(node);
    _attempting = false;
    // After a failure the waiting goes on, with the timer that retry armed or the next add event.
    if (connected)
        stopWaiting();
}
