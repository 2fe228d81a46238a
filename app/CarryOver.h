#pragma once

#include <cstdint>

// What the streamer had on the desk, so that a desk opened by a reconnection starts the
// same way instead of from the saved defaults.
struct CarryOver {
    bool webhook = false;  // the webhook receiver was on
    bool preview = false;  // the TikFinity preview endpoint was on
    uint8_t level = 96;    // the master level
    uint8_t left = 1;      // the bar positions as they were on the lamp
    uint8_t right = 0;
    int32_t field = 2;  // the pad chosen under "Lichtfeld"

    friend bool operator==(const CarryOver&, const CarryOver&) = default;
};
