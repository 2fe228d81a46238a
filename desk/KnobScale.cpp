/*
 * Draws the ticks as radial lines around the widget's centre, in two passes with two pens: long
 * ones at the full steps, then shorter, fainter ones halfway between them.
 */
#include "desk/KnobScale.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

// The knob's scale: from 135 degrees, clockwise on screen, through 270 degrees.
constexpr double kStart = 135;
constexpr double kSweep = 270;
constexpr int kSteps = 10;
// The knob's body ends at radius 87.
constexpr double kInner = 91;
constexpr double kLongOuter = 98;
constexpr double kShortOuter = 95;
constexpr QRgb kEngraving = 0xA69884;

}  // namespace

KnobScale::KnobScale(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KnobScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const auto tick = [&](double degrees, double outer) {
        // Widget y grows downwards, so a growing angle turns clockwise: 135 degrees points to the
        // lower left, 270 straight up.
        const double angle = degrees * std::numbers::pi / 180;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + kInner * direction, centre + outer * direction);
    };
    painter.setPen(QPen(QColor(kEngraving), 1.6, Qt::SolidLine, Qt::RoundCap));
    // The bound is inclusive to draw both ends: step 0 is at 135 degrees, step 10 at 405, the same
    // as 45.
    for (int step = 0; step <= kSteps; ++step)
        tick(kStart + kSweep * step / kSteps, kLongOuter);
    QColor faint(kEngraving);
    faint.setAlphaF(0.7f);
    painter.setPen(QPen(faint, 1.1, Qt::SolidLine, Qt::RoundCap));
    for (int step = 0; step < kSteps; ++step)
        tick(kStart + kSweep * (step + 0.5) / kSteps, kShortOuter);
}
