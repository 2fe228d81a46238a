#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// How sure a serial port belongs to the chosen interface model. Also the tag of the
// port pop-up's items, where the placeholder carries kNoPort.
enum PortKind : int32_t {
    kNoPort = 0,       // not listed for the model
    kGenericPort = 1,  // FTDI chip reporting a generic product name, or none
    kModelPort = 2,    // FTDI chip reporting the model's own product name
};

// Both interfaces are plain FTDI FT232R converters, so only the product name string
// tells them apart. Model 1 is the ENTTEC DMX USB PRO; any other value the Eurolite.
// A missing name counts as generic.
PortKind classifyPort(uint32_t vendor, uint32_t product, std::optional<std::string_view> name, int32_t model);
