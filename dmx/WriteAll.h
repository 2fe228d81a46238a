#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// Puts all `count` bytes on the non-blocking line, waiting for room whenever it is full,
// until `deadline`. A DMX USB PRO message once begun must be finished, or the interface
// reads the next one's bytes as part of it. False with errno when the bytes did not all
// go out: ETIMEDOUT when the deadline came first, EIO when the line took nothing or hung
// up, otherwise that of the write that failed.
bool writeAll(int line, const uint8_t* bytes, size_t count, std::chrono::steady_clock::time_point deadline);
