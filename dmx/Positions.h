/*
 * Pairs the two bars' DMX values, comparable to detect changes.
 */
#pragma once

#include <cstdint>

struct Positions {
    uint8_t left;
    uint8_t right;

    friend bool operator==(const Positions&, const Positions&) = default;
};
