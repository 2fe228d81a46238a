/*
 * Runs the real port scan against fake devices and checks which ttys it reports for each model and
 * with which kind. ports(model) is compared as a whole map, so an unwanted extra port fails a test
 * just as a missing one does. interfaceAt is checked for the identity it reads at one device node
 * and for the paths it must turn down. Each test needs its testbed alive while it scans.
 */
#include "discovery/PortKind.h"
#include "discovery/Ports.h"

#include "discovery/test/FakeSerialDevices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Usb = FakeSerialDevices::Usb;

const std::string kEurolite = "Eurolite USB-DMX512 PRO Cable Interface";

// `eurolite` and `enttec` are the kinds expected for the same unit under the two models; kNoPort
// means it must be absent from the map.
struct Case {
    const char* label;
    Usb usb;
    int32_t eurolite;  // kind for model 0
    int32_t enttec;    // kind for model 1
};

// The IDs come first: a known name does not help a unit with product 6010 or vendor 067b. After
// that the whole name counts, regardless of case, so "DMX USB PRO" and "dmx usb pro" match while
// an added "MK2" leaves no match at all. A missing or empty name counts as generic. "6001x" must
// be rejected as a whole and not read as 6001 up to the x.
const Case kCases[] = {
    {"FT232R", {.name = "FT232R USB UART"}, kGenericPort, kGenericPort},
    {"FT245R", {.name = "FT245R USB FIFO"}, kGenericPort, kGenericPort},
    {"serial converter", {.name = "USB Serial Converter"}, kGenericPort, kGenericPort},
    {"serial port", {.name = "USB Serial Port"}, kGenericPort, kGenericPort},
    {"generic, other case", {.name = "ft232r usb uart"}, kGenericPort, kGenericPort},
    {"no product name", {}, kGenericPort, kGenericPort},
    {"empty product name", {.name = ""}, kGenericPort, kGenericPort},
    {"Eurolite", {.name = kEurolite}, kModelPort, kNoPort},
    {"Eurolite, other case", {.name = "EUROLITE usb-dmx512 pro cable INTERFACE"}, kModelPort, kNoPort},
    {"ENTTEC short", {.name = "DMX USB PRO"}, kNoPort, kModelPort},
    {"ENTTEC short, other case", {.name = "dmx usb pro"}, kNoPort, kModelPort},
    {"ENTTEC long, other case", {.name = "Enttec Dmx Usb Pro"}, kNoPort, kModelPort},
    {"extra words", {.name = kEurolite + " MK2"}, kNoPort, kNoPort},
    {"extra words, generic", {.name = "FT232R USB UART 2"}, kNoPort, kNoPort},
    {"extra words, ENTTEC", {.name = "ENTTEC DMX USB PRO Mk2"}, kNoPort, kNoPort},
    {"other name", {.name = "Arduino Uno"}, kNoPort, kNoPort},
    {"product FT2232", {.product = "6010", .name = kEurolite}, kNoPort, kNoPort},
    {"product FT230X", {.product = "6015", .name = "FT232R USB UART"}, kNoPort, kNoPort},
    {"vendor Prolific", {.vendor = "067b", .name = "USB Serial Port"}, kNoPort, kNoPort},
    {"no vendor", {.vendor = std::nullopt, .name = "DMX USB PRO"}, kNoPort, kNoPort},
    {"no product ID", {.product = std::nullopt}, kNoPort, kNoPort},
    {"unreadable product ID", {.product = "6001x"}, kNoPort, kNoPort},
};

TEST(PortsTest, classifiesEachUnitPerModel) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // A new testbed for each row, so that ttyUSB0 is free again and the previous row's unit is
        // gone.
        FakeSerialDevices devices;
        devices.addUsbSerial("ttyUSB0", c.usb);
        // Turns an expected kind into the full map: kNoPort gives an empty one, as the scan leaves
        // such ports out instead of listing them with that kind.
        const auto expect = [](int32_t kind) {
            return kind == kNoPort ? PortMap{} : PortMap{{"/dev/ttyUSB0", kind}};
        };
        EXPECT_EQ(ports(0), expect(c.eurolite));
        EXPECT_EQ(ports(1), expect(c.enttec));
        // A model number other than 0 and 1 is treated like model 0.
        EXPECT_EQ(ports(5), expect(c.eurolite));
    }
}

