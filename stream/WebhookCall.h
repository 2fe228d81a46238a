#pragma once

#include "dmx/StreamOutcome.h"

#include <cstdint>

// One answered call as the stream history sees it.
struct WebhookCall {
    enum class Kind : uint8_t {
        trigger,      // a GET or POST on a link: `pad` and `outcome` say what came of it
        unknownLink,  // a path under "/light/" that is no current link
        other,        // anything else that was answered, OPTIONS on a link aside
    };

    Kind kind = Kind::other;
    int32_t pad = 0;
    StreamOutcome outcome;
    // The caller's port on 127.0.0.1, which tells the program's own test call apart.
    uint16_t peerPort = 0;
};
