#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// systemd-logind as python3-dbusmock's template plays it, alone on a private bus.
class FakeLogind {
public:
    FakeLogind();
    ~FakeLogind();

    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // False when the bus or the mock did not come up.
    bool running() const { return _running; }
    QString address() const { return _address; }

    void prepareForSleep(bool start);
    // The held locks, each as "what mode who".
    QStringList inhibitors();

private:
    QTemporaryDir _dir;
    QString _address;
    QProcess _daemon;
    QProcess _logind;
    bool _running = false;
};
