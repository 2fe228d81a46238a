/*
 * Turns pad commands, bar moves and connection requests into changes of one lamp state, and writes
 * whole frames composed from it while the interface is open. The public calls enter the queue
 * through sync() or post(), and the private helpers run there already, so state, port and message
 * need no lock. Code on the queue must use the helpers, because a sync() from the queue's own
 * thread would wait for itself. A failed write closes the output from inside send(), so whoever
 * calls send() must look at the port again before relying on it.
 */
#include "dmx/Controller.h"

#include "dmx/Clock.h"
#include "dmx/Fixture.h"
#include "dmx/PositionsFile.h"
#include "dmx/SceneEngine.h"

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

constexpr std::chrono::nanoseconds kOutputPeriod{33333333};
// A line that has taken no frame for this long (seconds) is not just busy.
constexpr double kStallLimit = 1.0;
// The dark frame must reach the lamp, so it waits this long (seconds) for room.
constexpr double kDarkPatience = 0.5;
constexpr std::chrono::milliseconds kDarkRetryPause{5};

// EAGAIN counts as occupied because connectPort() takes its file lock without waiting, and a lock
// held elsewhere fails with that error.
std::string connectionFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return "Kabel getrennt. Kabel anschließen und erneut verbinden.";
    case EBUSY:
    case EAGAIN:
        return "Kabel belegt. In der anderen App freigeben und erneut verbinden.";
    default:
        return std::string("Kabel lässt sich nicht öffnen (") + std::strerror(error) + "). Anschluss prüfen.";
    }
}

std::string interruption(int error) {
    return std::string("USB-Ausgabe unterbrochen (") + std::strerror(error) + ") · erneut verbinden";
}

const char* lookText(int32_t look) {
    switch (look) {
    case kBlue:
        return "Verbunden · Blau";
    case kStrobe:
        return "STROBO aktiv";
    case kScene:
        return "Verbunden · Szene aktiv";
    default:
        return "Verbunden · dunkel";
    }
}

}  // namespace

Controller::Controller(DMXProOutput adapter, std::optional<std::filesystem::path> profileURL)
    : _adapter(std::move(adapter)), _profileURL(std::move(profileURL)) {
    // Without a profile, or when none can be read, the positions LampState starts with stay in
    // force.
    if (!_profileURL)
        return;
    if (const auto saved = readPositions(*_profileURL)) {
        _state.left = _state.lastLeft = saved->left;
        _state.right = _state.lastRight = saved->right;
    }
}

Controller::~Controller() {
    // The shell disconnects first; should it not have, the lamp still goes dark.
    disconnect();
    // This must follow disconnect(), which needs the running queue: a sync() after the shutdown
    // would never return.
    _queue.shutdown();
}

void Controller::connect(const std::string& path) {
    _queue.sync([&] {
        if (_port.isOpen() || path.empty())
            return;
        _state.resetToDark();
        _port = SerialPort::open(_adapter, path.c_str());
        if (!_port.isOpen()) {
            _message = connectionFailure(errno);
            return;
        }
        // The stall limit counts from the opening; with an older time here, a first frame left out
        // for a full queue would already count as a broken line.
        _lastWritten = monotonicNow();
        send();
        // The first frame may have failed and closed the port, and ticks must not start then.
        if (!_port.isOpen())
            return;
        _queue.startTicks(kOutputPeriod, [this] { send(); });
    });
}

void Controller::disconnect() {
    _queue.sync([this] {
        if (!_port.isOpen())
            return;
        const int error = sendDark();
        // The port is closed whether or not the dark frame got through; statusText() shows this
        // message once it is.
        _message = error == 0 ? "Getrennt · Dunkelbefehl gesendet" : interruption(error);
        closeOutput();
    });
}

void Controller::off() {
    _queue.sync([this] {
        // The state goes dark even with the port closed; send() then does nothing.
        _state.resetToDark();
        send();
    });
}

void Controller::blue() {
    _queue.sync([this] {
        if (!_port.isOpen() || _state.look == kStrobe)
            return;
        if (_state.look == kBlue)
            _state.resetToDark();
        else
            _state.look = kBlue;
        send();
    });
}

void Controller::strobe() {
    playPad(padNumber(Pad::strobe));
}

void Controller::playPad(int32_t pad) {
    playPad(pad, false);
}

StreamOutcome Controller::triggerStreamPad(int32_t pad) {
    StreamOutcome outcome;
    _queue.sync([&] { outcome = applyPlayPad(pad, true); });
    return outcome;
}

void Controller::triggerStreamPad(int32_t pad, std::function<void(StreamOutcome outcome)> applied) {
    _queue.post([this, pad, applied = std::move(applied)] { applied(applyPlayPad(pad, true)); });
}

bool Controller::playPad(int32_t pad, bool fromStream) {
    bool accepted = false;
    _queue.sync([&] { accepted = applyPlayPad(pad, fromStream).accepted(); });
    return accepted;
}

// Refused means a closed port or a number outside 1 to 9, or a write that closed the port;
// heldBack means that applyPad() ignored the pad and no frame was sent here.
StreamOutcome Controller::applyPlayPad(int32_t pad, bool fromStream) {
    using Kind = StreamOutcome::Kind;
    if (!_port.isOpen() || !isPadNumber(pad))
        return {Kind::refused, _state.level};
    if (applyPad(_state, pad, fromStream, monotonicNow()) == PadOutcome::ignored)
        return {Kind::heldBack, _state.level};
    send();
    if (padOf(pad) == Pad::strobe && _state.look == kStrobe) {
        const double deadline = _state.deadline;
        // after() has a single timer, so a new strobe replaces the wait of the one before.
        _queue.after(std::chrono::nanoseconds(1000000000), [this, deadline] { endStrobe(deadline); });
    }
    return {_port.isOpen() ? Kind::played : Kind::refused, _state.level};
}

