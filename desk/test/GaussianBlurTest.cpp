/*
 * Blurs opaque squares and checks the alpha that comes out, the one channel the result keeps.
 * Expected values come from the normal curve; a square with a wide margin shows that no alpha is
 * lost, one that fills its image that the border cuts the blur off.
 */
#include "desk/GaussianBlur.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage opaqueSquare(int size, const QRect& square) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(square, QColor(200, 30, 40));
    return image;
}

// Reads one byte per pixel, so the image has to be Format_Alpha8.
int alphaAt(const QImage& image, int x, int y) {
    return image.constScanLine(y)[x];
}

// Sigma 2 reaches six pixels; an edge pixel keeps 60 % and hands 40 % to its neighbour,
// as the area under the normal curve on either side of the edge says.
TEST(GaussianBlur, SpreadsAnEdgeLikeTheNormalCurve) {
    const QImage blurred = gaussianBlur(opaqueSquare(60, QRect(20, 20, 20, 20)), 2);
    ASSERT_EQ(blurred.format(), QImage::Format_Alpha8);
    ASSERT_EQ(blurred.size(), QSize(60, 60));
    struct Case {
        int x;
        int expected;
    };
    // The centre of pixel 20 lies half a pixel inside the edge, a quarter of sigma, where the
    // curve gives 0.599 × 255 ≈ 153; its outer neighbour 19 gets the rest, 102.
    for (const Case& c : {Case{10, 0}, Case{13, 0}, Case{14, 1}, Case{19, 102}, Case{20, 153}, Case{30, 255},
                          Case{39, 153}, Case{40, 102}, Case{46, 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(alphaAt(blurred, c.x, 30), c.expected, 1);
        EXPECT_EQ(alphaAt(blurred, 30, c.x), alphaAt(blurred, c.x, 30));  // the same down a column
    }

    long total = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            total += alphaAt(blurred, x, y);
    // Blurring only moves alpha about: with 20 pixels of margin against a reach of six, the sum
    // stays at 400 × 255 = 102000, give or take 1 %.
    EXPECT_NEAR(total, 20 * 20 * 255, 20 * 20 * 255 / 100);
}

TEST(GaussianBlur, WhatSpreadsPastTheBorderIsLost) {
    const QImage blurred = gaussianBlur(opaqueSquare(20, QRect(0, 0, 20, 20)), 2);
    EXPECT_NEAR(alphaAt(blurred, 0, 0), 92, 1);  // 60 % across times 60 % down
    EXPECT_NEAR(alphaAt(blurred, 0, 10), 153, 1);
    EXPECT_NEAR(alphaAt(blurred, 19, 19), 92, 1);
    EXPECT_EQ(alphaAt(blurred, 10, 10), 255);
}

TEST(GaussianBlur, KeepsThePixelRatioAndLeavesAnImageAloneAtSigmaZero) {
    QImage image = opaqueSquare(8, QRect(2, 2, 3, 3));
    image.setDevicePixelRatio(2);
    EXPECT_EQ(gaussianBlur(image, 1.5).devicePixelRatio(), 2);
    EXPECT_EQ(gaussianBlur(image, 0), image.convertToFormat(QImage::Format_Alpha8));
}

}  // namespace
