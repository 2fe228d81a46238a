/*
 * Drives the scene logic purely through a LampState and explicit clock readings, so no test sleeps
 * or touches a port. applyPad changes the state for a press or trigger, and composeFrame then
 * renders that state into Slots for a given moment. composeFrame also writes back to the state: it
 * records the bar values it sent and clears a look whose deadline has passed. The order of calls
 * and the times passed in are therefore part of what is tested. One table checks rendered frames,
 * another checks the state after a pad, and single tests cover expiry, strobe, held bars and blue.
 */
#include "dmx/SceneEngine.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace {

constexpr double kStart = 1000.0;  // scenes start at a realistic clock reading

using Channels = std::initializer_list<std::pair<int, int>>;

// A whole frame: the bars at the settings 96/136 unless listed, every other slot 0.
Slots frameWith(Channels channels) {
    // Value-initialisation zeroes the whole frame, so a channel a case forgets to list is expected
    // to be 0, not left unchecked.
    Slots slots{};
    slots[0] = 96;
    slots[2] = 136;
    // Channel numbers start at 1 and slots at 0, so {6, 96} sets slots[5]. Running after the
    // defaults lets a case override a bar: {1, 48} replaces the 96. A channel number below 1 would
    // index outside the frame.
    for (const auto& [number, value] : channels)
        slots[static_cast<size_t>(number - 1)] = static_cast<uint8_t>(value);
    return slots;
}

// Returns an empty string when the frames match, which is why the tests compare the result with
// "". Otherwise it names each wrong channel, such as " ch6=0(want 96)", which reads better in a
// failure than two dumped arrays. Channels are numbered from 1 here too.
std::string differences(const Slots& actual, const Slots& expected) {
    std::string text;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            text += " ch" + std::to_string(i + 1) + "=" + std::to_string(actual[i]) + "(want " +
                    std::to_string(expected[i]) + ")";
    return text;
}

struct SceneCase {
    int32_t pad;
    // Seconds after the pad was pressed, added to kStart by the test.
    double t;
    Slots expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SceneCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const SceneCase& c, std::ostream* out) {
    *out << "pad " << c.pad << " at " << c.t << " s";
}

class ScenePrograms : public testing::TestWithParam<SceneCase> {};

