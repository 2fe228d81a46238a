/*
 * Checks when two InterfaceIdentity values count as the same unit. A table pairs a state before
 * with a state now, both built by the helpers from one FTDI default, and its label says what
 * changed between them. The test loop asks sameInterface for each pair in both directions and
 * compares the answers with the expected one. No device or event loop is involved, since the
 * identities are plain values.
 */
#include "discovery/InterfaceIdentity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Vendor, product and name are fixed here, so two results can differ only in node, serial and
// port.
InterfaceIdentity unit(const std::string& node, std::optional<std::string> serial,
                       const std::string& usbPort) {
    return {node, std::move(serial), usbPort, 0x0403, 0x6001, "FT232R USB UART"};
}

// The same port and serial as `like`, but another kind of unit.
InterfaceIdentity kindOf(InterfaceIdentity like, uint32_t vendor, uint32_t product,
                         std::optional<std::string> name) {
    // `like` is a copy, so the caller's identity stays as it was.
    like.vendor = vendor;
    like.product = product;
    like.name = std::move(name);
    return like;
}

// Has no serial, so its port 1-2 has to tell it apart. The row that moves it to ttyUSB1 still
// expects a match, while an FT232R at 1-2 must not match.
const InterfaceIdentity kEurolite = kindOf(unit("/dev/ttyUSB0", std::nullopt, "1-2"), 0x0403, 0x6001,
                                           "Eurolite USB-DMX512 PRO Cable Interface");

// Vendor, product and name must agree before serial or port count: A10KX3YZ with product 0x6015 is
// not the A10KX3YZ with 0x6001. With equal serials the port may change, from 1-1 to 3-2.4; with
// none on either side the port decides, so 1-1.2 and 1-1.3 differ. The node does not decide:
// ttyUSB0 against ttyUSB1 can match, and ttyUSB0 against itself can fail.
TEST(InterfaceIdentityTest, theModelThenTheSerialNumberOrElseThePortTellsTheSameUnit) {
    const struct {
        const char* label;
        InterfaceIdentity before;
        InterfaceIdentity now;
        bool same;
    } cases[] = {
        {"same serial, same port", unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"), true},
        {"same serial, another port and node", unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         unit("/dev/ttyUSB1", "A10KX3YZ", "3-2.4"), true},
        {"another serial, same port and node", unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         unit("/dev/ttyUSB0", "A10KX3YQ", "1-1"), false},
        {"no serial, same port, another node", unit("/dev/ttyUSB0", std::nullopt, "1-1.2"),
         unit("/dev/ttyUSB1", std::nullopt, "1-1.2"), true},
        {"no serial, another port, same node", unit("/dev/ttyUSB0", std::nullopt, "1-1.2"),
         unit("/dev/ttyUSB0", std::nullopt, "1-1.3"), false},
        {"no serial, then one, same port", unit("/dev/ttyUSB0", std::nullopt, "1-1"),
         unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"), false},
        {"a serial, then none, same port", unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         unit("/dev/ttyUSB0", std::nullopt, "1-1"), false},
        {"no serial, same port, a generic converter in place of the Eurolite", kEurolite,
         unit("/dev/ttyUSB0", std::nullopt, "1-2"), false},
        {"no serial, same port, the same Eurolite", kEurolite,
         kindOf(unit("/dev/ttyUSB1", std::nullopt, "1-2"), 0x0403, 0x6001,
                "Eurolite USB-DMX512 PRO Cable Interface"),
         true},
        {"same serial, another product id", unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         kindOf(unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"), 0x0403, 0x6015, "FT232R USB UART"), false},
        {"same serial, another vendor", unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         kindOf(unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"), 0x1a86, 0x6001, "FT232R USB UART"), false},
        {"same serial, the name gone", unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         kindOf(unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"), 0x0403, 0x6001, std::nullopt), false},
        {"same serial, the ENTTEC's name in place of the generic one",
         unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"),
         kindOf(unit("/dev/ttyUSB0", "A10KX3YZ", "1-1"), 0x0403, 0x6001, "DMX USB PRO"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Asked both ways because the answer has to be symmetric. A rule that looked for a serial
        // on one side only could get "no serial, then one" right and its reverse wrong.
        EXPECT_EQ(c.before.sameInterface(c.now), c.same);
        EXPECT_EQ(c.now.sameInterface(c.before), c.same);
    }
}

}  // namespace
