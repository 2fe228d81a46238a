/*
 * Keeps the switch and one connection record in QSettings, opening the store anew for each call
 * and holding no state in memory. The active flag decides whether the record counts: hold sets it
 * and fills in the rest, holdStream rewrites the stream part alone, and release clears just the
 * flag. Old values therefore stay in the store, but held does not return them.
 */
#include "app/HeldConnection.h"

#include <QSettings>

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Korvo"), QStringLiteral("Korvo Lumdeck"));
}

const QString kKeep = QStringLiteral("KeepConnection");
const QString kHeld = QStringLiteral("HeldConnection/active");
const QString kNode = QStringLiteral("HeldConnection/node");
const QString kSerial = QStringLiteral("HeldConnection/serial");
const QString kUsbPort = QStringLiteral("HeldConnection/usbPort");
const QString kModel = QStringLiteral("HeldConnection/model");
const QString kWebhook = QStringLiteral("HeldConnection/webhook");
const QString kPreview = QStringLiteral("HeldConnection/preview");
const QString kField = QStringLiteral("HeldConnection/field");

}  // namespace

bool HeldConnection::keeping() {
    return settings().value(kKeep, false).toBool();
}

void HeldConnection::setKeeping(bool on) {
    settings().setValue(kKeep, on);
}

std::optional<HeldConnection::Record> HeldConnection::held() {
    QSettings store = settings();
    if (!store.value(kHeld, false).toBool())
        return std::nullopt;
    Record record;
    record.interface.node = store.value(kNode).toString().toStdString();
    // A missing key leaves the serial unset, which is not the same as an empty serial.
    if (store.contains(kSerial))
        record.interface.serial = store.value(kSerial).toString().toStdString();
    record.interface.usbPort = store.value(kUsbPort).toString().toStdString();
    record.model = store.value(kModel, 0).toInt();
    // A missing field number falls back to the default that StreamInputs itself carries.
    record.stream = {store.value(kWebhook, false).toBool(), store.value(kPreview, false).toBool(),
                     store.value(kField, StreamInputs().field).toInt()};
    return record;
}

void HeldConnection::hold(const Record& record) {
    QSettings store = settings();
    store.setValue(kHeld, true);
    store.setValue(kNode, QString::fromStdString(record.interface.node));
    // A unit without a serial must clear the key, or held would give it the serial of the unit
    // before.
    if (record.interface.serial)
        store.setValue(kSerial, QString::fromStdString(*record.interface.serial));
    else
        store.remove(kSerial);
    store.setValue(kUsbPort, QString::fromStdString(record.interface.usbPort));
    store.setValue(kModel, record.model);
    holdStream(record.stream);
}

// Leaves the active flag alone, so it neither starts nor ends a held connection.
void HeldConnection::holdStream(const StreamInputs& stream) {
    QSettings store = settings();
    store.setValue(kWebhook, stream.webhook);
    store.setValue(kPreview, stream.preview);
    store.setValue(kField, stream.field);
}

void HeldConnection::release() {
    settings().setValue(kHeld, false);
}
