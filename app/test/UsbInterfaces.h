#pragma once

#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

// USB-DMX interfaces in a umockdev testbed, each on a USB port of its own, whose tty node
// is a test lamp's pseudo-terminal: plugging and pulling one sends udev's add and remove
// events, and the real serial port code opens the lamp under it. Needs the umockdev preload with the
// ioctl passthrough before it (runUnderUmockdev).
class UsbInterfaces {
public:
    struct Unit {
        std::string node;                 // the tty's device node, a test lamp's path
        std::string serial = "A10K1234";  // sysfs "serial"; empty leaves it out
        std::string usbPort = "1-4";      // the USB device's name, its port path
        std::string name = "Eurolite USB-DMX512 PRO Cable Interface";
        std::string product = "6001";     // sysfs "idProduct"
    };

    UsbInterfaces();
    ~UsbInterfaces();
    UsbInterfaces(const UsbInterfaces&) = delete;
    UsbInterfaces& operator=(const UsbInterfaces&) = delete;

    // The unit appears in sysfs, then its tty's add event goes out; a unit plugged in on
    // the same USB port before is pulled out first.
    void plug(const Unit& unit);
    // For each unit in: the tty's remove event goes out, then the unit leaves sysfs.
    void pull();
    // The same for the unit whose tty is `node` only.
    void pull(const std::string& node);

private:
    struct Plugged {
        std::string node;
        std::string usbPort;
        std::vector<std::string> syspaths;  // the tty first
    };

    void pull(std::vector<Plugged>::iterator unit);

    UMockdevTestbed* _testbed;
    std::vector<Plugged> _plugged;
    int _ttys = 0;
};

// Starts this program again with the ioctl passthrough and umockdev's preload, unless it
// runs under them already; returns only then. `passthrough` is the passthrough library.
void runUnderUmockdev(const char* passthrough);
