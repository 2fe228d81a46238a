#pragma once

#include <cstdint>

// What a stream trigger did on the lamp, so a stream input can say why a gift lit or not.
struct StreamOutcome {
    enum class Kind : uint8_t {
        refused,   // no lamp output, a pad outside 1 to 9, or the frame could not be written
        played,    // the pad started (or, for pad 9, switched everything off)
        heldBack,  // the same pad is still running, and a stream trigger never stops it
    };

    Kind kind = Kind::refused;
    // The master level when the trigger was applied: a pad played at 0 stays dark.
    uint8_t level = 0;

    bool accepted() const { return kind != Kind::refused; }

    friend bool operator==(const StreamOutcome&, const StreamOutcome&) = default;
};
