#include "desk/InfoButton.h"

#include "desk/test/Pixels.h"

#include <gtest/gtest.h>

namespace {

// The key is 38 × 40 with its centre at (19, 20): a ring of diameter 26, a disc 1.3
// inside it, the "i" of a dot and a stem.
TEST(InfoButton, DrawsRingDiscAndLetterDarkerWhenUp) {
    struct Case {
        bool down;
        QColor disc;  // halfway down the disc's gradient
    };
    for (const Case& c : {Case{false, QColor(44, 44, 50)}, Case{true, QColor(52, 47, 54)}}) {
        SCOPED_TRACE(c.down ? "down" : "up");
        InfoButton key;
        key.resize(38, 40);
        key.setDown(c.down);
        const QImage shot = picture(key);
        EXPECT_TRUE(looksLike(colourAt(shot, {12, 20}), c.disc, 2));
        EXPECT_TRUE(looksLike(colourAt(shot, {18, 15}), QColor(0xFFDFAE)));  // dot
        EXPECT_TRUE(looksLike(colourAt(shot, {18, 22}), QColor(0xFFDFAE)));  // stem
        // The ring is 1.3 points wide: its samples are partly antialiased edge.
        EXPECT_TRUE(looksLike(colourAt(shot, {18, 7}), QColor(0xA69884), 14));   // ring, top
        EXPECT_TRUE(looksLike(colourAt(shot, {18, 32}), QColor(0x554C48), 14));  // ring, bottom
        for (const QPointF corner : {QPointF(0, 0), QPointF(37, 39), QPointF(5, 20), QPointF(19, 34)})
            EXPECT_TRUE(looksLike(colourAt(shot, corner), QColor(0, 0, 0, 0)));
    }
}

}  // namespace
