#include "desk/StreamLamp.h"

#include "desk/GaussianBlur.h"
#include "desk/Painting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace {

// The bezel is the info key's ring; the lens is dark glass until it lights.
constexpr QRgb kBezelTop = 0xA69884;
constexpr QRgb kBezelBottom = 0x554C48;
constexpr QRgb kGlassTop = 0x3A3036;
constexpr QRgb kGlassBottom = 0x121014;
// Lit in the amber of everything that moves on the desk; a fault in the red of "ALLES AUS".
constexpr QRgb kLit = 0xFFB32E;
constexpr QRgb kLitCore = 0xFFE3A6;
constexpr QRgb kFault = 0xFF413E;
constexpr QRgb kFaultCore = 0xFFB0A0;
constexpr QRgb kFlashCore = 0xFFFBF2;
// The warning: a deeper amber lens inside a dark ring, steady, so it reads apart from
// the lit lamp at a glance and from the blinking fault.
constexpr QRgb kWarn = 0xE8780C;
constexpr QRgb kWarnCore = 0xFFC35A;
constexpr QRgb kWarnRing = 0x17131A;
constexpr double kRingWidth = 1.6;

constexpr double kBezelRadius = 7;
constexpr double kLensRadius = 5;
constexpr double kGlowSigma = 3.5;
constexpr double kGlowAlpha = 0.75;

constexpr int kFlashMs = 380;
// Slow enough to read as "something is wrong", not as activity.
constexpr int kBlinkMs = 1600;
constexpr double kBlinkLow = 0.12;

QPainterPath disc(const QPointF& centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

}  // namespace

StreamLamp::StreamLamp(QWidget* parent)
    : QAbstractButton(parent), _fade(this, "flash", this), _blinking(this, "blink", this) {
    setFocusPolicy(Qt::NoFocus);
    _fade.setStartValue(1.0);
    _fade.setEndValue(0.0);
    _fade.setDuration(kFlashMs);
    _fade.setEasingCurve(QEasingCurve::OutQuad);
    _blinking.setDuration(kBlinkMs);
    _blinking.setLoopCount(-1);
    _blinking.setKeyValueAt(0, 1.0);
    _blinking.setKeyValueAt(0.45, 1.0);
    _blinking.setKeyValueAt(0.55, kBlinkLow);
    _blinking.setKeyValueAt(0.9, kBlinkLow);
    _blinking.setKeyValueAt(1, 1.0);
}

StreamLamp::State StreamLamp::state() const {
    return _state;
}

void StreamLamp::setState(State state) {
    if (state == _state)
        return;
    _state = state;
    explain();
    // The blink runs only while it shows, so a steady desk wakes nothing.
    if (state == State::failed) {
        _blinking.start();
    } else {
        _blinking.stop();
        _blink = 1;
    }
    update();
}

void StreamLamp::setStatus(const QString& text) {
    _status = text;
    explain();
}

void StreamLamp::setMasterOff(bool off) {
    if (off == _masterOff)
        return;
    _masterOff = off;
    explain();
    update();
}

bool StreamLamp::warns() const {
    return _masterOff && _state == State::on;
}

void StreamLamp::explain() {
    const QString text =
        warns() ? QStringLiteral("Gesamthelligkeit aus – Geschenke bleiben dunkel") : _status;
    setToolTip(text);
    setAccessibleDescription(text);
}

void StreamLamp::flashOnce() {
    _fade.stop();
    _fade.start();
}

double StreamLamp::flash() const {
    return _flash;
}

void StreamLamp::setFlash(double flash) {
    _flash = flash;
    update();
}

double StreamLamp::blink() const {
    return _blink;
}

void StreamLamp::setBlink(double blink) {
    _blink = blink;
    update();
}

void StreamLamp::paintEvent(QPaintEvent*) {
    const double flash = std::clamp(_flash, 0.0, 1.0);
    const bool fault = _state == State::failed;
    const double level = _state == State::on ? 1.0 : fault ? std::clamp(_blink, 0.0, 1.0) : 0.0;
    const bool warning = warns();
    const QColor colour(fault ? kFault : warning ? kWarn : kLit);
    const QColor core(fault ? kFaultCore : warning ? kWarnCore : kLitCore);
    const QPointF centre = QRectF(rect()).center();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The glow, made like the pads': the lens blurred offscreen and tinted.
    const double glow = std::min(1.0, kGlowAlpha * level + 0.5 * flash);
    if (glow > 0.01) {
        QImage shape(size(), QImage::Format_Alpha8);
        shape.fill(Qt::transparent);
        QPainter shaper(&shape);
        shaper.setRenderHint(QPainter::Antialiasing);
        shaper.fillPath(disc(centre, kBezelRadius + 0.5), Qt::black);
        shaper.end();
        QImage tinted(size(), QImage::Format_ARGB32_Premultiplied);
        QColor tint = mix(colour, QColor(kFlashCore), 0.5 * flash);
        tint.setAlphaF(float(glow));
        tinted.fill(tint);
        QPainter tinter(&tinted);
        tinter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tinter.drawImage(QPointF(0, 0), gaussianBlur(shape, kGlowSigma + 1.5 * flash));
        tinter.end();
        drawStretched(painter, tinted, rect());
    }

    fillTopToBottom(painter, disc(centre, kBezelRadius), QColor(kBezelTop), QColor(kBezelBottom));
    // A TikFinity test fires pads while webhook reception may be off: a flash lights even
    // a dark lamp.
    const double lit = std::max(level, flash);
    const QColor top = mix(mix(QColor(kGlassTop), core, lit), QColor(kFlashCore), 0.9 * flash);
    const QColor bottom = mix(mix(QColor(kGlassBottom), colour, lit), QColor(kFlashCore), 0.8 * flash);
    fillTopToBottom(painter, disc(centre, kLensRadius), top, bottom);
    if (warning) {
        painter.setPen(QPen(QColor(kWarnRing), kRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, kLensRadius - kRingWidth / 2 - 0.8, kLensRadius - kRingWidth / 2 - 0.8);
    }
    // The glint of the glass, from the light above the desk.
    QColor glint(Qt::white);
    glint.setAlphaF(0.3f);
    painter.fillPath(disc(centre + QPointF(-1.6, -2), 1.4), glint);
}
