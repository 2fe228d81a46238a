#pragma once

#include <cstdint>

// The nine pads of the desk, numbered as the desk, the webhook links and the scene
// programs know them.
enum class Pad : int32_t {
    blueLight = 1,
    giftOneCoin = 2,
    giftFewCoins = 3,
    giftManyCoins = 4,
    special = 5,
    announcement = 6,
    finale = 7,
    strobe = 8,
    allOff = 9,
};

constexpr int32_t kPadCount = 9;

constexpr int32_t padNumber(Pad pad) {
    return static_cast<int32_t>(pad);
}

// The pad of a number from outside (a link, a tag); false for any other number.
constexpr bool isPadNumber(int32_t number) {
    return number >= padNumber(Pad::blueLight) && number <= padNumber(Pad::allOff);
}
