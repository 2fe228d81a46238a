#pragma once

#include <cstdint>

// What the program and its port guard (korvo-lumdeck-guard) agree on. The guard finds
// the port, its end of a socket pair and the heartbeat at fixed descriptors. On the
// socket the program sends fixed-size records as packets (SOCK_SEQPACKET), so none is
// ever split or merged.
inline constexpr int kGuardPortDescriptor = 3;
inline constexpr int kGuardPipeDescriptor = 4;
// A shared memory file (memfd) that begins with the heartbeat: a std::atomic<uint32_t>
// that the program's output thread counts up after every frame it wrote. A store, not
// a message: waking another process for every frame would cost the output thread more
// than the frame's own write.
inline constexpr int kGuardHeartbeatDescriptor = 5;

inline constexpr uint8_t kGuardPositions = 'P';  // then channel 1 and channel 3
inline constexpr uint8_t kGuardLeave = 'Q';      // the port is being released in order
inline constexpr int kGuardRecordSize = 3;

// The program writes a frame every 1/30 s. A program that has written none for this
// long is stopped or stuck, and the lamp must not keep showing its last frame. The
// guard looks at the heartbeat this often, so it darkens the lamp at most that much
// later.
inline constexpr int kGuardSilenceMs = 1000;
inline constexpr int kGuardLookMs = 50;
