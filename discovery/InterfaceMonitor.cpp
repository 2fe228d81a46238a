#include "discovery/InterfaceMonitor.h"

#include <QSocketNotifier>

#include <utility>

InterfaceMonitor::InterfaceMonitor(Report added, Report removed)
    : _added(std::move(added)), _removed(std::move(removed)) {
    const int events = _udev.watch();
    if (events < 0)
        return;
    // Receiving first, then the scan: a unit plugged in between is reported, not missed.
    for (InterfaceIdentity& port : _udev.attached())
        _present.insert_or_assign(port.node, std::move(port));
    _notifier = std::make_unique<QSocketNotifier>(events, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { receive(); });
}

InterfaceMonitor::~InterfaceMonitor() = default;

bool InterfaceMonitor::watching() const {
    return _notifier != nullptr;
}

void InterfaceMonitor::receive() {
    // One event per wake-up: the notifier wakes again while more wait, and nothing here
    // touches the monitor after a callback, which may have destroyed it.
    std::optional<UdevTtys::Event> event = _udev.receive();
    if (!event)
        return;
    if (event->added) {
        if (!event->interface)
            return;
        const InterfaceIdentity port = *event->interface;
        _present.insert_or_assign(port.node, port);
        _added(port);
        return;
    }
    const auto known = _present.find(event->node);
    if (known == _present.end())
        return;
    const InterfaceIdentity port = std::move(known->second);
    _present.erase(known);
    _removed(port);
}
