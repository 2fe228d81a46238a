#pragma once

#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

// One USB-DMX interface at a time in a umockdev testbed, whose tty node is a test lamp's
// pseudo-terminal: plugging and pulling it sends udev's add and remove events, and the
// real serial port code opens the lamp under it. Needs the umockdev preload with the
// ioctl passthrough before it (runUnderUmockdev).
class UsbInterfaces {
public:
    struct Unit {
        std::string node;                 // the tty's device node, a test lamp's path
        std::string serial = "A10K1234";  // sysfs "serial"; empty leaves it out
        std::string usbPort = "1-4";      // the USB device's name, its port path
        std::string name = "Eurolite USB-DMX512 PRO Cable Interface";
    };

    UsbInterfaces();
    ~UsbInterfaces();
    UsbInterfaces(const UsbInterfaces&) = delete;
    UsbInterfaces& operator=(const UsbInterfaces&) = delete;

    // The unit appears in sysfs, then its tty's add event goes out.
    void plug(const Unit& unit);
    // The tty's remove event goes out, then the unit leaves sysfs; nothing when none is in.
    void pull();

private:
    UMockdevTestbed* _testbed;
    std::vector<std::string> _plugged;  // sysfs paths, the tty first
};

// Starts this program again with the ioctl passthrough and umockdev's preload, unless it
// runs under them already; returns only then. `passthrough` is the passthrough library.
void runUnderUmockdev(const char* passthrough);
