#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A bus of the test's own in place of the system bus, on which python3-dbusmock can
// play a system service from one of its templates.
class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();

    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // False when the bus did not come up.
    bool running() const { return _running; }
    QString address() const { return _address; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;

    // Starts dbusmock with `templateName` (one of its own or the path of a file) and
    // its parameters as a JSON object; true once `service` is on the bus.
    bool play(const QString& service, const QString& templateName, const QString& parameters = {});

private:
    QTemporaryDir _dir;
    QString _address;
    QString _client;
    QProcess _daemon;
    QProcess _service;
    bool _running = false;
};
