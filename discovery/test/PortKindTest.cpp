#include "discovery/PortKind.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

// Names through the system's scan are covered by PortsTest; here the rules that no
// device description can reach: the numeric IDs and model numbers outside 0 and 1.
struct Case {
    uint32_t vendor;
    uint32_t product;
    std::optional<std::string_view> name;
    int32_t model;
    PortKind expected;
};

constexpr Case kCases[] = {
    {0x0403, 0x6001, std::nullopt, 0, kGenericPort},
    {0x0403, 0x6001, "", 1, kGenericPort},
    {0x0403, 0x6001, "usb serial port", 1, kGenericPort},
    {0x0403, 0x6001, "Eurolite USB-DMX512 PRO Cable Interface", 0, kModelPort},
    {0x0403, 0x6001, "Eurolite USB-DMX512 PRO Cable Interface", 7, kModelPort},
    {0x0403, 0x6001, "Eurolite USB-DMX512 PRO Cable Interface", -1, kModelPort},
    {0x0403, 0x6001, "ENTTEC DMX USB PRO", 2, kNoPort},
    {0x0403, 0x6001, "ENTTEC DMX USB PRO", 1, kModelPort},
    {0x0403, 0x6010, std::nullopt, 0, kNoPort},
    {0x0403, 0x16001, "FT232R USB UART", 0, kNoPort},
    {0x0000, 0x6001, std::nullopt, 1, kNoPort},
    {0x1403, 0x6001, "DMX USB PRO", 1, kNoPort},
};

TEST(PortKindTest, classifiesByIdsThenGenericThenModelName) {
    for (const Case& c : kCases)
        EXPECT_EQ(classifyPort(c.vendor, c.product, c.name, c.model), c.expected)
            << std::hex << c.vendor << ":" << c.product << " \"" << c.name.value_or("(none)") << "\" model "
            << std::dec << c.model;
}

}  // namespace
