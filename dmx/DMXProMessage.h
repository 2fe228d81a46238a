#pragma once

#include "dmx/DMXProOutput.h"

#include <cstdint>
#include <cstring>

// One DMX USB PRO "send DMX packet" message (label 6) carrying all 512 slots.
inline void composeMessage(const uint8_t* slots, uint8_t (&message)[kMessageSize]) {
    constexpr unsigned dataLength = kSlotCount + 1;  // the start code counts
    message[0] = 0x7E;                               // start of message
    message[1] = 6;
    message[2] = dataLength & 0xFF;
    message[3] = dataLength >> 8;
    message[4] = 0;  // null start code
    std::memcpy(message + 5, slots, kSlotCount);
    message[kMessageSize - 1] = 0xE7;  // end of message
}
