#include "discovery/Ports.h"

#include "discovery/PortKind.h"

#include <libudev.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace {

template <auto unref>
struct Unref {
    template <typename T>
    void operator()(T* object) const {
        unref(object);
    }
};

using Udev = std::unique_ptr<udev, Unref<udev_unref>>;
using Enumeration = std::unique_ptr<udev_enumerate, Unref<udev_enumerate_unref>>;
using Device = std::unique_ptr<udev_device, Unref<udev_device_unref>>;

// sysfs gives the USB IDs as four hex digits ("0403"); anything unreadable counts as 0,
// which no supported interface has.
uint32_t hexAttribute(udev_device* device, const char* name) {
    const char* text = udev_device_get_sysattr_value(device, name);
    if (text == nullptr)
        return 0;
    const char* end = text + std::strlen(text);
    uint32_t value = 0;
    const auto [stop, error] = std::from_chars(text, end, value, 16);
    return error == std::errc() && stop == end && stop != text ? value : 0;
}

std::optional<std::string_view> textAttribute(udev_device* device, const char* name) {
    const char* text = udev_device_get_sysattr_value(device, name);
    return text ? std::optional<std::string_view>(text) : std::nullopt;
}

}  // namespace

PortMap ports(int32_t model) {
    PortMap result;
    const Udev context(udev_new());
    if (!context)
        return result;
    const Enumeration ttys(udev_enumerate_new(context.get()));
    if (!ttys || udev_enumerate_add_match_subsystem(ttys.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(ttys.get()) < 0)
        return result;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(ttys.get())) {
        const Device tty(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty)
            continue;
        const char* path = udev_device_get_devnode(tty.get());
        // The nearest USB device above the tty is the converter itself; the parent
        // belongs to the tty and must not be released.
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
        if (path == nullptr || usb == nullptr)
            continue;
        const PortKind kind = classifyPort(hexAttribute(usb, "idVendor"), hexAttribute(usb, "idProduct"),
                                           textAttribute(usb, "product"), model);
        if (kind != kNoPort)
            result[path] = kind;
    }
    return result;
}
