#pragma once

#include <optional>
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

// A umockdev testbed that stands in for /sys while it lives; libudev in this process
// and in its children sees only the devices added here. Needs the umockdev preload.
class FakeSerialDevices {
public:
    FakeSerialDevices();
    ~FakeSerialDevices();

    FakeSerialDevices(const FakeSerialDevices&) = delete;
    FakeSerialDevices& operator=(const FakeSerialDevices&) = delete;

    struct Usb {
        std::optional<std::string> vendor = "0403";      // sysfs "idVendor", none leaves it out
        std::optional<std::string> product = "6001";     // sysfs "idProduct"
        std::optional<std::string> name = std::nullopt;  // sysfs "product"
    };

    // A USB serial converter as the kernel shows one: usb_device, its interface, and
    // the tty /dev/<tty> below that.
    void addUsbSerial(const std::string& tty, const Usb& usb);
    // A tty with no USB device above it, like an on-board serial port.
    void addPlainTty(const std::string& tty);

private:
    UMockdevTestbed* _testbed;
    int _usbDevices = 0;
};
