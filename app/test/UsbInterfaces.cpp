/*
 * Simulates USB-DMX units by adding and removing chained devices in a umockdev testbed, and
 * restarts the program with the preloads this needs. plug() records each unit's sysfs paths in
 * `_plugged`, and every form of pull() ends in the one that works from that record.
 */
#include "app/test/UsbInterfaces.h"

#include <umockdev.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Takes over the string umockdev allocated and frees it; null becomes an empty string.
std::string adopt(gchar* syspath) {
    std::string result = syspath ? syspath : "";
    g_free(syspath);
    return result;
}

}  // namespace

UsbInterfaces::UsbInterfaces() : _testbed(umockdev_testbed_new()) {}

UsbInterfaces::~UsbInterfaces() {
    // Pulling still uses the testbed, so it comes before the release.
    pull();
    g_object_unref(_testbed);
}

void UsbInterfaces::plug(const Unit& unit) {
    for (auto in = _plugged.begin(); in != _plugged.end(); ++in)
        if (in->usbPort == unit.usbPort) {
            pull(in);
            // pull() erased the element, so the iterator can no longer be advanced.
            break;
        }
    const std::string usb = adopt(umockdev_testbed_add_device(
        _testbed, "usb", unit.usbPort.c_str(), nullptr, "idVendor", "0403", "idProduct", unit.product.c_str(),
        "product", unit.name.c_str(), nullptr, "DEVTYPE", "usb_device", nullptr));
    if (!unit.serial.empty())
        umockdev_testbed_set_attribute(_testbed, usb.c_str(), "serial", unit.serial.c_str());
    const std::string interface =
        adopt(umockdev_testbed_add_device(_testbed, "usb", (unit.usbPort + ":1.0").c_str(), usb.c_str(),
                                          nullptr, "DEVTYPE", "usb_interface", nullptr));
    // The number is never reused, so a unit plugged in again gets a new tty name.
    const std::string name = "ttyUSB" + std::to_string(_ttys++);
    const std::string tty = adopt(umockdev_testbed_add_device(
        _testbed, "tty", name.c_str(), interface.c_str(), nullptr, "DEVNAME", unit.node.c_str(), nullptr));
    // Child before parent: pull() sends its event for the first path and removes the devices in
    // this order.
    _plugged.push_back({unit.node, unit.usbPort, {tty, interface, usb}});
    // Sent last, so that whoever hears it finds the whole chain in sysfs.
    umockdev_testbed_uevent(_testbed, tty.c_str(), "add");
}

void UsbInterfaces::pull() {
    while (!_plugged.empty())
        pull(_plugged.begin());
}

void UsbInterfaces::pull(const std::string& node) {
    for (auto in = _plugged.begin(); in != _plugged.end(); ++in)
        if (in->node == node) {
            pull(in);
            return;
        }
}

void UsbInterfaces::pull(std::vector<Plugged>::iterator unit) {
    umockdev_testbed_uevent(_testbed, unit->syspaths.front().c_str(), "remove");
    for (const std::string& syspath : unit->syspaths)
        umockdev_testbed_remove_device(_testbed, syspath.c_str());
    _plugged.erase(unit);
}

void runUnderUmockdev(const char* passthrough) {
    if (std::getenv("LUMDECK_UNDER_UMOCKDEV"))
        return;
    // Survives the restart and stops the new process from restarting again.
    setenv("LUMDECK_UNDER_UMOCKDEV", "1", 1);
    // The passthrough first, so its ioctl is the one every library finds.
    const char* before = std::getenv("LD_PRELOAD");
    std::string preload = std::string(passthrough) + ":libumockdev-preload.so.0";
    if (before && *before)
        preload += std::string(":") + before;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    // AddressSanitizer otherwise refuses to start when other libraries are preloaded ahead of it.
    setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);

    // The same command line again; it may be asked before main has it.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(file, word, '\0');)
        words.push_back(word);
    // Collected only once `words` is complete, since a growing vector would move the strings these
    // pointers refer to.
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    execv("/proc/self/exe", arguments.data());
    // Reached only if execv failed.
    std::perror("/proc/self/exe");
    std::exit(1);
}
