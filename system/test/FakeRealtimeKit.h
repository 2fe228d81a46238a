#pragma once

#include "system/test/PrivateSystemBus.h"

#include <QList>

#include <cstdint>

// RealtimeKit on a private bus, played by python3-dbusmock from FakeRealtimeKit.py:
// it grants what the real service grants, and as root really sets the policy.
class FakeRealtimeKit {
public:
    struct Limits {
        int32_t maxPriority = 20;
        int64_t maxRunTime = 200000;  // µs
        bool refuses = false;
    };
    struct Request {
        uint64_t thread = 0;
        uint32_t priority = 0;
        bool granted = false;

        bool operator==(const Request&) const = default;
    };

    explicit FakeRealtimeKit(Limits limits);

    // False when the bus or the mock did not come up.
    bool running() const { return _running; }
    QString address() const { return _bus.address(); }

    QList<Request> requests();

private:
    PrivateSystemBus _bus;
    bool _running = false;
};
