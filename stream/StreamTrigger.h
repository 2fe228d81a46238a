#pragma once

#include "dmx/StreamOutcome.h"

#include <cstdint>
#include <functional>

// Fires a pad for a stream input without waiting: `applied` is called once the pad was
// applied, on whatever thread applied it, with what it did.
using StreamTrigger = std::function<void(int32_t pad, std::function<void(StreamOutcome outcome)> applied)>;
