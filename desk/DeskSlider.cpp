#include "desk/DeskSlider.h"

#include "desk/Painting.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kKnobTag = 12;

// A bar's cap travels 180 points, its centre from x = 13 to x = 193.
constexpr double kBarStart = 13;
constexpr double kBarTravel = 180;
constexpr QRgb kCapTop = 0xFFDEA0;
constexpr QRgb kCapBottom = 0xAA601B;
// A held bar (during the strobe) keeps its cap where it is, sunk towards the plate.
constexpr QRgb kHeldTowards = 0x26222C;
constexpr double kHeldDim = 0.62;

// Dragging the knob up by this many points turns it through its whole range.
constexpr double kKnobDragSpan = 140;
constexpr double kKnobRange = 255;
// The knob's scale starts at the lower left and turns clockwise through 270 degrees.
constexpr double kScaleStart = 135;
constexpr double kScaleSweep = 270;
constexpr double kScaleRadius = 78;
constexpr QRgb kBodyTop = 0x383640;
constexpr QRgb kBodyBottom = 0x101014;
constexpr QRgb kScaleTrack = 0x131217;
constexpr QRgb kValueHalo = 0xEE6718;
constexpr QRgb kValueArc = 0xFFB32E;
constexpr QRgb kCapFaceTop = 0x44434D;
constexpr QRgb kCapFaceBottom = 0x17161C;
constexpr QRgb kPointer = 0xFFC76B;

QPen roundPen(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap);
}

QPainterPath circle(const QRectF& box) {
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

// Angles grow clockwise on screen from the +x axis, as y points down; Qt's grow
// counter-clockwise, hence the signs.
QPainterPath scaleArc(const QPointF& centre, double sweep) {
    const QRectF box(centre - QPointF(kScaleRadius, kScaleRadius),
                     QSizeF(2 * kScaleRadius, 2 * kScaleRadius));
    QPainterPath path;
    path.arcMoveTo(box, -kScaleStart);
    path.arcTo(box, -kScaleStart, -sweep);
    return path;
}

}  // namespace

DeskSlider::DeskSlider(QWidget* parent) : QAbstractSlider(parent) {
    setFocusPolicy(Qt::NoFocus);
}

int DeskSlider::tag() const {
    return _tag;
}

void DeskSlider::setTag(int tag) {
    _tag = tag;
    update();
}

bool DeskSlider::isKnob() const {
    return _tag == kKnobTag;
}

double DeskSlider::fraction() const {
    if (maximum() <= minimum())
        return 0;
    return (double(value()) - minimum()) / (double(maximum()) - minimum());
}

void DeskSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    _startY = event->position().y();
    _startValue = value();
    // A bar's cap jumps to the pointer; a knob only turns once it is dragged.
    if (!isKnob())
        track(event->position());
}

void DeskSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    track(event->position());
}

void DeskSlider::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

void DeskSlider::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

// Every event is measured from the press, not from the event before it.
void DeskSlider::track(const QPointF& pointer) {
    const double low = minimum();
    const double high = maximum();
    const double raw = isKnob() ? (_startY - pointer.y()) * kKnobRange / kKnobDragSpan + _startValue
                                : (pointer.x() - kBarStart) / kBarTravel * (high - low) + low;
    setValue(int(std::lround(std::min(std::max(raw, low), high))));
    update();
    Q_EMIT tracked();
}

void DeskSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isKnob())
        drawKnob(painter);
    else
        drawBar(painter);
}

// Only the cap: the groove it runs in belongs to the desk's artwork. A bar that ignores
// the mouse shows it with a dimmed cap.
void DeskSlider::drawBar(QPainter& painter) const {
    QPainterPath cap;
    cap.addRoundedRect(QRectF(kBarTravel * fraction() + 4, 5, 18, 26), 6, 6);
    const double dim = isEnabled() ? 0 : kHeldDim;
    fillTopToBottom(painter, cap, mix(QColor(kCapTop), QColor(kHeldTowards), dim),
                    mix(QColor(kCapBottom), QColor(kHeldTowards), dim));
}

void DeskSlider::drawKnob(QPainter& painter) const {
    const double f = fraction();
    const QRectF bounds = rect();
    const QPointF centre = bounds.center();

    fillTopToBottom(painter, circle(bounds.adjusted(3, 3, -3, -3)), QColor(kBodyTop), QColor(kBodyBottom));
    painter.strokePath(scaleArc(centre, kScaleSweep), roundPen(QColor(kScaleTrack), 9));
    if (f > 0) {
        const QPainterPath value = scaleArc(centre, kScaleSweep * f);
        QColor halo(kValueHalo);
        halo.setAlphaF(0.45f);
        painter.strokePath(value, roundPen(halo, 11));
        painter.strokePath(value, roundPen(QColor(kValueArc), 6));
    }
    fillTopToBottom(painter, circle(bounds.adjusted(27, 27, -27, -27)), QColor(kCapFaceTop),
                    QColor(kCapFaceBottom));

    const double angle = (kScaleStart + kScaleSweep * f) * std::numbers::pi / 180;
    const QPointF direction(std::cos(angle), std::sin(angle));
    painter.setPen(roundPen(QColor(kPointer), 3));
    painter.drawLine(centre + 47 * direction, centre + 57 * direction);
}
