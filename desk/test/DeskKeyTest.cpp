/*
 * Checks how DeskKey looks and how it takes the focus, both on rendered pixels. One test draws the
 * key up and held down and compares chosen points with expected blends; the other puts it in an
 * active window, which keyboard focus needs, and compares its pictures around Tab and a click.
 */
#include "desk/DeskKey.h"
#include "desk/Painting.h"

#include "desk/test/Pixels.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kWell(0x0C0C10);
const QColor kFaceTop(0x4D414A);
const QColor kNothing(0, 0, 0, 0);

// The brightest pixel in the key's middle: the cream of its bold title.
QColor brightest(const QImage& shot) {
    // Only the middle half counts in both directions, x 34 to 102 and y 8 to 23 in a picture of
    // 138 by 32, so rim and corners stay out of the search.
    QColor best(Qt::black);
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y)
        for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x)
            if (qGray(shot.pixel(x, y)) > qGray(best.rgb()))
                best = QColor(shot.pixel(x, y));
    return best;
}

TEST(DeskKey, DrawsAFaceOverAWellThatSinksWhileHeld) {
    DeskKey key(QStringLiteral("Connect Stream"));
    key.resize(138, 32);
    EXPECT_EQ(key.accessibleName(), QStringLiteral("Connect Stream"));
    const QImage up = picture(key);
    // Row 5 has its centre at 5.5, so a share of 3.5 in 24 puts the top of the face at y 2; while
    // held, the same share is expected at row 7, two points lower.
    EXPECT_TRUE(looksLike(colourAt(up, {69, 5}), mix(kFaceTop, QColor(0x1B1720), 3.5 / 24), 6)) << "face top";
    EXPECT_TRUE(looksLike(colourAt(up, {69, 29}), kWell, 3)) << "well below the face";
    EXPECT_TRUE(looksLike(colourAt(up, {0, 0}), kNothing)) << "round corners";
    EXPECT_TRUE(looksLike(brightest(up), QColor(0xFFE9C6), 12)) << "cream title";

    key.setDown(true);
    const QImage down = picture(key);
    EXPECT_TRUE(looksLike(colourAt(down, {69, 2}), kWell, 3)) << "the face has sunk";
    EXPECT_TRUE(looksLike(colourAt(down, {69, 7}), mix(QColor(0x574A54), QColor(0x1B1720), 3.5 / 24), 6))
        << "lighter while held";
}

// The desk's key is reached with Tab and shows that it is; a click leaves no focus.
TEST(DeskKey, TakesFocusOnlyFromTheKeyboardAndShowsIt) {
    QWidget window;
    // Qt offers a click's focus to the parents of a widget that declines it, so the window must
    // accept it for the key to lose the focus below.
    window.setFocusPolicy(Qt::ClickFocus);
    auto* key = new DeskKey(QStringLiteral("Connect Stream"), &window);
    key->resize(138, 32);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();
    QSignalSpy clicked(key, &QAbstractButton::clicked);
    QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_FALSE(key->hasFocus());
    const QImage plain = picture(*key);

    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(key->hasFocus());
    const QColor rim = colourAt(picture(*key), {69, 2});
    EXPECT_TRUE(rim.red() > 190 && rim.green() > 120 && rim.blue() < 90)
        << "an amber rim, not " << qPrintable(rim.name());
    QTest::keyClick(key, Qt::Key_Space);
    EXPECT_EQ(clicked.size(), 2);
    QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_FALSE(key->hasFocus()) << "a click takes the focus back to the window";
    EXPECT_EQ(picture(*key), plain);
}

}  // namespace
