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

std::string addTty(UMockdevTestbed* testbed, const std::string& tty, const std::string& parent) {
    Pairs properties;
    properties.add("DEVNAME", "/dev/" + tty);
    return addDevice(testbed, "tty", tty, parent, {}, properties);
}

}  // namespace

FakeSerialDevices::FakeSerialDevices() : _testbed(umockdev_testbed_new()) {}

FakeSerialDevices::~FakeSerialDevices() {
    g_object_unref(_testbed);
}

void FakeSerialDevices::addUsbSerial(const std::string& tty, const Usb& usb) {
    ++_usbDevices;
    const std::string port = usb.port.value_or("1-" + std::to_string(_usbDevices));
    Pairs attributes;
    attributes.add("idVendor", usb.vendor);
    attributes.add("idProduct", usb.product);
    attributes.add("product", usb.name);
    attributes.add("serial", usb.serial);
    Pairs deviceType;
    deviceType.add("DEVTYPE", "usb_device");
    const std::string device = addDevice(_testbed, "usb", port, "", attributes, deviceType);

    Pairs interfaceType;
    interfaceType.add("DEVTYPE", "usb_interface");
    const std::string interface = addDevice(_testbed, "usb", port + ":1.0", device, {}, interfaceType);
    _plugged[tty] = {addTty(_testbed, tty, interface), interface, device};
}

void FakeSerialDevices::addPlainTty(const std::string& tty) {
    _plugged[tty] = {addTty(_testbed, tty, "")};
}

void FakeSerialDevices::unplug(const std::string& tty) {
    const auto plugged = _plugged.find(tty);
    if (plugged == _plugged.end())
        return;
    // umockdev announces nothing when it removes a device, and cannot announce a device
    // that is gone, so the announcement comes first; a monitor reads it only afterwards.
    // Removed from the tty up, since umockdev leaves the links of a removed device's
    // children behind, and they would be in the way of a unit plugged in again.
    umockdev_testbed_uevent(_testbed, plugged->second.front().c_str(), "remove");
    for (const std::string& syspath : plugged->second)
        umockdev_testbed_remove_device(_testbed, syspath.c_str());
    _plugged.erase(plugged);
}
