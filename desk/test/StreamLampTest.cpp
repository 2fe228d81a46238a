/*
 * Renders the lamp to an image and samples single points of it, then drives its setters to check
 * states, animations and texts. A parameter table pairs state, blink and flash with a colour
 * predicate for the lens and a flag for light spilling past the bezel. The predicates are coarse
 * channel ranges, so small rendering differences do not matter. The other tests look up the lamp's
 * own animations by property name, or compare its tooltip and accessible description.
 */
#include "desk/StreamLamp.h"

#include "desk/test/Pixels.h"

#include "testing/Wait.h"

#include <QPropertyAnimation>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using State = StreamLamp::State;

const char* name(State state) {
    switch (state) {
    case State::off:
        return "off";
    case State::on:
        return "on";
    case State::failed:
        return "failed";
    }
    return "?";
}

struct Look {
    State state;
    double blink;
    double flash;
    // What the lens shows below its glint, and whether light spills around the bezel.
    bool (*lens)(const QColor&);
    bool glows;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case with it,
// instead of dumping the struct's bytes.
void PrintTo(const Look& look, std::ostream* out) {
    *out << name(look.state) << ", blink " << look.blink << ", flash " << look.flash;
}

bool darkGlass(const QColor& c) {
    return c.red() < 70 && c.green() < 70 && c.blue() < 70;
}
// Blue below 110 keeps amber apart from white, whose blue must exceed 160; the green ranges alone
// overlap from 206 to 214.
bool amber(const QColor& c) {
    return c.red() > 220 && c.green() > 130 && c.green() < 215 && c.blue() < 110;
}
bool red(const QColor& c) {
    return c.red() > 200 && c.green() < 110 && c.blue() < 110;
}
// Compares red with green: (60, 30, 30) passes and a neutral (40, 40, 40) fails, though darkGlass
// accepts both.
bool dimRed(const QColor& c) {
    return c.red() > c.green() + 15 && c.red() < 120;
}
bool white(const QColor& c) {
    return c.red() > 220 && c.green() > 205 && c.blue() > 160;
}

class StreamLampLook : public ::testing::TestWithParam<Look> {};

TEST_P(StreamLampLook, ShowsTheStateOnItsLens) {
    const Look look = GetParam();
    StreamLamp lamp;
    lamp.resize(36, 36);
    lamp.setState(look.state);
    // Set after the state, since entering the failed state starts an animation on this same
    // property.
    lamp.setBlink(look.blink);
    lamp.setFlash(look.flash);
    const QImage shot = picture(lamp);
    const QColor lens = colourAt(shot, {18, 20});
    EXPECT_TRUE(look.lens(lens)) << qPrintable(lens.name());
    // Scaled from points to device pixels: at a ratio of 2 the shot is 72 pixels wide and the
    // sample sits at (36, 56). Unpainted pixels stay transparent, so alpha above 10 counts as
    // glow.
    EXPECT_EQ(qAlpha(shot.pixel(shot.width() / 2, int(28 * shot.devicePixelRatio()))) > 10, look.glows);
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0) << "nothing reaches the corners";
}

INSTANTIATE_TEST_SUITE_P(
    States, StreamLampLook,
    ::testing::Values(Look{State::off, 1, 0, darkGlass, false}, Look{State::on, 1, 0, amber, true},
                      Look{State::failed, 1, 0, red, true}, Look{State::failed, 0.12, 0, dimRed, false},
                      Look{State::on, 1, 1, white, true}, Look{State::off, 1, 1, white, true}));

// Searches the lamp's child objects; null when none of them animates the property, so callers
// check before use.
QPropertyAnimation* animationOf(StreamLamp& lamp, const char* property) {
    for (auto* animation : lamp.findChildren<QPropertyAnimation*>())
        if (animation->propertyName() == property)
            return animation;
    return nullptr;
}

TEST(StreamLamp, BlinksOnlyWhileFailedAndFlashesOutByItself) {
    StreamLamp lamp;
    QPropertyAnimation* blinking = animationOf(lamp, "blink");
    QPropertyAnimation* fade = animationOf(lamp, "flash");
    ASSERT_TRUE(blinking && fade);
    EXPECT_EQ(lamp.state(), State::off);
    lamp.setState(State::failed);
    EXPECT_EQ(blinking->state(), QAbstractAnimation::Running);
    // A loop count of -1 makes Qt repeat the animation until it is stopped.
    EXPECT_EQ(blinking->loopCount(), -1);
    EXPECT_GE(blinking->duration(), 1000) << "a slow blink, not a flicker";
    lamp.setState(State::on);
    EXPECT_EQ(blinking->state(), QAbstractAnimation::Stopped);
    // Stopping an animation leaves its property at the last value, so the lamp has to restore full
    // brightness itself or could stay dim while on.
    EXPECT_EQ(lamp.blink(), 1.0);

    lamp.flashOnce();
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(waitUntil([&] { return fade->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(lamp.flash(), 0.0);
    EXPECT_EQ(lamp.state(), State::on) << "a flash leaves the state as it was";
}

// With the master at 0 a lit lamp warns: a dark ring inside the lens, and the words for it.
TEST(StreamLamp, WarnsWhileLitWithTheMasterAtZero) {
    // 3.4 points above the centre (18, 18), where the warning ring is drawn.
    const QPointF ring(18, 14.6);
    StreamLamp lamp;
    lamp.resize(36, 36);
    lamp.setStatus(QStringLiteral("Empfang AN"));
    lamp.setState(State::on);
    EXPECT_FALSE(darkGlass(colourAt(picture(lamp), ring))) << "lit, no ring";

    lamp.setMasterOff(true);
    EXPECT_TRUE(lamp.warns());
    const QImage warning = picture(lamp);
    EXPECT_TRUE(darkGlass(colourAt(warning, ring))) << qPrintable(colourAt(warning, ring).name());
    EXPECT_FALSE(darkGlass(colourAt(warning, {18, 18}))) << "the lens still lit inside the ring";
    const QString dark = QStringLiteral("Gesamthelligkeit aus – Geschenke bleiben dunkel");
    EXPECT_EQ(lamp.accessibleDescription(), dark);
    EXPECT_EQ(lamp.toolTip(), dark);

    lamp.setState(State::off);
    EXPECT_FALSE(lamp.warns()) << "nothing comes in to stay dark";
    EXPECT_EQ(lamp.accessibleDescription(), QStringLiteral("Empfang AN"));
    lamp.setState(State::on);
    // The status text set at the start must come back without another setStatus.
    lamp.setMasterOff(false);
    EXPECT_EQ(lamp.accessibleDescription(), QStringLiteral("Empfang AN"));
}

TEST(StreamLamp, ExplainsItselfAndTakesNoFocus) {
    StreamLamp lamp;
    lamp.setStatus(QStringLiteral("Empfang AN"));
    EXPECT_EQ(lamp.toolTip(), QStringLiteral("Empfang AN"));
    EXPECT_EQ(lamp.accessibleDescription(), QStringLiteral("Empfang AN"));
    EXPECT_EQ(lamp.focusPolicy(), Qt::NoFocus);
}

}  // namespace
