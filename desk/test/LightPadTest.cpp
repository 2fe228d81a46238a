#include "desk/LightPad.h"

#include "desk/test/Pixels.h"

#include "testing/Wait.h"

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QColor kAccent(0xFF3341);

struct Sample {
    QPointF point;
    QColor expected;
    const char* what;
};

struct Look {
    const char* name;
    double heat;
    bool down;
    std::vector<Sample> samples;
};

// Premultiplied, as painted: the accent at the given alpha over nothing.
QColor glowOverNothing(double alpha) {
    return QColor(int(255 * alpha + 0.5), int(51 * alpha + 0.5), int(65 * alpha + 0.5),
                  int(255 * alpha + 0.5));
}

// The accent at the given alpha over the well.
QColor glowOverWell(double alpha) {
    return QColor(int(12 + 243 * alpha + 0.5), int(12 + 39 * alpha + 0.5), int(16 + 49 * alpha + 0.5));
}

const QColor kWell(0x0C0C10);
const QColor kDarkTop(0x4D414A);
const QColor kDarkBottom(0x1B1720);
const QColor kLitTop(219, 54, 67);     // mix(#4D414A, accent, 0.8)
const QColor kLitBottom(100, 32, 43);  // mix(#1B1720, accent, 0.32)
const QColor kNothing(0, 0, 0, 0);

// Sample points lie on the pad's vertical centre line or its left side, away from the
// rounded corners; the face's rim straddles its edge by half a point either way. The
// glow values are the normal curve with sigma 4 at the sample's distance from the face.
const std::vector<Look> kLooks = {
    {"dark",
     0,
     false,
     {{{85, 11}, kDarkTop, "face top"},
      {{85, 112}, kDarkBottom, "face bottom"},
      {{85, 119}, kWell, "well below the face"},
      {{8, 60}, QColor(65, 57, 64), "rim, half over the well"},
      {{85, 5}, kNothing, "no glow above"},
      {{3, 60}, kNothing, "no glow beside"}}},
    {"lit",
     1,
     false,
     {{{85, 12}, kLitTop, "face top, 1 point down"},
      {{85, 113}, kLitBottom, "face bottom"},
      {{9, 60}, QColor(209, 47, 60), "rim in the accent, half over the face"},
      {{85, 9}, glowOverNothing(0.65 * 0.354), "glow just above the face"},
      {{85, 7}, glowOverNothing(0.65 * 0.191), "glow further up"},
      {{6, 60}, glowOverWell(0.65 * 0.266), "glow over the well beside the face"}}},
    {"pressed",
     0,
     true,
     {{{85, 12}, kWell, "well above the sunken face"},
      {{85, 15}, kDarkTop, "face top, 4 points down"},
      {{85, 116}, kDarkBottom, "face bottom"},
      {{85, 119}, kWell, "well below the face"}}},
    {"pressed and lit",
     1,
     true,
     {{{85, 12}, glowOverWell(0.65 * 0.354), "glowing well above the face"},
      {{85, 15}, kLitTop, "face top, 4 points down, not 5"},
      {{85, 116}, kLitBottom, "face bottom"},
      {{85, 123}, kNothing, "the glow has faded out at the pad's lower edge"},
      {{0, 60}, kNothing, "and at its side"}}},
};

// A pad of the desk's size in the given state, as the screen shows it.
QImage padPicture(double heat, bool down = false, const QImage& legend = {}) {
    LightPad pad;
    pad.resize(170, 124);
    pad.setAccent(kAccent);
    pad.setHeat(heat);
    pad.setDown(down);
    pad.setLegend(legend);
    return picture(pad);
}

TEST(LightPad, DrawsWellFaceRimAndGlow) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        const QImage shot = padPicture(look.heat, look.down);
        for (const Sample& sample : look.samples) {
            SCOPED_TRACE(sample.what);
            EXPECT_TRUE(looksLike(colourAt(shot, sample.point), sample.expected, 4));
        }
    }
}

TEST(LightPad, DrawsHeatBeyondItsRangeAsTheNearerBound) {
    EXPECT_EQ(padPicture(-0.5), padPicture(0));
    EXPECT_EQ(padPicture(1.7), padPicture(1));
    EXPECT_NE(padPicture(0.5), padPicture(0));
}

