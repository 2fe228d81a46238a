#include "discovery/InterfaceIdentity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

InterfaceIdentity unit(const std::string& node, std::optional<std::string> serial,
                       const std::string& usbPort) {
    return {node, std::move(serial), usbPort, 0x0403, 0x6001, "FT232R USB UART"};
}

TEST(InterfaceIdentityTest, theSerialNumberOrElseThePortTellsTheSameUnit) {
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.before.sameInterface(c.now), c.same);
        EXPECT_EQ(c.now.sameInterface(c.before), c.same);
    }
}

}  // namespace