TEST(PortsTest, findsNothingWithoutDevices) {
    // Even an empty testbed matters: it hides the serial ports of the machine the test runs on.
    FakeSerialDevices devices;
    EXPECT_EQ(ports(0), PortMap{});
    EXPECT_EQ(ports(1), PortMap{});
}

TEST(PortsTest, leavesOutTtysWithoutUsbDevice) {
    FakeSerialDevices devices;
    devices.addPlainTty("ttyS0");
    // The name ttyACM0 is one a USB device could have, but without a USB device above it the tty
    // is left out.
    devices.addPlainTty("ttyACM0");
    EXPECT_EQ(ports(0), PortMap{});
    EXPECT_EQ(ports(1), PortMap{});
}

TEST(PortsTest, listsSeveralUnitsAtOnce) {
    FakeSerialDevices devices;
    devices.addPlainTty("ttyS0");
    devices.addUsbSerial("ttyUSB2", {.name = "DMX USB PRO"});
    devices.addUsbSerial("ttyUSB0", {.name = "FT232R USB UART"});
    devices.addUsbSerial("ttyUSB1", {.name = kEurolite});
    devices.addUsbSerial("ttyUSB3", {.vendor = "067b", .name = "USB Serial Port"});
    // With the defaults this is 0403:6001 without a name, so it is generic and appears under both
    // models.
    devices.addUsbSerial("ttyUSB10", {});

    // ttyUSB2 is missing here because its name belongs to the other model, just as ttyUSB1 is
    // missing from the second map. ttyUSB3 has a generic name but a foreign vendor and is in
    // neither.
    EXPECT_EQ(ports(0), (PortMap{{"/dev/ttyUSB0", kGenericPort},
                                 {"/dev/ttyUSB1", kModelPort},
                                 {"/dev/ttyUSB10", kGenericPort}}));
    EXPECT_EQ(ports(1), (PortMap{{"/dev/ttyUSB0", kGenericPort},
                                 {"/dev/ttyUSB10", kGenericPort},
                                 {"/dev/ttyUSB2", kModelPort}}));
}

TEST(PortsTest, tellsTheInterfaceAtANode) {
    FakeSerialDevices devices;
    devices.addPlainTty("ttyS0");
    devices.addUsbSerial("ttyUSB0", {.name = "FT232R USB UART", .serial = ""});
    devices.addUsbSerial("ttyUSB1", {.name = kEurolite, .serial = "A10KX3YZ", .port = "1-1.4"});

    const std::optional<InterfaceIdentity> named = interfaceAt("/dev/ttyUSB1");
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(named);
    EXPECT_EQ(named->node, "/dev/ttyUSB1");
    EXPECT_EQ(named->serial, "A10KX3YZ");
    EXPECT_EQ(named->usbPort, "1-1.4");
    EXPECT_EQ(named->kind(0), kModelPort);
    EXPECT_EQ(named->kind(1), kNoPort);

    // An empty serial number tells no more than none.
    const std::optional<InterfaceIdentity> generic = interfaceAt("/dev/ttyUSB0");
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->serial, std::nullopt);
    // No port was given, so the first unit plugged in gets 1-1.
    EXPECT_EQ(generic->usbPort, "1-1");
    EXPECT_EQ(generic->kind(1), kGenericPort);

    // In turn: a tty without USB device, a node that does not exist, a name without its directory,
    // a trailing slash and an empty path. ttyUSB1 is attached, so the two spellings of it show
    // that the path has to match the device node exactly.
    for (const char* path : {"/dev/ttyS0", "/dev/ttyUSB2", "ttyUSB1", "/dev/ttyUSB1/", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(interfaceAt(path).has_value());
    }
}

}  // namespace
