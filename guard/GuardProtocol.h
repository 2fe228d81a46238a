#pragma once

#include <cstdint>

// What the program and its port guard (korvo-lumdeck-guard) agree on. The guard finds
// the port and its end of a socket pair at fixed descriptors; the program sends
// fixed-size records as packets (SOCK_SEQPACKET), so none is ever split or merged.
inline constexpr int kGuardPortDescriptor = 3;
inline constexpr int kGuardPipeDescriptor = 4;

inline constexpr uint8_t kGuardPositions = 'P';  // then channel 1 and channel 3
inline constexpr uint8_t kGuardHeartbeat = 'H';  // a frame has just been written
inline constexpr uint8_t kGuardLeave = 'Q';      // the port is being released in order
inline constexpr int kGuardRecordSize = 3;

// The program writes a frame every 1/30 s. A program that has written none for this
// long is stopped or stuck, and the lamp must not keep showing its last frame.
inline constexpr int kGuardSilenceMs = 1000;
