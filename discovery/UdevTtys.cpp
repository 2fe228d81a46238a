/*
 * Reads serial ports and their USB identity through libudev, by enumeration for those attached now
 * and by a monitor for those that come and go. Both ways build the identity with the same helper,
 * which gives none for a tty without a node or a USB device above it. The monitor exists only
 * after a successful watch(), and until then receive() yields nothing. References the code owns
 * sit in smart pointers that drop them on every early return.
 */
#include "discovery/UdevTtys.h"

#include <libudev.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// With the release function as a template argument, the deleter stores nothing and one template
// serves each libudev type.
template <auto unref>
struct Unref {
    template <typename T>
    void operator()(T* object) const {
        unref(object);
    }
};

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
    // The whole text must be hex digits: "0403" gives 0x0403, while "04g3" stops at the g and
    // counts as 0, as do an empty text and a value beyond 32 bits.
    return error == std::errc() && stop == end && stop != text ? value : 0;
}

std::optional<std::string> textAttribute(udev_device* device, const char* name) {
    const char* text = udev_device_get_sysattr_value(device, name);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

std::optional<InterfaceIdentity> identity(udev_device* tty) {
    const char* node = udev_device_get_devnode(tty);
    // The nearest USB device above the tty is the converter itself; the parent belongs to
    // the tty and must not be released.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    const char* port = usb ? udev_device_get_sysname(usb) : nullptr;
    if (node == nullptr || port == nullptr)
        return std::nullopt;
    std::optional<std::string> serial = textAttribute(usb, "serial");
    // An empty serial counts as none; otherwise two units reporting empty ones would compare equal
    // by serial instead of being told apart by USB port.
    if (serial && serial->empty())
        serial.reset();
    // The texts are copied into strings here, since libudev's pointers last no longer than the
    // device they came from.
    return InterfaceIdentity{node,
                             std::move(serial),
                             port,
                             hexAttribute(usb, "idVendor"),
                             hexAttribute(usb, "idProduct"),
                             textAttribute(usb, "product")};
}

}  // namespace

void UdevTtys::Release::operator()(udev* context) const {
    udev_unref(context);
}

void UdevTtys::Release::operator()(udev_monitor* monitor) const {
    udev_monitor_unref(monitor);
}

UdevTtys::UdevTtys() : _udev(udev_new()) {}

UdevTtys::~UdevTtys() = default;

std::vector<InterfaceIdentity> UdevTtys::attached() const {
    std::vector<InterfaceIdentity> result;
    if (!_udev)
        return result;
    const Enumeration ttys(udev_enumerate_new(_udev.get()));
    if (!ttys || udev_enumerate_add_match_subsystem(ttys.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(ttys.get()) < 0)
        return result;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(ttys.get())) {
        const Device tty(udev_device_new_from_syspath(_udev.get(), udev_list_entry_get_name(entry)));
        // A device can vanish between the scan and this lookup; it is skipped and the rest are
        // still listed.
        if (!tty)
            continue;
        if (std::optional<InterfaceIdentity> port = identity(tty.get()))
            result.push_back(std::move(*port));
    }
    return result;
}

int UdevTtys::watch() {
    if (!_udev)
        return -1;
    // Stored only once every step has succeeded, so after a failure a later call starts afresh,
    // and after a success it reuses the same monitor.
    if (!_monitor) {
        // "udev" rather than "kernel": the event comes after udev has made the node and
        // given it its permissions, so the node can be opened when it is reported.
        std::unique_ptr<udev_monitor, Release> monitor(udev_monitor_new_from_netlink(_udev.get(), "udev"));
        if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor.get()) < 0)
            return -1;
        _monitor = std::move(monitor);
    }
    return udev_monitor_get_fd(_monitor.get());
}

std::optional<UdevTtys::Event> UdevTtys::receive() {
    if (!_monitor)
        return std::nullopt;
    const Device tty(udev_monitor_receive_device(_monitor.get()));
    if (!tty)
        return std::nullopt;
    const char* action = udev_device_get_action(tty.get());
    const char* node = udev_device_get_devnode(tty.get());
    if (action == nullptr || node == nullptr)
        return std::nullopt;
    const std::string_view what(action);
    if (what == "add")
        return Event{true, node, identity(tty.get())};
    if (what == "remove")
        return Event{false, node, std::nullopt};
    // Other actions, such as "change", are taken off the queue too, so an empty result does not
    // prove that the queue is empty.
    return std::nullopt;
}
