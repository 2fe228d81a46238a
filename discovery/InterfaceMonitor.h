#pragma once

#include "discovery/InterfaceIdentity.h"
#include "discovery/UdevTtys.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

// Tells when a USB serial interface is plugged in or pulled out, as udev reports it.
// Nothing polls: udev's event socket wakes the event loop, and while nothing is plugged
// or pulled, nothing runs.
//
// Made, used and destroyed on the Qt main thread. Both callbacks run there, from the
// event loop, once per tty that comes or goes; never from the constructor.
//   added    a tty with a USB device above it has appeared and its node is ready to be
//            opened; with the identity read then.
//   removed  a tty that was attached when the monitor was made, or reported as added
//            since, has gone; with the identity it had, node included.
// Ttys without a USB device above them, like on-board ports, are not reported, nor is a
// unit pulled out again before its arrival was read. A callback may destroy the monitor.
//
// To hold on to one connection's interface: take interfaceAt(path) (discovery/Ports.h)
// when the port is opened, and compare what is reported with sameInterface.
class InterfaceMonitor {
public:
    using Report = std::function<void(const InterfaceIdentity&)>;

    // Starts watching at once.
    InterfaceMonitor(Report added, Report removed);
    ~InterfaceMonitor();
    InterfaceMonitor(const InterfaceMonitor&) = delete;
    InterfaceMonitor& operator=(const InterfaceMonitor&) = delete;

    // False when libudev gives no event source; such a monitor never reports anything.
    // Where no udev daemon runs, as in some containers, it watches but hears nothing.
    bool watching() const;

private:
    void receive();

    Report _added;
    Report _removed;
    UdevTtys _udev;
    // What a removal reports, by node: sysfs forgets a device before its removal is read.
    std::map<std::string, InterfaceIdentity> _present;
    std::unique_ptr<QSocketNotifier> _notifier;
};
