#include "discovery/InterfaceIdentity.h"

PortKind InterfaceIdentity::kind(int32_t model) const {
    return classifyPort(vendor, product, name, model);
}

bool InterfaceIdentity::sameInterface(const InterfaceIdentity& other) const {
    if (vendor != other.vendor || product != other.product || name != other.name)
        return false;
    // A unit that reports a serial number always does, so a unit without one is another.
    if (serial || other.serial)
        return serial == other.serial;
    return usbPort == other.usbPort;
}
