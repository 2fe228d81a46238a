/*
 * Checks a desk slider, as a bar and as a knob, by its pixels and by its reaction to events. A
 * Fader sets up one slider by tag, range and value; the drawing tests render it and compare single
 * points with known colours. The mouse tests send synthetic events and watch value() together with
 * the tracked signal, which has to come even when the value stays put.
 */
#include "desk/DeskSlider.h"

#include "desk/test/Pixels.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kKnob = 12;
constexpr int kRightBar = 11;
const QColor kNothing(0, 0, 0, 0);
const QColor kTrack(0x131217);
const QColor kValueArc(0xFFB32E);
const QColor kPointer(0xFFC76B);

struct Fader {
    Fader(int tag, int minimum, int value) {
        slider.setTag(tag);
        // The range comes before the value: a QAbstractSlider clamps setValue() to its current
        // range, and the default one ends at 99.
        slider.setRange(minimum, 255);
        slider.setValue(value);
        if (tag == kKnob)
            slider.resize(180, 180);
        else
            slider.resize(206, 36);
    }
    DeskSlider slider;
};

QImage faderPicture(int tag, int minimum, int value) {
    Fader fader(tag, minimum, value);
    return picture(fader.slider);
}

// The cap's middle row: 18 points wide from its left edge, nothing on either side.
TEST(DeskSlider, BarDrawsOnlyItsCapWhereTheValueSaysSo) {
    struct Case {
        int minimum;
        int value;
        // The cap's left edge, 4 + 180 × (value − minimum) / (255 − minimum): 4 at the minimum,
        // 184 at 255.
        int left;
    };
    // An empty range (255 … 255) has no fraction to show: the cap rests at the far left.
    for (const Case& c :
         {Case{0, 0, 4}, Case{0, 255, 184}, Case{1, 1, 4}, Case{1, 255, 184}, Case{255, 255, 4}}) {
        SCOPED_TRACE(testing::Message() << c.minimum << " … 255 at " << c.value);
        const QImage shot = faderPicture(kRightBar, c.minimum, c.value);
        const QColor middle(212, 156, 89);  // halfway down #FFDEA0 → #AA601B
        // Samples cover whole points, so left and left + 17 are the cap's first and last columns,
        // left − 1 and left + 18 the nearest ones outside it.
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left - 1.0, 18}), kNothing));
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left + 0.0, 18}), middle, 4));
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left + 17.0, 18}), middle, 4));
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left + 18.0, 18}), kNothing));
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left + 9.0, 5}), QColor(0xFFDEA0), 6));
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left + 9.0, 30}), QColor(0xAA601B), 6));
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left + 9.0, 4}), kNothing));
        EXPECT_TRUE(looksLike(colourAt(shot, {c.left + 9.0, 31}), kNothing));
    }
}

// Converts an angle and a radius to a point on the 180 × 180 knob: 270° at radius 78 gives (90,
// 12), the top of the scale.
QPointF onTheKnob(double degrees, double radius) {
    const double angle = degrees * std::numbers::pi / 180;
    return QPointF(90, 90) + radius * QPointF(std::cos(angle), std::sin(angle));
}

