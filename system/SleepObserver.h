#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>

// Lets the lamp go dark before the system sleeps. systemd-logind waits for the
// holders of a "delay" lock; the lock is given back once `sleep` has run and taken
// again after waking, and then `woke` runs. The lock is asked for without waiting, so
// its answer may come after the sleep began: such a late lock is given back at once.
// Without a system bus or logind nothing happens.
class SleepObserver : public QObject {
    Q_OBJECT

public:
    SleepObserver(QDBusConnection bus, std::function<void()> sleep, std::function<void()> woke = nullptr);

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    void inhibit();

    QDBusConnection _bus;
    std::function<void()> _sleep;
    std::function<void()> _woke;
    QDBusUnixFileDescriptor _lock;
    // Between PrepareForSleep(true) and PrepareForSleep(false).
    bool _asleep = false;
};
