#pragma once

#include "system/test/PrivateSystemBus.h"

#include <QStringList>

// systemd-logind as python3-dbusmock's template plays it (FakeLogind.py), alone on a
// private bus.
class FakeLogind {
public:
    FakeLogind();

    // False when the bus or the mock did not come up.
    bool running() const { return _running; }
    QString address() const { return _bus.address(); }

    void prepareForSleep(bool start);
    // The next lock request is answered only after PrepareForSleep(true) went out.
    void sleepBeforeNextLock();
    // The held locks, each as "what mode who".
    QStringList inhibitors();

private:
    PrivateSystemBus _bus;
    bool _running = false;
};
