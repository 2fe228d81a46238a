#pragma once

#include <cstdint>
#include <functional>

// The one seam between the controller and the USB-DMX interface. The controller
// holds a copy and reaches the lamp through nothing else, so a recorder or another
// interface can stand in for the serial port.
struct DMXProOutput {
    std::function<int32_t(const char* path)> openPort;
    std::function<int32_t(int32_t port, const uint8_t* slots)> sendSlots;
    std::function<int32_t(int32_t port)> closePort;
};

inline constexpr int kSlotCount = 512;
inline constexpr int kMessageSize = kSlotCount + 6;

// Opens the serial device for DMX output (exclusive, raw 8N2, 250000 baud,
// non-blocking). Returns the descriptor, or -1 with errno of the step that failed.
int32_t connectPort(const char* path);

// Writes one complete DMX USB PRO "send DMX packet" message carrying the 512 slots.
// Returns 0 when all bytes went out. A full output queue before the first byte
// returns -1 with EAGAIN and nothing written; once a message is begun, it waits up
// to 100 ms for room to finish it and then fails with ETIMEDOUT. Any other failure
// returns -1 with errno of the failing write.
int32_t sendSlots(int32_t port, const uint8_t* slots);

// Ends the exclusive use and closes the port.
int32_t releasePort(int32_t port);

extern const DMXProOutput dmxProOutput;
