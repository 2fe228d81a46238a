#pragma once

#include <cstddef>
#include <cstdint>

// The lamp, a MiniSpider FX in its 17-channel mode at address A001: what its channels
// do, and the nine pads that play it. Every channel not named here stays 0.

// Counted from 1, as the lamp's manual counts them.
enum class Channel : int32_t {
    leftBar = 1,
    rightBar = 3,
    brightness = 6,
    strobe = 7,         // the lamp's own strobe
    firstColour = 8,    // colour bits 0 to 3 on channels 8 to 11 ...
    secondColour = 12,  // ... and the same again on 12 to 15
    lastEffect = 15,    // the last of the channels the strobe look drives
};

constexpr int kColourBits = 4;
constexpr int kBlueBit = 2;

// Where a channel's value stands in a slot buffer, which counts from 0.
constexpr size_t slotOf(Channel channel) {
    return static_cast<size_t>(channel) - 1;
}

// The slot of colour bit `bit` (0 to 3) in the group that begins at `group`.
constexpr size_t colourSlot(Channel group, int bit) {
    return slotOf(group) + static_cast<size_t>(bit);
}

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

// The pad of a number that isPadNumber accepted.
constexpr Pad padOf(int32_t number) {
    return static_cast<Pad>(number);
}
