#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

class QWidget;

// What the view paints, at the screen's pixel ratio: grab() without the window
// background, so that what the view leaves unpainted stays transparent, as it is over
// the desk.
QImage picture(QWidget& view);

// A 2 × 2 image, red, green over blue, white: where each quarter lands shows how an
// image was placed, stretched and turned.
QImage quadrants();

// The mean colour of the device pixels that make up the one-point square holding the
// point, so that a sample means the same at every pixel ratio. Premultiplied, as painted.
QColor colourAt(const QImage& picture, const QPointF& point);

// The contrast ratio (1 … 21, as for the web's accessibility rules) of what is drawn
// inside `box` against the ground around it, measured on the pixels as rendered: the
// brightest tenth of the box's pixels (the cores of thin strokes and letters) against
// the median of a ring three points wide around the box.
double contrast(const QImage& picture, const QRectF& box);

// The luminance below which the fraction `q` of the box's pixels lie (0.9: the brightest
// tenth's lower edge).
double luminanceQuantile(const QImage& picture, const QRectF& box, double q);

// Every channel, alpha included, within the tolerance of the expected one.
::testing::AssertionResult looksLike(const QColor& actual, const QColor& expected, int tolerance = 3);
