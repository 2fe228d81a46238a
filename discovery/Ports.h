#pragma once

#include "discovery/InterfaceIdentity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Device path (the tty's node, e.g. "/dev/ttyUSB0") → PortKind (1 or 2), ordered by
// plain byte comparison of the paths.
using PortMap = std::map<std::string, int32_t>;

// The serial ports attached now that may belong to interface model `model` (1 the
// ENTTEC, anything else the Eurolite). A port without a USB device above it or
// without a device node is left out; when the system cannot be asked the map is empty.
PortMap ports(int32_t model);

// The interface whose tty has the device node `path` now, for recognising it later
// (InterfaceMonitor); none when no tty with a USB device above it has that node.
std::optional<InterfaceIdentity> interfaceAt(std::string_view path);