// The strongest alpha in the rows above the face, where only the glow can reach.
int glowAboveTheFace(double heat) {
    const QImage shot = padPicture(heat);
    int strongest = 0;
    for (int y = 0; y < 9 * shot.devicePixelRatio(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            strongest = std::max(strongest, qAlpha(shot.pixel(x, y)));
    return strongest;
}

TEST(LightPad, GlowsOnlyAboveTheThreshold) {
    EXPECT_EQ(glowAboveTheFace(0.01), 0);
    const int faint = glowAboveTheFace(0.0101);
    EXPECT_GT(faint, 0);
    EXPECT_LE(faint, 2);
}

TEST(LightPad, LegendIsStretchedOverTheFaceAndMovesWithIt) {
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "pressed" : "up");
        const QImage shot = padPicture(0, down, quadrants());
        const double d = down ? 4 : 0;  // the legend's rectangle is (9, 14 + d, 152, 96)
        EXPECT_TRUE(looksLike(colourAt(shot, {47, 38 + d}), Qt::red));
        EXPECT_TRUE(looksLike(colourAt(shot, {123, 38 + d}), Qt::green));
        EXPECT_TRUE(looksLike(colourAt(shot, {47, 86 + d}), Qt::blue));
        EXPECT_TRUE(looksLike(colourAt(shot, {123, 86 + d}), Qt::white));
        EXPECT_TRUE(looksLike(colourAt(shot, {9, 14 + d}), Qt::red));
        EXPECT_TRUE(looksLike(colourAt(shot, {160, 109 + d}), Qt::white));
        EXPECT_FALSE(looksLike(colourAt(shot, {85, 13 + d}), Qt::red, 60));
        EXPECT_FALSE(looksLike(colourAt(shot, {85, 110 + d}), Qt::white, 60));
    }
}

QPropertyAnimation& fadeOf(LightPad& pad) {
    auto* fade = pad.findChild<QPropertyAnimation*>();
    EXPECT_NE(fade, nullptr);
    EXPECT_EQ(fade->targetObject(), &pad);
    EXPECT_EQ(fade->propertyName(), "heat");
    return *fade;
}

TEST(LightPad, LightsUpQuicklyAndFadesOutMoreSlowly) {
    LightPad pad;
    QPropertyAnimation& fade = fadeOf(pad);
    pad.setLit(false);
    EXPECT_EQ(fade.state(), QAbstractAnimation::Stopped);  // already dark: nothing to do

    pad.setLit(true);
    EXPECT_EQ(fade.state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade.duration(), 80);
    EXPECT_EQ(fade.startValue().toDouble(), 0.0);
    EXPECT_EQ(fade.endValue().toDouble(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return fade.state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(pad.heat(), 1.0);

    pad.setLit(true);
    EXPECT_EQ(fade.state(), QAbstractAnimation::Stopped);

    pad.setLit(false);
    EXPECT_EQ(fade.duration(), 130);
    EXPECT_EQ(fade.startValue().toDouble(), 1.0);
    EXPECT_EQ(fade.endValue().toDouble(), 0.0);
    EXPECT_TRUE(waitUntil([&] { return fade.state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(pad.heat(), 0.0);
}

TEST(LightPad, ChangeOfMindStartsFromTheHeatReached) {
    LightPad pad;
    QPropertyAnimation& fade = fadeOf(pad);
    pad.setLit(true);
    fade.setCurrentTime(40);  // halfway up, whatever the clock says
    ASSERT_DOUBLE_EQ(pad.heat(), 0.5);

    pad.setLit(false);
    EXPECT_EQ(fade.state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(fade.startValue().toDouble(), 0.5);
    EXPECT_EQ(fade.endValue().toDouble(), 0.0);
    EXPECT_EQ(fade.duration(), 130);
}

// The desk acts on the press; lighting the pad stays the desk's decision.
TEST(LightPad, StrikesOnMouseDownWithoutLightingItself) {
    LightPad pad;
    pad.resize(170, 124);
    QSignalSpy struck(&pad, &LightPad::struck);
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(85, 62));
    EXPECT_EQ(struck.size(), 1);
    EXPECT_TRUE(pad.isDown());
    EXPECT_EQ(fadeOf(pad).state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(pad.heat(), 0.0);
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(85, 62));
    EXPECT_FALSE(pad.isDown());
    EXPECT_EQ(struck.size(), 1) << "letting go does nothing more";
}

// A twitch near the edge takes the pointer out and back with the button held: the pad
// looks pressed only while the pointer is on it, and strikes once.
TEST(LightPad, StrikesOncePerPressWhereverThePointerWanders) {
    LightPad pad;
    pad.resize(170, 124);
    QSignalSpy struck(&pad, &LightPad::struck);
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(165, 62));
    QTest::mouseMove(&pad, QPoint(175, 62));
    EXPECT_FALSE(pad.isDown());
    QTest::mouseMove(&pad, QPoint(160, 62));
    EXPECT_TRUE(pad.isDown());
    QTest::mouseMove(&pad, QPoint(175, 62));
    QTest::mouseMove(&pad, QPoint(85, 62));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(85, 62));
    EXPECT_EQ(struck.size(), 1);

    QTest::mousePress(&pad, Qt::RightButton, {}, QPoint(85, 62));
    QTest::mouseRelease(&pad, Qt::RightButton, {}, QPoint(85, 62));
    EXPECT_EQ(struck.size(), 1) << "only the left button plays";
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(85, 62));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(175, 62));
    EXPECT_EQ(struck.size(), 2) << "the next press strikes again";
}

}  // namespace
