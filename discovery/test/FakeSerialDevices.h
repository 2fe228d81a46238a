#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

// A umockdev testbed that stands in for /sys while it lives; libudev in this process
// and in its children sees only the devices added here, and a udev monitor hears them
// come and go. Needs the umockdev preload.
class FakeSerialDevices {
public:
    FakeSerialDevices();
    ~FakeSerialDevices();

    FakeSerialDevices(const FakeSerialDevices&) = delete;
    FakeSerialDevices& operator=(const FakeSerialDevices&) = delete;

    struct Usb {
        std::optional<std::string> vendor = "0403";        // sysfs "idVendor", none leaves it out
        std::optional<std::string> product = "6001";       // sysfs "idProduct"
        std::optional<std::string> name = std::nullopt;    // sysfs "product"
        std::optional<std::string> serial = std::nullopt;  // sysfs "serial"
        // The USB device's name, its port path; "1-<n>" for the n-th unit when none. Unique
        // among the units plugged in.
        std::optional<std::string> port = std::nullopt;
    };

    // A USB serial converter as the kernel shows one: usb_device, its interface, and
    // the tty /dev/<tty> below that.
    void addUsbSerial(const std::string& tty, const Usb& usb);
    // A tty with no USB device above it, like an on-board serial port.
    void addPlainTty(const std::string& tty);
    // Takes away what addUsbSerial or addPlainTty added for `tty`, as pulling the plug
    // does: the tty's removal is announced, then its devices leave sysfs.
    void unplug(const std::string& tty);

private:
    UMockdevTestbed* _testbed;
    int _usbDevices = 0;
    // By tty name, the sysfs paths of what was added for it, the tty first.
    std::map<std::string, std::vector<std::string>> _plugged;
};
