#pragma once

#include "discovery/PortKind.h"

#include <cstdint>
#include <optional>
#include <string>

// Which unit a serial port belongs to, as far as the unit tells over USB and where it is
// plugged in, so that a unit is recognised when it comes back, maybe under another node.
struct InterfaceIdentity {
    std::string node;                   // the tty's device node, "/dev/ttyUSB0"
    std::optional<std::string> serial;  // the USB device's "serial"; none when it reports none
    std::string usbPort;                // the USB device's port path, bus and hubs: "1-1.2"
    uint32_t vendor = 0;                // the USB device's "idVendor"; 0 when unreadable
    uint32_t product = 0;               // its "idProduct"; 0 when unreadable
    std::optional<std::string> name;    // its "product", the product name

    // How the port is listed for interface model `model` (1 the ENTTEC, anything else the
    // Eurolite); kNoPort when it is not.
    PortKind kind(int32_t model) const;

    // The same unit: the same model first, its USB ids and the product name it was
    // recognised by, since a foreign device may sit on the same port or share a clone's
    // serial number; then the same serial number, or for units that report none, the same
    // USB port. The node is no part of it, since a returning unit may get another one.
    bool sameInterface(const InterfaceIdentity& other) const;
};
