#include "system/SleepObserver.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

SleepObserver::SleepObserver(QDBusConnection bus, std::function<void()> sleep, std::function<void()> woke)
    : _bus(std::move(bus)), _sleep(std::move(sleep)), _woke(std::move(woke)) {
    if (!_bus.isConnected())
        return;
    _bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                 SLOT(prepareForSleep(bool)));
    inhibit();
}

void SleepObserver::prepareForSleep(bool start) {
    if (!start) {
        _asleep = false;
        inhibit();
        if (_woke)
            _woke();
        return;
    }
    _asleep = true;
    _sleep();
    // Closing our copy of the descriptor is what releases the lock.
    _lock = QDBusUnixFileDescriptor();
}

void SleepObserver::inhibit() {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Korvo Lumdeck")
         << QStringLiteral("Lampe vor dem Ruhezustand dunkel schalten") << QStringLiteral("delay");
    // Asked without waiting, so a slow or missing logind never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this](QDBusPendingCallWatcher* finished) {
                         QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                         // A lock that comes after the sleep began goes with the reply.
                         if (reply.isValid() && !_asleep)
                             _lock = reply.value();
                         finished->deleteLater();
                     });
}
