#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <optional>

// The value test of the positions file, on the property-list node it read. Only the
// reader of that file and its tests include this; the rest of the program never sees a
// property list.

// A number that is not a boolean, integral, 0 to 255.
bool isDMXValue(plist_t node);

// The value of a node that passes isDMXValue; none for any other.
std::optional<uint8_t> dmxValue(plist_t node);
