/*
 * Turns the lamp's state into one frame of channel values, and pad presses into changes of that
 * state. applyPad only records what runs and until when; composeFrame derives the picture from the
 * elapsed time, so a skipped frame does not shift a scene. Both take now in seconds and need the
 * same clock. composeFrame also writes to the state: it ends an expired look and stores the bar
 * positions it showed, which later frames read for the strobe and the hold flags.
 */
#include "dmx/SceneEngine.h"

#include "dmx/Fixture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kBlueMask = 1u << kBlueBit;
constexpr double kDimPulse = 100.0 / 255.0;

// Added to the start time to give the deadline; with 0, the next frame already ends the look. The
// lengths of giftOneCoin, giftFewCoins and finale recur in program()'s ramps: changing one alone
// would cut off the fade-out or leave a dark tail.
double sceneSeconds(Pad pad) {
    switch (pad) {
    case Pad::blueLight:
        return 1.0;
    case Pad::giftOneCoin:
        return 0.3;
    case Pad::giftFewCoins:
        return 0.5;
    case Pad::giftManyCoins:
        return 3.0;
    case Pad::special:
        return 4.0;
    case Pad::announcement:
        return 22.85;
    case Pad::finale:
        return 1.8;
    default:
        return 0.0;
    }
}

uint8_t& channel(Slots& slots, Channel which) {
    return slots[slotOf(which)];
}

// A trapezoid: rises for rampSeconds, holds at 1 and falls to 0 at length. With length 0.3 and
// rampSeconds 0.02, x = 0.01 gives 0.5.
double ramp(double x, double length, double rampSeconds) {
    return std::clamp(std::min(x, length - x) / rampSeconds, 0.0, 1.0);
}

struct Program {
    uint8_t mask = 0;
    double envelope = 1;
    // The finale shows bit 1 at 180, which the lamp mixes into a warmer colour.
    uint8_t bit1Value = 255;
    int leftBar = -1;  // -1: the bar follows the setting
    int rightBar = -1;
};

// The announcement: four opening pulses of falling length, then 1-second pulses; even pulses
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
    // The opening takes 2.85 s, so t = 4.1 leaves u = 1.25: pulse 1, 0.25 s in, at full height.
    // Counting restarts at 0, which is even and so still alternates with the opening's last pulse,
    // 3.
    if (!inOpening) {
        const double whole = std::trunc(u);
        m = static_cast<int>(whole);
        u -= whole;
    }
    const bool odd = m % 2 != 0;
    return {.mask = static_cast<uint8_t>(odd ? kBlueMask | 0b0001 : kBlueMask),
            .envelope = ramp(u, length, rampSeconds) * (odd ? 1.0 : kDimPulse)};
}

Program program(Pad pad, double t) {
    switch (pad) {
    case Pad::blueLight:
        return {.mask = kBlueMask};
    case Pad::giftOneCoin:
        return {.mask = 0b0001, .envelope = ramp(t, 0.3, 0.02)};
    case Pad::giftFewCoins:
        return {.mask = 0b1111, .envelope = ramp(t, 0.5, 0.04)};
    case Pad::giftManyCoins:
        return {.mask = static_cast<uint8_t>(1u << (static_cast<int64_t>(4 * t) % kColourBits))};
    case Pad::special: {
        const double whole = std::trunc(t);
        // The bars change on whole seconds, exactly where the envelope is 0.
        const bool odd = static_cast<int64_t>(whole) % 2 != 0;
        return {.mask = static_cast<uint8_t>(odd ? kBlueMask | 0b0010 : kBlueMask | 0b0001),
                .envelope = ramp(t - whole, 1.0, 0.05),
                .leftBar = odd ? 144 : 48,
                .rightBar = odd ? 88 : 208};
    }
    case Pad::announcement:
        return announcement(t);
    case Pad::finale:
        return {.mask = 0b1011, .envelope = ramp(t, 1.8, 0.25), .bit1Value = 180};
    default:
        return {};
    }
}

void showColours(Slots& slots, const Program& p) {
    for (int bit = 0; bit < kColourBits; ++bit) {
        if ((p.mask & (1u << bit)) == 0)
            continue;
        const uint8_t value = bit == 1 ? p.bit1Value : 255;
        slots[colourSlot(Channel::firstColour, bit)] = value;
        slots[colourSlot(Channel::secondColour, bit)] = value;
    }
}

void showScene(LampState& state, double now, Slots& slots) {
    const double t = std::max(0.0, now - state.started);
    const Program p = program(padOf(state.pad), t);
    // A program sets both bars or neither: a right bar left at -1 would be cast to 255.
    if (p.leftBar >= 0) {
        channel(slots, Channel::leftBar) = static_cast<uint8_t>(p.leftBar);
        channel(slots, Channel::rightBar) = static_cast<uint8_t>(p.rightBar);
    }
    channel(slots, Channel::brightness) = static_cast<uint8_t>(std::lround(state.level * p.envelope));
    showColours(slots, p);
}

// The deadline itself no longer counts, matching composeFrame's expiry, so a press after it starts
// the pad afresh even if no frame has cleared the old look. The strobe is known by its look alone,
// since starting it leaves state.pad unchanged.
bool running(const LampState& state, Pad pad, double now) {
    const bool same = (state.look == kScene && state.pad == padNumber(pad)) ||
                      (state.look == kStrobe && pad == Pad::strobe);
    return same && now < state.deadline;
}

}  // namespace

void composeFrame(LampState& state, double now, Slots& slots) {
    slots.fill(0);
    const bool expired = (state.look == kStrobe || state.look == kScene) && now >= state.deadline;
    if (expired)
        state.resetToDark();
    channel(slots, Channel::leftBar) = state.holdLeft ? state.lastLeft : state.left;
    channel(slots, Channel::rightBar) = state.holdRight ? state.lastRight : state.right;

    switch (state.look) {
    case kBlue:
        channel(slots, Channel::brightness) = state.level;
        showColours(slots, {.mask = kBlueMask});
        break;
    case kStrobe:
        channel(slots, Channel::leftBar) = state.lastLeft;
        channel(slots, Channel::rightBar) = state.lastRight;
        // The brightness, the lamp's own strobe and every colour and effect.
        std::fill(&channel(slots, Channel::brightness), &channel(slots, Channel::lastEffect) + 1, 255);
        break;
    case kScene:
        showScene(state, now, slots);
        break;
    default:
        break;
    }
    // Stored after the scene has moved the bars. A strobe pressed while they show 144 and 88
    // therefore keeps them there, reading and storing the same values each frame.
    state.lastLeft = channel(slots, Channel::leftBar);
    state.lastRight = channel(slots, Channel::rightBar);
}

PadOutcome applyPad(LampState& state, int32_t number, bool fromStream, double now) {
    const Pad pad = padOf(number);
    const bool isRunning = running(state, pad, now);
    // Repeats from the stream leave a running pad alone; other presses go on and switch it off.
    if (fromStream && isRunning)
        return PadOutcome::ignored;
    if (pad == Pad::strobe) {
        if (isRunning) {
            state.resetToDark();
        } else {
            state.look = kStrobe;
            state.deadline = now + kStrobeSeconds;
        }
    } else if (pad == Pad::allOff || isRunning) {
        state.resetToDark();
    } else {
        // Otherwise a scene without bar positions of its own would keep showing the last ones
        // instead of the setting.
        state.holdLeft = false;
        state.holdRight = false;
        state.look = kScene;
        state.pad = padNumber(pad);
        state.started = now;
        state.deadline = now + sceneSeconds(pad);
    }
    return PadOutcome::applied;
}