void Controller::endStrobe(double deadline) {
    // A step that was already due when its strobe ended still runs, so the deadline it carries
    // must match the current one. It is a plain copy, never recomputed, which makes the exact
    // comparison of doubles sound.
    if (!_port.isOpen() || _state.look != kStrobe || _state.deadline != deadline)
        return;
    _state.resetToDark();
    send();
}

// Nothing is sent from here; the next tick carries the new value, about 33 ms later at most when
// on time.
void Controller::position(uint8_t value, bool left) {
    _queue.sync([&] {
        if (!_port.isOpen() || _state.look == kStrobe)
            return;
        if (_state.look == kScene && _state.pad == padNumber(Pad::special)) {
            // "Special" drives the bars itself: moving one ends it, and the other bar
            // stays where the scene left it instead of jumping back.
            _state.look = kDark;
            _state.deadline = 0;
            // Moving the left bar to 80 sets holdRight here, and below sets left to 80 and leaves
            // holdLeft off. The right bar's hold then lasts until that bar is moved or the state
            // is reset.
            _state.holdLeft = !left;
            _state.holdRight = left;
        }
        if (left) {
            // The left bar never goes below 1, so 0 becomes 1; the right bar takes 0 as it is.
            _state.left = value <= 1 ? 1 : value;
            _state.holdLeft = false;
        } else {
            _state.right = value;
            _state.holdRight = false;
        }
    });
}

void Controller::brightness(uint8_t value) {
    _queue.sync([&] { _state.level = value; });
}

// These are the positions set by hand or profile, not the lastLeft and lastRight that status()
// shows.
Positions Controller::positions() {
    Positions result{};
    _queue.sync([&] { result = {_state.left, _state.right}; });
    return result;
}

// The file is written on the caller's thread, so a slow disk does not delay frames. _saveNotice is
// likewise used outside the queue, so this and saveNotice() belong on one thread. Without a
// profile or connection the earlier notice stays.
bool Controller::savePositions() {
    if (!_profileURL || !connected())
        return false;
    const Positions current = positions();
    if (const auto failure = writePositions(*_profileURL, current)) {
        _saveNotice = "Speichern fehlgeschlagen · " + *failure;
        return false;
    }
    _saveNotice = "Default gespeichert · links " + std::to_string(current.left) + " / rechts " +
                  std::to_string(current.right);
    return true;
}

std::string Controller::saveNotice() const {
    return _saveNotice.value_or(std::string());
}

std::string Controller::status() {
    std::string text;
    _queue.sync([&] { text = statusText(); });
    return text;
}

std::string Controller::statusText() const {
    if (!_port.isOpen())
        return _message;
    return std::string(lookText(_state.look)) + " · DMX links " + std::to_string(_state.lastLeft) +
           " / rechts " + std::to_string(_state.lastRight);
}

bool Controller::connected() {
    bool open = false;
    _queue.sync([&] { open = _port.isOpen(); });
    return open;
}

bool Controller::flashing() {
    bool strobing = false;
    _queue.sync([&] { strobing = _state.look == kStrobe; });
    return strobing;
}

int32_t Controller::activePad() {
    int32_t pad = 0;
    _queue.sync([&] { pad = runningPad(); });
    return pad;
}

// The strobe look reports pad 8 whatever `pad` holds; blue and dark report 0.
int32_t Controller::runningPad() const {
    if (_state.look == kStrobe)
        return padNumber(Pad::strobe);
    if (_state.look == kScene)
        return _state.pad;
    return 0;
}

Controller::Snapshot Controller::snapshot() {
    Snapshot result;
    _queue.sync([&] {
        result.connected = _port.isOpen();
        result.flashing = _state.look == kStrobe;
        result.activePad = runningPad();
        result.status = statusText();
        result.positions = {_state.left, _state.right};
    });
    return result;
}

void Controller::send() {
    if (!_port.isOpen())
        return;
    const int error = writeFrame();
    // A frame left out for a full queue loses nothing: every frame is the whole
    // state, and the next tick brings the current one. A line that has taken none
    // for a second is broken all the same.
    if (error == 0 || (error == EAGAIN && monotonicNow() - _lastWritten < kStallLimit))
        return;
    _message = interruption(error);
    closeOutput();
}

int Controller::sendDark() {
    _state.resetToDark();
    const double giveUp = monotonicNow() + kDarkPatience;
    int error = writeFrame();
    // Only a full queue is worth another try. The waiting happens on the output thread, so ticks
    // and other commands stand still meanwhile.
    while (error == EAGAIN && monotonicNow() < giveUp) {
        std::this_thread::sleep_for(kDarkRetryPause);
        error = writeFrame();
    }
    return error;
}

int Controller::writeFrame() {
    composeFrame(_state, monotonicNow(), _slots);
    _port.tellGuard({_state.lastLeft, _state.lastRight});
    if (_port.send(_slots.data()) < 0)
        return errno != 0 ? errno : EIO;  // a failed write must never pass for a written one
    _lastWritten = monotonicNow();
    return 0;
}

// The reset makes queries report no strobe or pad after a lost connection. This may run inside a
// tick, which stopTicks() allows for, and a strobe end still waiting finds the port closed and
// does nothing.
void Controller::closeOutput() {
    _state.resetToDark();
    _queue.stopTicks();
    _port.close();
}
