#include "dmx/SceneEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// Channel numbers of the MiniSpider FX in its 17-channel mode, counted from 1.
constexpr int kLeftBar = 1;
constexpr int kRightBar = 3;
constexpr int kDimmer = 6;
constexpr int kFirstColour = 8;    // colour bits 0 to 3 on channels 8 to 11 ...
constexpr int kSecondColour = 12;  // ... and the same again on 12 to 15
constexpr int kLastEffect = 15;

constexpr uint8_t kBlueMask = 4;
constexpr double kDimPulse = 100.0 / 255.0;

constexpr double kDuration[8] = {0.0, 1.0, 0.3, 0.5, 3.0, 4.0, 22.85, 1.8};

uint8_t& channel(Slots& slots, int number) {
    return slots[static_cast<size_t>(number - 1)];
}

double ramp(double x, double length, double rampSeconds) {
    return std::clamp(std::min(x, length - x) / rampSeconds, 0.0, 1.0);
}

struct Program {
    uint8_t mask = 0;
    double envelope = 1;
    // Pad 7 shows bit 1 at 180, which the lamp mixes into a warmer colour.
    uint8_t bit1Value = 255;
    int leftBar = -1;  // -1: the bar follows the setting
    int rightBar = -1;
};

// Pad 6: four opening pulses of falling length, then 1-second pulses; even pulses
// are dim blue, odd ones full blue with channels 8/12.
Program announcement(double t) {
    constexpr double opening[] = {1.0, 0.75, 0.6, 0.5};
    double u = t;
    int m = 0;
    double length = 1.0;
    double rampSeconds = 0.25;
    bool inOpening = false;
    for (const double segment : opening) {
        if (u < segment) {
            length = segment;
            rampSeconds = 0.2 * segment;
            inOpening = true;
            break;
        }
        u -= segment;
        ++m;
    }
    if (!inOpening) {
        const double whole = std::trunc(u);
        m = static_cast<int>(whole);
        u -= whole;
    }
    const bool odd = m % 2 != 0;
    return {.mask = static_cast<uint8_t>(odd ? 5 : kBlueMask),
            .envelope = ramp(u, length, rampSeconds) * (odd ? 1.0 : kDimPulse)};
}

Program program(int32_t pad, double t) {
    switch (pad) {
    case 1:
        return {.mask = kBlueMask};
    case 2:
        return {.mask = 1, .envelope = ramp(t, 0.3, 0.02)};
    case 3:
        return {.mask = 15, .envelope = ramp(t, 0.5, 0.04)};
    case 4:
        return {.mask = static_cast<uint8_t>(1u << (static_cast<int64_t>(4 * t) % 4))};
    case 5: {
        const double whole = std::trunc(t);
        const bool odd = static_cast<int64_t>(whole) % 2 != 0;
        return {.mask = static_cast<uint8_t>(odd ? 6 : 5),
                .envelope = ramp(t - whole, 1.0, 0.05),
                .leftBar = odd ? 144 : 48,
                .rightBar = odd ? 88 : 208};
    }
    case 6:
        return announcement(t);
    case 7:
        return {.mask = 11, .envelope = ramp(t, 1.8, 0.25), .bit1Value = 180};
    default:
        return {};
    }
}

void showColours(Slots& slots, const Program& p) {
    for (int bit = 0; bit < 4; ++bit) {
        if ((p.mask & (1u << bit)) == 0)
            continue;
        const uint8_t value = bit == 1 ? p.bit1Value : 255;
        channel(slots, kFirstColour + bit) = value;
        channel(slots, kSecondColour + bit) = value;
    }
}

void showScene(LampState& state, double now, Slots& slots) {
    const double t = std::max(0.0, now - state.started);
    const Program p = program(state.pad, t);
    if (p.leftBar >= 0) {
        channel(slots, kLeftBar) = static_cast<uint8_t>(p.leftBar);
        channel(slots, kRightBar) = static_cast<uint8_t>(p.rightBar);
    }
    channel(slots, kDimmer) = static_cast<uint8_t>(std::lround(state.level * p.envelope));
    showColours(slots, p);
}

bool running(const LampState& state, int32_t pad, double now) {
    const bool same = (state.look == kScene && state.pad == pad) || (state.look == kStrobe && pad == 8);
    return same && now < state.deadline;
}

}  // namespace

void composeFrame(LampState& state, double now, Slots& slots) {
    slots.fill(0);
    const bool expired = (state.look == kStrobe || state.look == kScene) && now >= state.deadline;
    if (expired)
        state.resetToDark();
    channel(slots, kLeftBar) = state.holdLeft ? state.lastLeft : state.left;
    channel(slots, kRightBar) = state.holdRight ? state.lastRight : state.right;

    switch (state.look) {
    case kBlue:
        channel(slots, kDimmer) = state.level;
        showColours(slots, {.mask = kBlueMask});
        break;
    case kStrobe:
        channel(slots, kLeftBar) = state.lastLeft;
        channel(slots, kRightBar) = state.lastRight;
        // The dimmer, the lamp's own strobe on channel 7 and every colour and effect.
        std::fill(&channel(slots, kDimmer), &channel(slots, kLastEffect) + 1, 255);
        break;
    case kScene:
        showScene(state, now, slots);
        break;
    default:
        break;
    }
    state.lastLeft = channel(slots, kLeftBar);
    state.lastRight = channel(slots, kRightBar);
}

PadOutcome applyPad(LampState& state, int32_t pad, bool fromStream, double now) {
    const bool isRunning = running(state, pad, now);
    if (fromStream && isRunning)
        return PadOutcome::ignored;
    if (pad == 8) {
        if (isRunning) {
            state.resetToDark();
        } else {
            state.look = kStrobe;
            state.deadline = now + kStrobeSeconds;
        }
    } else if (pad == 9 || isRunning) {
        state.resetToDark();
    } else {
        state.holdLeft = false;
        state.holdRight = false;
        state.look = kScene;
        state.pad = pad;
        state.started = now;
        state.deadline = now + kDuration[pad];
    }
    return PadOutcome::applied;
}
