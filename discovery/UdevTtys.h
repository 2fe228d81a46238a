#pragma once

#include "discovery/InterfaceIdentity.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct udev;
struct udev_monitor;

// Discovery's one door to libudev: the serial ports attached now with the USB device
// above each, and the tty subsystem's add and remove events. Without udev it finds
// nothing and receives nothing.
class UdevTtys {
public:
    struct Event {
        bool added = false;  // an add; otherwise a remove
        std::string node;    // the tty's device node
        // On an add, for a tty with a USB device above it; a remove reads nothing more,
        // since the device has left sysfs by then.
        std::optional<InterfaceIdentity> interface;
    };

    UdevTtys();
    ~UdevTtys();
    UdevTtys(const UdevTtys&) = delete;
    UdevTtys& operator=(const UdevTtys&) = delete;

    // Every tty with a device node and a USB device above it.
    std::vector<InterfaceIdentity> attached() const;

    // Starts receiving the tty events, each once udev has set up the device's node, and
    // gives the descriptor that turns readable while an event waits; -1 when events cannot
    // be received. Calling it again gives the same descriptor.
    int watch();
    // Takes the next waiting event without blocking; none when nothing waits or the event
    // was neither an add nor a remove of a tty with a node.
    std::optional<Event> receive();

private:
    struct Release {
        void operator()(udev* context) const;
        void operator()(udev_monitor* monitor) const;
    };

    std::unique_ptr<udev, Release> _udev;
    std::unique_ptr<udev_monitor, Release> _monitor;
};
