#pragma once

#include "dmx/DMXProOutput.h"
#include "dmx/LampState.h"

#include <array>
#include <cstdint>

using Slots = std::array<uint8_t, kSlotCount>;

// What the lamp shows at time `now`: ends a strobe or scene whose deadline has
// come, fills the 512 slots and records the bar values it used in the state.
void composeFrame(LampState& state, double now, Slots& slots);

enum class PadOutcome { ignored, applied };

// Applies pad 1 to 9 (isPadNumber) at time `now` to an open lamp. A stream trigger of the pad
// that is still running is ignored, so viewers can never switch a scene off.
PadOutcome applyPad(LampState& state, int32_t pad, bool fromStream, double now);

inline constexpr double kStrobeSeconds = 1.0;
