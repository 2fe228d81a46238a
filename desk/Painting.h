#pragma once

#include <QColor>

class QImage;
class QPainter;
class QPainterPath;
class QRectF;

// The small drawing vocabulary the desk's controls share.

// The colour whose components, alpha included, are (1 − f) × a + f × b.
QColor mix(const QColor& a, const QColor& b, double f);

// The relative luminance (0 … 1) of an sRGB colour, as the web's contrast rules reckon it.
double relativeLuminance(QRgb colour);

// Fills the path with a gradient from top along the top edge of the path's bounding
// box to bottom along its bottom edge.
void fillTopToBottom(QPainter& painter, const QPainterPath& path, const QColor& top, const QColor& bottom);

// The whole image, stretched into the rectangle regardless of its aspect; a null image
// draws nothing.
void drawStretched(QPainter& painter, const QImage& image, const QRectF& target);
