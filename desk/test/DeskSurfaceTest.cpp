/*
 * Renders a desk surface and reads points from the image, once without a fabric, when nothing may
 * be painted, and once with a four-colour one. A second test ties the pixel ratio of such images
 * to QT_SCALE_FACTOR.
 */
#include "desk/DeskSurface.h"

#include "desk/test/Pixels.h"

#include <gtest/gtest.h>

namespace {

TEST(DeskSurface, StretchesItsFabricOverTheWholeView) {
    DeskSurface surface;
    surface.resize(200, 100);
    EXPECT_TRUE(surface.fabric().isNull());
    const QImage bare = picture(surface);
    for (const QPointF point : {QPointF(0, 0), QPointF(100, 50), QPointF(199, 99)})
        EXPECT_TRUE(looksLike(colourAt(bare, point), QColor(0, 0, 0, 0)));

    // The fabric is only 2 × 2 pixels, so its colours reach the four corners only if it is
    // stretched over the full 200 × 100.
    surface.setFabric(quadrants());
    EXPECT_EQ(surface.fabric(), quadrants());
    const QImage shot = picture(surface);
    EXPECT_TRUE(looksLike(colourAt(shot, {0, 0}), Qt::red));
    EXPECT_TRUE(looksLike(colourAt(shot, {199, 0}), Qt::green));
    EXPECT_TRUE(looksLike(colourAt(shot, {0, 99}), Qt::blue));
    EXPECT_TRUE(looksLike(colourAt(shot, {199, 99}), Qt::white));
}

// Every desk test runs once more at a pixel ratio of 2; this one makes sure it does.
TEST(DeskPictures, AreTakenAtTheScreensPixelRatio) {
    DeskSurface surface;
    surface.resize(10, 10);
    EXPECT_EQ(picture(surface).devicePixelRatio(),
              qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
}

}  // namespace
