/*
 * Starts a dbus-daemon on a socket in a temporary folder, connects the test to it and can put a
 * dbusmock service on it. The constructor leaves _running false when the daemon does not start or
 * accepts no connection in time, and play() then returns false at once. The destructor ends the
 * daemon last, after its client and the service.
 */
#include "system/test/PrivateSystemBus.h"

#include "testing/Wait.h"

#include <QDBusConnectionInterface>

namespace {

// Numbers the connection names, since Qt keeps connections by name for the whole process.
int buses = 0;

void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A process that has not followed SIGTERM within 5 s is killed.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace

PrivateSystemBus::PrivateSystemBus()
    : _address(QStringLiteral("unix:path=") + _dir.filePath(QStringLiteral("system_bus_socket"))),
      _client(QStringLiteral("private-system-bus-client-%1").arg(++buses)) {
    _daemon.setStandardErrorFile(QProcess::nullDevice());
    // --nofork keeps the daemon as the direct child, so that end() reaches it.
    _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--address=") + _address});
    if (!_daemon.waitForStarted())
        return;
    _running = waitUntil([&] {
        QDBusConnection probe = QDBusConnection::connectToBus(_address, _client);
        const bool up = probe.isConnected();
        // A failed connection keeps its name too; unless it is dropped, the next probe would get
        // it back instead of trying anew.
        if (!up)
            QDBusConnection::disconnectFromBus(_client);
        return up;
    });
}

PrivateSystemBus::~PrivateSystemBus() {
    QDBusConnection::disconnectFromBus(_client);
    end(_service);
    end(_daemon);
}

QDBusConnection PrivateSystemBus::connection() const {
    return QDBusConnection(_client);
}

bool PrivateSystemBus::play(const QString& service, const QString& templateName, const QString& parameters) {
    if (!_running)
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sends dbusmock to this bus where it would look for the system bus.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), _address);
    _service.setProcessEnvironment(environment);
    _service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          templateName};
    if (!parameters.isEmpty())
        arguments << QStringLiteral("--parameters") << parameters;
    _service.start(QStringLiteral(LUMDECK_DBUSMOCK_PYTHON), arguments);
    return _service.waitForStarted() &&
           waitUntil([&] { return connection().interface()->isServiceRegistered(service).value(); });
}
