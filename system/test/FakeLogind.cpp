/*
 * Steers a mocked logind over D-Bus: commands go to the mock's own interface, while the locks are
 * read through the Manager interface that real clients use. Each call blocks for its reply, so
 * callers need no wait of their own for the mock to take a command.
 */
#include "system/test/FakeLogind.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");

}  // namespace

FakeLogind::FakeLogind() : _running(_bus.play(kService, QStringLiteral(LUMDECK_FAKE_LOGIND))) {}

void FakeLogind::sleepBeforeNextLock() {
    _bus.connection().call(QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SleepBeforeNextLock")));
}

void FakeLogind::prepareForSleep(bool start) {
    QDBusMessage emitter = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    // EmitSignal takes the interface, the signal name, the argument signature and the arguments;
    // "b" stands for the one boolean.
    emitter << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
            << QStringLiteral("b") << QVariantList{start};
    _bus.connection().call(emitter);
}

QStringList FakeLogind::inhibitors() {
    const QDBusMessage reply = _bus.connection().call(QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
    QStringList locks;
    // A failed call looks the same to the caller as no locks held.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return locks;
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint user = 0, process = 0;
        list.beginStructure();
        // The fields must be read in the order and with the types of the reply, so user and
        // process are taken out too, though the result drops them.
        list >> what >> who >> why >> mode >> user >> process;
        list.endStructure();
        locks << QStringList{what, mode, who}.join(QLatin1Char(' '));
    }
    list.endArray();
    return locks;
}