// Angles from +x towards +y, y pointing down: 135° is the lower left, 270° the top,
// 405° the lower right.
TEST(DeskSlider, KnobShowsItsValueOnTheScaleAndWithThePointer) {
    struct Case {
        int value;
        std::vector<std::pair<double, QColor>> scale;  // angle, colour at radius 78
    };
    // The two middle cases bracket the end of the value arc, at 135 + 270 × value / 255 degrees:
    // 96 ends at about 236.6°, between 230° and 245°, and 128 at about 270.5°, between 265° and
    // 280°.
    const std::vector<Case> cases = {
        {0, {{135, kTrack}, {270, kTrack}, {405, kTrack}}},
        {96, {{135, kValueArc}, {230, kValueArc}, {245, kTrack}, {405, kTrack}}},
        {128, {{135, kValueArc}, {265, kValueArc}, {280, kTrack}}},
        {255, {{135, kValueArc}, {270, kValueArc}, {405, kValueArc}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QImage shot = faderPicture(kKnob, 0, c.value);
        for (const auto& [degrees, colour] : c.scale) {
            SCOPED_TRACE(degrees);
            EXPECT_TRUE(looksLike(colourAt(shot, onTheKnob(degrees, 78)), colour, 4));
        }
        // At the top, just outside the value arc, the orange halo over the track.
        const QColor haloOverTrack(118, 56, 24);
        // Compared as booleans so that both directions count: the halo has to be there once the
        // arc has reached 270°, and has to be absent for 0 and 96, whose arcs end earlier.
        EXPECT_EQ(looksLike(colourAt(shot, {90, 8}), haloOverTrack, 4), c.value >= 128);

        const double pointer = 135 + 270.0 * c.value / 255;
        EXPECT_TRUE(looksLike(colourAt(shot, onTheKnob(pointer, 48)), kPointer, 4));
        EXPECT_TRUE(looksLike(colourAt(shot, onTheKnob(pointer, 56)), kPointer, 4));
        // The pointer covers radius 48 to 56 but not 43 or 61. The wide tolerance makes these
        // checks stricter, since even a rough likeness fails them.
        EXPECT_FALSE(looksLike(colourAt(shot, onTheKnob(pointer, 43)), kPointer, 80));
        EXPECT_FALSE(looksLike(colourAt(shot, onTheKnob(pointer, 61)), kPointer, 80));
        EXPECT_TRUE(looksLike(colourAt(shot, {1, 1}), kNothing));
    }
}

// The desk holds the bars during the strobe; a held bar shows it with a dimmed cap in
// its place, and looks as before once it is free again. The knob is never held.
TEST(DeskSlider, AHeldBarDimsItsCapAndComesBack) {
    Fader bar(kRightBar, 0, 96);
    const QImage free = picture(bar.slider);
    bar.slider.setEnabled(false);
    const QImage held = picture(bar.slider);
    // About 71.8 for 96, so the cap's edges fall inside a pixel column. The samples below avoid
    // those partly covered columns.
    const double left = 180 * 96 / 255.0 + 4;
    // Worked per channel from the cap's middle (212, 156, 89): red is 212 + 0.62 × (38 − 212) ≈
    // 104.
    const QColor dimmed(104, 80, 61);  // the cap's middle, 62 % of the way to the plate #26222C
    EXPECT_TRUE(looksLike(colourAt(held, {left + 1, 18}), dimmed, 4));
    EXPECT_TRUE(looksLike(colourAt(held, {left + 16, 18}), dimmed, 4));
    EXPECT_TRUE(looksLike(colourAt(held, {left - 2, 18}), kNothing));
    EXPECT_TRUE(looksLike(colourAt(held, {left + 20, 18}), kNothing));
    bar.slider.setEnabled(true);
    EXPECT_EQ(picture(bar.slider), free);

    Fader knob(kKnob, 0, 96);
    const QImage enabled = picture(knob.slider);
    knob.slider.setEnabled(false);
    EXPECT_EQ(picture(knob.slider), enabled);
}

struct Move {
    QPoint to;
    int expected;
};

// One press and the moves after it. The knob counts from the press: pressed at y = 150 with 200, y
// = 50 gives 200 + 100 × 255 / 140, clamped to 255, and y = 121 gives 200 + 29 × 255 / 140 ≈ 253.
// If the clamped 255 became the new start, going back to y = 60 would already lower it.
struct Drag {
    const char* name;
    int tag;
    int minimum;
    int value;
    QPoint press;
    int afterPress;
    // 1 for the bars, which jump to the pressed point and report it; 0 for the knob, whose value a
    // press leaves alone.
    int tracksOnPress;
    std::vector<Move> moves;
};

// The right bar maps x = 13 … 193 onto 0 … 255; the knob turns 255 for 140 points up.
const std::vector<Drag> kDrags = {
    {"bar pressed at its left end", kRightBar, 0, 100, {0, 18}, 0, 1, {}},
    {"bar pressed at its right end", kRightBar, 0, 100, {206, 18}, 255, 1, {}},
    {"bar pressed in its middle", kRightBar, 0, 0, {103, 18}, 128, 1, {}},
    {"left bar pressed at its left end", 10, 1, 100, {0, 18}, 1, 1, {}},
    {"bar dragged, height ignored",
     kRightBar,
     0,
     0,
     {13, 18},
     0,
     1,
     {{{103, 300}, 128}, {{193, -50}, 255}, {{400, 18}, 255}}},
    {"knob pressed, then dragged up past its end and back",
     kKnob,
     0,
     200,
     {90, 150},
     200,
     0,
     {{{90, 50}, 255}, {{90, 60}, 255}, {{90, 120}, 255}, {{90, 121}, 253}, {{300, 121}, 253}}},
    {"knob dragged down below its start", kKnob, 0, 200, {90, 20}, 200, 0, {{{90, 48}, 149}, {{90, 300}, 0}}},
};

TEST(DeskSlider, FollowsTheMouseFromThePress) {
    for (const Drag& drag : kDrags) {
        SCOPED_TRACE(drag.name);
        Fader fader(drag.tag, drag.minimum, drag.value);
        QSignalSpy tracked(&fader.slider, &DeskSlider::tracked);
        QTest::mousePress(&fader.slider, Qt::LeftButton, {}, drag.press);
        EXPECT_EQ(fader.slider.value(), drag.afterPress);
        EXPECT_EQ(tracked.size(), drag.tracksOnPress);
        int tracks = drag.tracksOnPress;
        for (const Move& move : drag.moves) {
            SCOPED_TRACE(testing::Message() << "to " << move.to.x() << ", " << move.to.y());
            QTest::mouseMove(&fader.slider, move.to);
            EXPECT_EQ(fader.slider.value(), move.expected);
            EXPECT_EQ(tracked.size(), ++tracks);  // also when the value stays put
        }
        QTest::mouseRelease(&fader.slider, Qt::LeftButton, {},
                            drag.moves.empty() ? drag.press : drag.moves.back().to);
        EXPECT_EQ(tracked.size(), tracks);
    }
}

// The desk disables the bars while the strobe runs; a disabled bar must not move.
TEST(DeskSlider, DisabledOrOtherButtonsDoNothing) {
    QWidget window;
    window.resize(300, 100);
    // Has to be declared after the window: locals are destroyed in reverse order, so the slider
    // leaves its parent first. Otherwise the window would delete a member of fader as its child.
    Fader fader(kRightBar, 0, 100);
    fader.slider.setParent(&window);
    window.show();
    window.activateWindow();
    // hasFocus() can only be true in an active window, so the focus checks below depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy tracked(&fader.slider, &DeskSlider::tracked);

    fader.slider.setEnabled(false);
    QTest::mousePress(&fader.slider, Qt::LeftButton, {}, QPoint(0, 18));
    QTest::mouseMove(&fader.slider, QPoint(193, 18));
    QTest::mouseRelease(&fader.slider, Qt::LeftButton, {}, QPoint(193, 18));
    EXPECT_EQ(fader.slider.value(), 100);
    EXPECT_FALSE(fader.slider.hasFocus());

    fader.slider.setEnabled(true);
    QTest::mousePress(&fader.slider, Qt::RightButton, {}, QPoint(0, 18));
    QTest::mouseRelease(&fader.slider, Qt::RightButton, {}, QPoint(0, 18));
    EXPECT_EQ(fader.slider.value(), 100);
    EXPECT_EQ(tracked.size(), 0);

    // The counterpart on the same slider: a left press on the enabled bar takes focus, moves it
    // and reports once, so the silence above isn't due to the setup.
    QTest::mousePress(&fader.slider, Qt::LeftButton, {}, QPoint(13, 18));
    EXPECT_TRUE(fader.slider.hasFocus());
    EXPECT_EQ(fader.slider.value(), 0);
    EXPECT_EQ(tracked.size(), 1);
}

// Keys and the wheel would move a fader without telling the lamp.
TEST(DeskSlider, IgnoresKeysAndTheWheel) {
    for (int tag : {kRightBar, kKnob}) {
        SCOPED_TRACE(tag);
        Fader fader(tag, 0, 100);
        // Also catches a value that moves and comes back, which the check of value() at the end
        // would miss.
        QSignalSpy changed(&fader.slider, &QAbstractSlider::valueChanged);
        QSignalSpy tracked(&fader.slider, &DeskSlider::tracked);
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp,
                            Qt::Key_Home, Qt::Key_End})
            QTest::keyClick(&fader.slider, key);
        QWheelEvent wheel(QPointF(90, 18), fader.slider.mapToGlobal(QPointF(90, 18)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&fader.slider, &wheel);
        EXPECT_EQ(fader.slider.value(), 100);
        EXPECT_EQ(changed.size(), 0);
        EXPECT_EQ(tracked.size(), 0);
    }
}

}  // namespace
