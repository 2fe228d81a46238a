#include "system/RealtimeRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>

#include <sched.h>
#include <sys/resource.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

// Below what the sound servers' threads ask for: a lost audio buffer is worse than a
// lamp frame that comes a fraction of a millisecond late.
constexpr int kPriority = 10;

// How long (µs) a real-time thread of the process may run without blocking before the
// kernel ends the process. The output thread works well under a millisecond per
// 33 ms period and sleeps in between; one that runs for three whole periods is
// caught in a loop, and ending it then keeps it from freezing the desktop.
constexpr rlim_t kRunLimit = 100000;

// Only ever lowers the limit: a lower one that the process was given stays.
void limitRunTime(rlim_t most) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return;
    limit.rlim_max = std::min(limit.rlim_max, most);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    setrlimit(RLIMIT_RTTIME, &limit);
}

bool setRoundRobin(pid_t thread, int priority) {
    sched_param parameters{};
    parameters.sched_priority = priority;
    return sched_setscheduler(thread, SCHED_RR, &parameters) == 0;
}

// RLIMIT_RTPRIO caps the priority the process may give itself; without it only
// CAP_SYS_NICE lets the kernel take the request.
bool scheduleItself(pid_t thread) {
    rlimit allowed{};
    if (getrlimit(RLIMIT_RTPRIO, &allowed) != 0)
        return false;
    const rlim_t priority = allowed.rlim_cur > 0 ? std::min<rlim_t>(kPriority, allowed.rlim_cur) : kPriority;
    return setRoundRobin(thread, static_cast<int>(priority));
}

}  // namespace

RealtimeRequest::RealtimeRequest(QDBusConnection bus, pid_t thread) : _bus(std::move(bus)), _thread(thread) {
    limitRunTime(kRunLimit);
    if (scheduleItself(_thread) || !_bus.isConnected())
        return;
    askRealtimeKit();
}

void RealtimeRequest::askRealtimeKit() {
    readProperty(QStringLiteral("RTTimeUSecMax"), [this](const QVariant& maxRunTime) {
        readProperty(QStringLiteral("MaxRealtimePriority"), [this, maxRunTime](const QVariant& maxPriority) {
            makeRealtime(maxRunTime.toLongLong(), maxPriority.toInt());
        });
    });
}

void RealtimeRequest::readProperty(const QString& name, std::function<void(const QVariant&)> then) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kService << name;
    // Asked without waiting, so a slow or missing RealtimeKit never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         QDBusPendingReply<QDBusVariant> reply = *finished;
                         if (reply.isValid())
                             then(reply.value().variant());
                         finished->deleteLater();
                     });
}

void RealtimeRequest::makeRealtime(qlonglong maxRunTime, int maxPriority) {
    const int priority = std::min(kPriority, maxPriority);
    if (maxRunTime <= 0 || priority < 1)
        return;
    // RealtimeKit serves only a process whose limit is within its own.
    limitRunTime(static_cast<rlim_t>(maxRunTime));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    call << static_cast<qulonglong>(_thread) << static_cast<uint>(priority);
    _bus.asyncCall(call);
}
