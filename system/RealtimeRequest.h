#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <functional>

#include <sys/types.h>

// Asks the system to run one thread under the round-robin real-time policy, so that
// its short work on a fixed period keeps time while other programs load every core.
// Where the process may set the policy itself (RLIMIT_RTPRIO or CAP_SYS_NICE) it does;
// otherwise it asks RealtimeKit on the system bus, without waiting for the answer.
// Granted by neither, the thread runs as before and nobody is told.
class RealtimeRequest : public QObject {
    Q_OBJECT

public:
    RealtimeRequest(QDBusConnection bus, pid_t thread);

private:
    void askRealtimeKit();
    // RealtimeKit answers Get, not GetAll.
    void readProperty(const QString& name, std::function<void(const QVariant&)> then);
    void makeRealtime(qlonglong maxRunTime, int maxPriority);

    QDBusConnection _bus;
    pid_t _thread;
};