// Each case starts from a fresh state and composes exactly one frame, so the expected values must
// follow from the elapsed time alone and not from earlier frames.
TEST_P(ScenePrograms, FrameAtTimeIntoPad) {
    const SceneCase& c = GetParam();
    LampState state;
    ASSERT_EQ(applyPad(state, c.pad, false, kStart), PadOutcome::applied);
    Slots slots{};
    composeFrame(state, kStart + c.t, slots);
    EXPECT_EQ(differences(slots, c.expected), "") << "pad " << c.pad << " at t=" << c.t;
    // The state has to remember the bars as sent, because strobes and held bars take their values
    // from lastLeft and lastRight.
    EXPECT_EQ(state.lastLeft, slots[0]);
    EXPECT_EQ(state.lastRight, slots[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Pads, ScenePrograms,
    testing::Values(
        SceneCase{1, 0.5, frameWith({{6, 96}, {10, 255}, {14, 255}})},
        SceneCase{2, 0.0, frameWith({{6, 0}, {8, 255}, {12, 255}})},
        SceneCase{2, 0.01, frameWith({{6, 48}, {8, 255}, {12, 255}})},
        SceneCase{2, 0.02, frameWith({{6, 96}, {8, 255}, {12, 255}})},
        SceneCase{2, 0.28, frameWith({{6, 96}, {8, 255}, {12, 255}})},
        SceneCase{2, 0.29, frameWith({{6, 48}, {8, 255}, {12, 255}})},
        SceneCase{3, 0.02,
                  frameWith({{6, 48},
                             {8, 255},
                             {9, 255},
                             {10, 255},
                             {11, 255},
                             {12, 255},
                             {13, 255},
                             {14, 255},
                             {15, 255}})},
        SceneCase{4, 0.1, frameWith({{6, 96}, {8, 255}, {12, 255}})},
        SceneCase{4, 0.25, frameWith({{6, 96}, {9, 255}, {13, 255}})},
        SceneCase{4, 0.6, frameWith({{6, 96}, {10, 255}, {14, 255}})},
        SceneCase{4, 1.0, frameWith({{6, 96}, {8, 255}, {12, 255}})},
        SceneCase{4, 2.9, frameWith({{6, 96}, {11, 255}, {15, 255}})},
        SceneCase{5, 0.5, frameWith({{1, 48}, {3, 208}, {6, 96}, {8, 255}, {10, 255}, {12, 255}, {14, 255}})},
        SceneCase{5, 1.0, frameWith({{1, 144}, {3, 88}, {6, 0}, {9, 255}, {10, 255}, {13, 255}, {14, 255}})},
        SceneCase{5, 1.5, frameWith({{1, 144}, {3, 88}, {6, 96}, {9, 255}, {10, 255}, {13, 255}, {14, 255}})},
        SceneCase{5, 2.025,
                  frameWith({{1, 48}, {3, 208}, {6, 48}, {8, 255}, {10, 255}, {12, 255}, {14, 255}})},
        SceneCase{6, 0.5, frameWith({{6, 38}, {10, 255}, {14, 255}})},
        SceneCase{6, 1.075, frameWith({{6, 48}, {8, 255}, {10, 255}, {12, 255}, {14, 255}})},
        SceneCase{6, 1.75, frameWith({{6, 0}, {10, 255}, {14, 255}})},
        SceneCase{6, 2.6, frameWith({{6, 96}, {8, 255}, {10, 255}, {12, 255}, {14, 255}})},
        SceneCase{6, 3.35, frameWith({{6, 38}, {10, 255}, {14, 255}})},
        SceneCase{6, 4.35, frameWith({{6, 96}, {8, 255}, {10, 255}, {12, 255}, {14, 255}})},
        SceneCase{6, 22.8, frameWith({{6, 19}, {8, 255}, {10, 255}, {12, 255}, {14, 255}})},
        SceneCase{7, 0.125,
                  frameWith({{6, 48}, {8, 255}, {9, 180}, {11, 255}, {12, 255}, {13, 180}, {15, 255}})},
        SceneCase{7, 0.9,
                  frameWith({{6, 96}, {8, 255}, {9, 180}, {11, 255}, {12, 255}, {13, 180}, {15, 255}})},
        // At or after the deadline the first frame is dark with the bars at their settings.
        SceneCase{2, 0.3, frameWith({})}, SceneCase{5, 4.0, frameWith({})},
        SceneCase{6, 22.85, frameWith({})}));

// Composing the frame is what ends the scene here; no second pad is applied. The look, deadline
// and hold are cleared, but the pad number stays at 5, so it can't be used to tell whether a scene
// is running.
TEST(SceneEngineTest, ExpiredSceneResetsToDark) {
    LampState state;
    applyPad(state, 5, false, kStart);
    // Has to come after applyPad, since starting a scene clears this flag and the check below
    // would then prove nothing.
    state.holdLeft = true;
    Slots slots{};
    composeFrame(state, kStart + 4.0, slots);
    EXPECT_EQ(state.look, kDark);
    EXPECT_EQ(state.deadline, 0);
    EXPECT_FALSE(state.holdLeft);
    EXPECT_EQ(state.pad, 5);
}

// The frame at 0.5 has to be composed first, because the strobe takes its bars from the last frame
// sent. It ignores both the level of 10, giving 255 on channel 6, and the new left setting.
// Started at 0.6, it is over at 1.6: that frame is dark and the left bar finally moves to 20, with
// the right one back at its setting of 136.
TEST(SceneEngineTest, StrobeFreezesBarsOfThePreviousFrameAtFullOutput) {
    LampState state;
    state.level = 10;
    Slots slots{};
    applyPad(state, 5, false, kStart);
    composeFrame(state, kStart + 0.5, slots);  // pad 5 puts the bars at 48/208
    applyPad(state, 8, false, kStart + 0.6);
    state.left = 20;  // settings do not move a strobe
    composeFrame(state, kStart + 0.7, slots);
    EXPECT_EQ(differences(slots, frameWith({{1, 48},
                                            {3, 208},
                                            {6, 255},
                                            {7, 255},
                                            {8, 255},
                                            {9, 255},
                                            {10, 255},
                                            {11, 255},
                                            {12, 255},
                                            {13, 255},
                                            {14, 255},
                                            {15, 255}})),
              "");
    composeFrame(state, kStart + 1.6, slots);
    EXPECT_EQ(differences(slots, frameWith({{1, 20}})), "");
}

// lastLeft is planted directly instead of coming from an earlier frame. The unheld right bar goes
// to 30 at once.
TEST(SceneEngineTest, HeldBarKeepsLastValueWhileTheOtherFollowsItsSetting) {
    LampState state;
    state.lastLeft = 144;
    state.holdLeft = true;
    state.right = 30;
    Slots slots{};
    composeFrame(state, kStart, slots);
    EXPECT_EQ(differences(slots, frameWith({{1, 144}, {3, 30}})), "");
}

// The look is set by hand, without a pad. Only channel 6 carries the level of 200; channels 10 and
// 14 stay at 255.
TEST(SceneEngineTest, BlueFollowsLevel) {
    LampState state;
    state.look = kBlue;
    state.level = 200;
    Slots slots{};
    composeFrame(state, kStart, slots);
    EXPECT_EQ(differences(slots, frameWith({{6, 200}, {10, 255}, {14, 255}})), "");
}

// The rules of the pads: what a press or a stream trigger makes of each look.
struct PadRule {
    const char* name;
    int32_t look;  // the look before, started at kStart
    // Used to reach a scene or strobe look; the rows starting from dark or blue leave it at 0.
    int32_t runningPad;
    int32_t pad;
    bool fromStream;
    double at;  // seconds after kStart
    PadOutcome outcome;
    int32_t lookAfter;
    // Strobe and all-off leave the pad number alone: pad 8 pressed over scene 6 still gives 6.
    int32_t padAfter;
    // True where started moves to the time of the press and the hold is dropped. It is false for a
    // strobe, even one that has just begun.
    bool restarted;
};

void PrintTo(const PadRule& rule, std::ostream* out) {
    *out << rule.name;
}

class PadRules : public testing::TestWithParam<PadRule> {};

TEST_P(PadRules, ApplyPad) {
    const PadRule& r = GetParam();
    LampState state;
    // Scenes and strobes are entered through a real desk press so that their deadline and start
    // time are genuine; blue is simply assigned.
    if (r.look == kBlue)
        state.look = kBlue;
    else if (r.look != kDark)
        applyPad(state, r.runningPad, false, kStart);
    // Raised after the set-up press, which could have cleared it, so that a restart has something
    // to clear.
    state.holdLeft = true;
    // Copied before the press under test, to show which fields stay untouched.
    const LampState before = state;

    EXPECT_EQ(applyPad(state, r.pad, r.fromStream, kStart + r.at), r.outcome);
    EXPECT_EQ(state.look, r.lookAfter);
    EXPECT_EQ(state.pad, r.padAfter);
    if (r.restarted) {
        EXPECT_EQ(state.started, kStart + r.at);
        EXPECT_FALSE(state.holdLeft);
    } else {
        EXPECT_EQ(state.started, before.started);
    }
    // An ignored trigger must not extend the running look.
    if (r.outcome == PadOutcome::ignored) {
        EXPECT_EQ(state.deadline, before.deadline);
    }
}

// A repeated pad depends on its source: from the desk it stops the look, from the stream it is
// ignored. That holds only while the look is running. Pad 2 ends at 0.3, so a stream trigger at
// 0.4 starts it again, although no frame has been composed and the state still says kScene;
// applyPad has to check the deadline itself. The strobe row at 1.0 lands exactly on the deadline
// and counts as expired.
INSTANTIATE_TEST_SUITE_P(
    Rules, PadRules,
    testing::Values(
        PadRule{"sceneFromDark", kDark, 0, 3, false, 0, PadOutcome::applied, kScene, 3, true},
        PadRule{"sameSceneFromDeskStops", kScene, 4, 4, false, 1, PadOutcome::applied, kDark, 4, false},
        PadRule{"sameSceneFromStreamIgnored", kScene, 4, 4, true, 1, PadOutcome::ignored, kScene, 4, false},
        PadRule{"expiredSceneRestarts", kScene, 2, 2, true, 0.4, PadOutcome::applied, kScene, 2, true},
        PadRule{"otherSceneFromStreamReplaces", kScene, 4, 2, true, 1, PadOutcome::applied, kScene, 2, true},
        PadRule{"sceneReplacesBlue", kBlue, 0, 1, false, 0, PadOutcome::applied, kScene, 1, true},
        PadRule{"strobeFromDeskStopsStrobe", kStrobe, 8, 8, false, 0.5, PadOutcome::applied, kDark, 0, false},
        PadRule{"strobeFromStreamIgnored", kStrobe, 8, 8, true, 0.5, PadOutcome::ignored, kStrobe, 0, false},
        PadRule{"sceneFromStreamReplacesStrobe", kStrobe, 8, 3, true, 0.5, PadOutcome::applied, kScene, 3,
                true},
        PadRule{"strobeReplacesScene", kScene, 6, 8, true, 1, PadOutcome::applied, kStrobe, 6, false},
        PadRule{"strobeAfterItsDeadlineStartsAgain", kStrobe, 8, 8, false, 1.0, PadOutcome::applied, kStrobe,
                0, false},
        PadRule{"allOffFromStreamSwitchesOff", kScene, 6, 9, true, 1, PadOutcome::applied, kDark, 6, false},
        PadRule{"allOffFromDark", kDark, 0, 9, false, 0, PadOutcome::applied, kDark, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The flag is raised before the press, as it is the press that must leave it alone, unlike the
// start of a scene.
TEST(SceneEngineTest, StrobeKeepsHoldFlagsAndLastsOneSecond) {
    LampState state;
    state.holdRight = true;
    applyPad(state, 8, false, kStart);
    EXPECT_EQ(state.look, kStrobe);
    EXPECT_EQ(state.deadline, kStart + 1.0);
    EXPECT_TRUE(state.holdRight);
}

}  // namespace
