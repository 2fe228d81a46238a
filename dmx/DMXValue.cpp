#include "dmx/DMXValue.h"

#include <cmath>
#include <memory>

namespace {

struct BinaryFree {
    void operator()(char* data) const { plist_to_bin_free(data); }
};

// libplist reads a binary 128-bit integer as its low 64 bits, so 2^64 + 5 would pass
// as 5. It keeps the width, though, and shows it when it writes the node back: as the
// one object of a binary list, right after the 8-byte header.
bool isWiderThan64Bits(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::unique_ptr<char, BinaryFree> binary(bytes);
    constexpr uint8_t k128BitInteger = 0x14;
    return !binary || length <= 8 || static_cast<uint8_t>(binary.get()[8]) == k128BitInteger;
}

}  // namespace

bool isDMXValue(plist_t node) {
    return dmxValue(node).has_value();
}

std::optional<uint8_t> dmxValue(plist_t node) {
    if (node == nullptr)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        // libplist keeps negative integers as their 64-bit two's complement, so
        // they land far above 255 here.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        if (value > 255 || isWiderThan64Bits(node))
            return std::nullopt;
        return static_cast<uint8_t>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        // The range test comes first so that the conversion below is defined;
        // it also turns away NaN and the infinities.
        if (!(value >= 0 && value < 256) || value != std::trunc(value))
            return std::nullopt;
        return static_cast<uint8_t>(value);
    }
    default:
        return std::nullopt;
    }
}
