#include "app/ConnectionKeeper.h"

#include "discovery/UdevTtys.h"

#include <QTimer>

#include <array>
#include <utility>

namespace {

using std::chrono::seconds;

const QString kKeep = QStringLiteral("KeepConnection");
const QString kHolding = QStringLiteral("LastRun/Holding");
const QString kModel = QStringLiteral("LastRun/Model");
const QString kSerial = QStringLiteral("LastRun/Serial");
const QString kUsbPort = QStringLiteral("LastRun/UsbPort");
const QString kWebhook = QStringLiteral("LastRun/Webhook");
const QString kPreview = QStringLiteral("LastRun/Preview");
const QString kLevel = QStringLiteral("LastRun/Level");
const QString kLeft = QStringLiteral("LastRun/Left");
const QString kRight = QStringLiteral("LastRun/Right");
const QString kField = QStringLiteral("LastRun/Field");

// After a wake the unit's node may take a while to come back, and a unit that stayed
// attached sends no add event at all; so a few tries, ever further apart, counted from
// the wake and none later than 30 s after it.
constexpr std::array kWakeRetries{seconds(1), seconds(3), seconds(7), seconds(15), seconds(30)};

std::optional<int> number(const QSettings& settings, const QString& key, int lowest, int highest) {
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::optional<bool> flag(const QSettings& settings, const QString& key) {
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key).toBool();
}

std::optional<InterfaceIdentity> heldInterface(const QSettings& settings) {
    if (!settings.contains(kUsbPort))
        return std::nullopt;
    InterfaceIdentity held;
    held.usbPort = settings.value(kUsbPort).toString().toStdString();
    if (settings.contains(kSerial))
        held.serial = settings.value(kSerial).toString().toStdString();
    return held;
}

}  // namespace

ConnectionKeeper::ConnectionKeeper(Attempt attempt, Attached attached, Later later)
    : _attempt(std::move(attempt)),
      _attached(std::move(attached)),
      _later(std::move(later)),
      _settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")) {
    if (!_attached)
        _attached = [] { return UdevTtys().attached(); };
    if (!_later)
        _later = [this](std::chrono::milliseconds delay, std::function<void()> due) {
            QTimer::singleShot(delay, &_timers, std::move(due));
        };
    _keep = _settings.value(kKeep, false).toBool();
    _holding = _settings.value(kHolding, false).toBool();
    _held = heldInterface(_settings);
    _model = number(_settings, kModel, 0, 1).value_or(0);
}

void ConnectionKeeper::setKeepConnection(bool on) {
    _keep = on;
    _settings.setValue(kKeep, on);
    _settings.sync();
    if (on)
        attemptIfAttached();
    else
        stopRetries();
}

void ConnectionKeeper::launched() {
    attemptIfAttached();
}

void ConnectionKeeper::connected(int32_t model, const std::optional<InterfaceIdentity>& interface) {
    _connected = true;
    _attempting = false;
    _returned.reset();
    stopRetries();
    _model = model;
    _held = interface;
    _settings.setValue(kModel, model);
    if (interface) {
        _settings.setValue(kUsbPort, QString::fromStdString(interface->usbPort));
        if (interface->serial)
            _settings.setValue(kSerial, QString::fromStdString(*interface->serial));
        else
            _settings.remove(kSerial);
    } else {
        _settings.remove(kUsbPort);
        _settings.remove(kSerial);
    }
    setHolding(true);
}

void ConnectionKeeper::lost() {
    if (!_connected)
        return;
    _connected = false;
    if (const std::optional<InterfaceIdentity> returned = std::exchange(_returned, std::nullopt);
        returned && mayAttempt())
        attemptOn(returned->node);
}

void ConnectionKeeper::endedByUser() {
    _connected = false;
    _returned.reset();
    stopRetries();
    setHolding(false);
}

void ConnectionKeeper::quitting() {
    _quitting = true;
    stopRetries();
    _settings.sync();
}

void ConnectionKeeper::interfaceAdded(const InterfaceIdentity& interface) {
    if (!_held || !_held->sameInterface(interface))
        return;
    // Plugged in again so quickly that the old connection's end has not been told yet.
    if (_connected)
        _returned = interface;
    else if (mayAttempt())
        attemptOn(interface.node);
}

void ConnectionKeeper::sleeping() {
    _connected = false;
    _returned.reset();
}

void ConnectionKeeper::woke() {
    stopRetries();
    if (!_keep || !_holding || _connected)
        return;
    const unsigned round = _wake;
    for (const seconds delay : kWakeRetries)
        _later(delay, [this, round] {
            if (round == _wake)
                attemptIfAttached();
        });
}

void ConnectionKeeper::attemptEnded() {
    _attempting = false;
}

bool ConnectionKeeper::waiting() const {
    return _keep && _holding && !_connected && _held && !_quitting;
}

std::optional<CarryOver> ConnectionKeeper::carryOver() const {
    const std::optional<bool> webhook = flag(_settings, kWebhook);
    const std::optional<bool> preview = flag(_settings, kPreview);
    const std::optional<int> level = number(_settings, kLevel, 0, 255);
    const std::optional<int> left = number(_settings, kLeft, 1, 255);
    const std::optional<int> right = number(_settings, kRight, 0, 255);
    const std::optional<int> field = number(_settings, kField, 1, 9);
    if (!webhook || !preview || !level || !left || !right || !field)
        return std::nullopt;
    return CarryOver{*webhook,
                     *preview,
                     static_cast<uint8_t>(*level),
                     static_cast<uint8_t>(*left),
                     static_cast<uint8_t>(*right),
                     *field};
}

void ConnectionKeeper::setCarryOver(const CarryOver& carryOver) {
    // Not synced here: the bars and the level change on every step of a drag, and the
    // event loop writes the settings out soon after anyway.
    _settings.setValue(kWebhook, carryOver.webhook);
    _settings.setValue(kPreview, carryOver.preview);
    _settings.setValue(kLevel, static_cast<int>(carryOver.level));
    _settings.setValue(kLeft, static_cast<int>(carryOver.left));
    _settings.setValue(kRight, static_cast<int>(carryOver.right));
    _settings.setValue(kField, carryOver.field);
}

bool ConnectionKeeper::mayAttempt() const {
    return waiting() && !_attempting;
}

void ConnectionKeeper::attemptOn(const std::string& path) {
    _attempting = true;
    _attempt(path, _model);
}

void ConnectionKeeper::attemptIfAttached() {
    if (!mayAttempt())
        return;
    for (const InterfaceIdentity& interface : _attached())
        if (interface.sameInterface(*_held)) {
            attemptOn(interface.node);
            return;
        }
}

void ConnectionKeeper::stopRetries() {
    ++_wake;
}

void ConnectionKeeper::setHolding(bool holding) {
    _holding = holding;
    _settings.setValue(kHolding, holding);
    // Written now: a crash a moment later must still find it.
    _settings.sync();
}
