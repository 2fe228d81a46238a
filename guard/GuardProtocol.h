#pragma once

#include <cstdint>

// What the program and its port guard (korvo-lumdeck-guard) agree on. The guard finds
// the port and the read end of its pipe at fixed descriptors; the program writes
// fixed-size records into the pipe, each far below PIPE_BUF, so none is ever split.
inline constexpr int kGuardPortDescriptor = 3;
inline constexpr int kGuardPipeDescriptor = 4;

inline constexpr uint8_t kGuardPositions = 'P';  // then channel 1 and channel 3
inline constexpr uint8_t kGuardLeave = 'Q';      // the port is being released in order
inline constexpr int kGuardRecordSize = 3;
