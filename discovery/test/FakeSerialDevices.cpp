#include "discovery/test/FakeSerialDevices.h"

#include <umockdev.h>

#include <string>
#include <vector>

namespace {

// umockdev takes name/value pairs as a NULL-terminated array.
class Pairs {
public:
    void add(const char* name, const std::optional<std::string>& value) {
        if (!value)
            return;
        _texts.push_back(name);
        _texts.push_back(*value);
    }

    gchar** get() {
        _pointers.clear();
        for (std::string& text : _texts)
            _pointers.push_back(text.data());
        _pointers.push_back(nullptr);
        return _pointers.data();
    }

private:
    std::vector<std::string> _texts;
    std::vector<gchar*> _pointers;
};

std::string addDevice(UMockdevTestbed* testbed, const char* subsystem, const std::string& name,
                      const std::string& parent, Pairs attributes, Pairs properties) {
    gchar* syspath = umockdev_testbed_add_devicev(testbed, subsystem, name.c_str(),
                                                  parent.empty() ? nullptr : parent.c_str(), attributes.get(),
                                                  properties.get());
    std::string result = syspath ? syspath : "";
    g_free(syspath);
    return result;
}

Pairs ttyProperties(const std::string& tty) {
    Pairs properties;
    properties.add("DEVNAME", "/dev/" + tty);
    return properties;
}

}  // namespace

FakeSerialDevices::FakeSerialDevices() : _testbed(umockdev_testbed_new()) {}

FakeSerialDevices::~FakeSerialDevices() {
    g_object_unref(_testbed);
}

void FakeSerialDevices::addUsbSerial(const std::string& tty, const Usb& usb) {
    const std::string port = "1-" + std::to_string(++_usbDevices);
    Pairs attributes;
    attributes.add("idVendor", usb.vendor);
    attributes.add("idProduct", usb.product);
    attributes.add("product", usb.name);
    Pairs deviceType;
    deviceType.add("DEVTYPE", "usb_device");
    const std::string device = addDevice(_testbed, "usb", port, "", attributes, deviceType);

    Pairs interfaceType;
    interfaceType.add("DEVTYPE", "usb_interface");
    const std::string interface = addDevice(_testbed, "usb", port + ":1.0", device, {}, interfaceType);
    addDevice(_testbed, "tty", tty, interface, {}, ttyProperties(tty));
}

void FakeSerialDevices::addPlainTty(const std::string& tty) {
    addDevice(_testbed, "tty", tty, "", {}, ttyProperties(tty));
}
