/*
 * Starts a private dbus-daemon on a socket in a temporary directory, then the mock logind on that
 * bus, and talks to the mock over one client connection known by its name. The order is fixed,
 * since the mock gets the daemon's address through its environment. The signal and inhibitor calls
 * look the connection up by name again, so they need a constructor that got through. Destruction
 * goes the other way: client, mock, daemon.
 */
#include "FakeLogind.h"

#include "Wait.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kClient = QStringLiteral("fake-logind-client");

// Waits after the kill as well, so the process has normally gone before its QProcess is destroyed.
void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace

// The address is built from _dir, which is declared before it and therefore exists by then.
FakeLogind::FakeLogind()
    : _address(QStringLiteral("unix:path=") + _dir.filePath(QStringLiteral("system_bus_socket"))) {
    _daemon.setStandardErrorFile(QProcess::nullDevice());
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--address=") + _address});
    if (!_daemon.waitForStarted())
        return;
    // A started daemon need not listen on its socket yet, so connecting is repeated until it
    // succeeds.
    const bool busUp = waitUntil([&] {
        QDBusConnection probe = QDBusConnection::connectToBus(_address, kClient);
        const bool up = probe.isConnected();
        // connectToBus hands back a connection already registered under the name, so a failed one
        // must go before the next try.
        if (!up)
            QDBusConnection::disconnectFromBus(kClient);
        return up;
    });
    if (!busUp)
        return;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), _address);
    _logind.setProcessEnvironment(environment);
    _logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _logind.start(QStringLiteral(LUMDECK_DBUSMOCK_PYTHON),
                  {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                   QStringLiteral("logind")});
    // The process runs before it owns its bus name; only the registered name shows that calls will
    // find it.
    _running = _logind.waitForStarted() && waitUntil([&] {
        return QDBusConnection(kClient).interface()->isServiceRegistered(kService).value();
    });
}

FakeLogind::~FakeLogind() {
    QDBusConnection::disconnectFromBus(kClient);
    end(_logind);
    end(_daemon);
}

void FakeLogind::prepareForSleep(bool start) {
    QDBusMessage emitter = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    emitter << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
            << QStringLiteral("b") << QVariantList{start};
    QDBusConnection(kClient).call(emitter);
}

QStringList FakeLogind::inhibitors() {
    const QDBusMessage reply = QDBusConnection(kClient).call(QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("ListInhibitors")));
    QStringList locks;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return locks;
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint user = 0, process = 0;
        list.beginStructure();
        // The order follows the reply's structure: four strings, then two unsigned numbers, which
        // are read but not passed on.
        list >> what >> who >> why >> mode >> user >> process;
        list.endStructure();
        locks << QStringList{what, mode, who}.join(QLatin1Char(' '));
    }
    list.endArray();
    return locks;
}
