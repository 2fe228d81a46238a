/*
 * Carries state from one run to the next through QSettings. The constructor reads the holding
 * flag, model and unit once; the desk's state is read only when asked for. New desk states gather
 * in _pending until the timer, a flush or setHolding calls write, which stores the latest and
 * syncs. setUnit changes the settings without a sync of its own, so setHolding belongs after it.
 */
#include "app/LastRun.h"

#include <chrono>

namespace {

const QString kHolding = QStringLiteral("LastRun/Holding");
const QString kModel = QStringLiteral("LastRun/Model");
const QString kSerial = QStringLiteral("LastRun/Serial");
const QString kUsbPort = QStringLiteral("LastRun/UsbPort");
const QString kVendor = QStringLiteral("LastRun/Vendor");
const QString kProduct = QStringLiteral("LastRun/Product");
const QString kName = QStringLiteral("LastRun/Name");
const QString kWebhook = QStringLiteral("LastRun/Webhook");
const QString kPreview = QStringLiteral("LastRun/Preview");
const QString kLevel = QStringLiteral("LastRun/Level");
const QString kLeft = QStringLiteral("LastRun/Left");
const QString kRight = QStringLiteral("LastRun/Right");
const QString kField = QStringLiteral("LastRun/Field");

// Rejects instead of clamping: with a range of 0 to 255, a stored 300 gives nothing, just as a
// missing key or text that is no number does.
std::optional<int> number(const QSettings& settings, const QString& key, int lowest, int highest) {
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Compares the text because toBool would take almost any other text for true. A bool set during
// this run also reads as "true" or "false" here.
std::optional<bool> flag(const QSettings& settings, const QString& key) {
    const QString text = settings.value(key).toString();
    if (text == QStringLiteral("true"))
        return true;
    if (text == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

// A record without the model's ids is from before they were kept: it names no unit
// that can be told from a foreign one.
std::optional<InterfaceIdentity> recordedUnit(const QSettings& settings) {
    // The range starts at 1, so a stored 0 counts as missing and the whole unit is dropped.
    const std::optional<int> vendor = number(settings, kVendor, 1, 0xffff);
    const std::optional<int> product = number(settings, kProduct, 1, 0xffff);
    if (!settings.contains(kUsbPort) || !vendor || !product)
        return std::nullopt;
    InterfaceIdentity unit;
    unit.usbPort = settings.value(kUsbPort).toString().toStdString();
    unit.vendor = static_cast<uint32_t>(*vendor);
    unit.product = static_cast<uint32_t>(*product);
    if (settings.contains(kSerial))
        unit.serial = settings.value(kSerial).toString().toStdString();
    if (settings.contains(kName))
        unit.name = settings.value(kName).toString().toStdString();
    return unit;
}

}  // namespace

LastRun::LastRun() : _settings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck")) {
    _holding = flag(_settings, kHolding).value_or(false);
    _model = number(_settings, kModel, 0, 1).value_or(0);
    _unit = recordedUnit(_settings);
    _later.setSingleShot(true);
    _later.setInterval(std::chrono::seconds(1));
    // The timer is a member, so this callback cannot come after the object is gone.
    QObject::connect(&_later, &QTimer::timeout, [this] { write(); });
}

LastRun::~LastRun() {
    flush();
}

void LastRun::setHolding(bool holding) {
    _holding = holding;
    _settings.setValue(kHolding, holding);
    // Syncs the keys of an earlier setUnit too, and takes a waiting desk state along.
    write();
}

void LastRun::setUnit(int32_t model, std::optional<InterfaceIdentity> unit) {
    _model = model;
    _unit = std::move(unit);
    _settings.setValue(kModel, model);
    // Cleared first, so that a unit without a serial or name does not inherit those of the unit
    // before.
    for (const QString& key : {kSerial, kUsbPort, kVendor, kProduct, kName})
        _settings.remove(key);
    if (!_unit)
        return;
    _settings.setValue(kUsbPort, QString::fromStdString(_unit->usbPort));
    _settings.setValue(kVendor, _unit->vendor);
    _settings.setValue(kProduct, _unit->product);
    if (_unit->serial)
        _settings.setValue(kSerial, QString::fromStdString(*_unit->serial));
    if (_unit->name)
        _settings.setValue(kName, QString::fromStdString(*_unit->name));
}

CarryOver LastRun::carryOver(const CarryOver& otherwise) const {
    // While a state waits, the settings are behind it, so the waiting one answers.
    if (_pending)
        return *_pending;
    // The ranges are checked before the narrowing casts, so nothing wraps: a stored level of 256
    // gives the fallback, not 0.
    return CarryOver{
        flag(_settings, kWebhook).value_or(otherwise.webhook),
        flag(_settings, kPreview).value_or(otherwise.preview),
        static_cast<uint8_t>(number(_settings, kLevel, 0, 255).value_or(otherwise.level)),
        static_cast<uint8_t>(number(_settings, kLeft, 1, 255).value_or(otherwise.left)),
        static_cast<uint8_t>(number(_settings, kRight, 0, 255).value_or(otherwise.right)),
        number(_settings, kField, 1, 9).value_or(otherwise.field),
    };
}

void LastRun::setCarryOver(const CarryOver& carryOver) {
    _pending = carryOver;
    // A running timer is left alone, since restarting it would put the write off for as long as a
    // fader moves. Steps at 0, 300 and 900 ms lead to one write at about 1000 ms, with the last
    // value.
    if (!_later.isActive())
        _later.start();
}

void LastRun::flush() {
    if (_pending)
        write();
}

void LastRun::write() {
    // Without the stop, a write called early would be followed by a needless one from the timer.
    _later.stop();
    // Taking the state out of _pending also makes the next flush do nothing until a new one
    // arrives.
    if (const std::optional<CarryOver> kept = std::exchange(_pending, std::nullopt)) {
        _settings.setValue(kWebhook, kept->webhook);
        _settings.setValue(kPreview, kept->preview);
        _settings.setValue(kLevel, static_cast<int>(kept->level));
        _settings.setValue(kLeft, static_cast<int>(kept->left));
        _settings.setValue(kRight, static_cast<int>(kept->right));
        _settings.setValue(kField, kept->field);
    }
    _settings.sync();
}
