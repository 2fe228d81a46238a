/*
 * Holds the lamp's look, bar positions, level and timing, which Controller changes on its queue
 * and composes frames from.
 */
#pragma once

#include <cstdint>

enum Look : int32_t { kDark = 0, kBlue = 1, kStrobe = 2, kScene = 3 };

struct LampState {
    int32_t look = kDark;
    uint8_t left = 96;
    uint8_t right = 136;
    uint8_t level = 96;
    double deadline = 0;
    int32_t pad = 0;
    double started = 0;
    uint8_t lastLeft = 96;
    uint8_t lastRight = 136;
    bool holdLeft = false;
    bool holdRight = false;

    /* Positions and level survive, and nothing is sent. */
    void resetToDark() {
        look = kDark;
        deadline = 0;
        holdLeft = false;
        holdRight = false;
    }
};
