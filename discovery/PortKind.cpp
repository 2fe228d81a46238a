#include "discovery/PortKind.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

constexpr uint32_t kFtdiVendor = 0x0403;
constexpr uint32_t kFtdiProduct = 0x6001;

// What FTDI programs into the chip by default; many units ship without their own name.
constexpr std::array<std::string_view, 4> kGenericNames{"FT232R USB UART", "FT245R USB FIFO",
                                                        "USB Serial Converter", "USB Serial Port"};
constexpr std::array<std::string_view, 1> kEuroliteNames{"Eurolite USB-DMX512 PRO Cable Interface"};
constexpr std::array<std::string_view, 2> kEnttecNames{"DMX USB PRO", "ENTTEC DMX USB PRO"};

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII only and independent of the locale: USB product names are not translated, and
// a Turkish locale must not turn "I" into a dotless i.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool isOneOf(std::string_view name, std::span<const std::string_view> names) {
    return std::ranges::any_of(names, [name](std::string_view n) { return equalsIgnoringCase(name, n); });
}

}  // namespace

PortKind classifyPort(uint32_t vendor, uint32_t product, std::optional<std::string_view> name,
                      int32_t model) {
    if (vendor != kFtdiVendor || product != kFtdiProduct)
        return kNoPort;
    // Generic first: such a unit may be either model, so it is offered for both.
    if (!name || name->empty() || isOneOf(*name, kGenericNames))
        return kGenericPort;
    const std::span<const std::string_view> own = model == 1
                                                      ? std::span<const std::string_view>(kEnttecNames)
                                                      : std::span<const std::string_view>(kEuroliteNames);
    return isOneOf(*name, own) ? kModelPort : kNoPort;
}
