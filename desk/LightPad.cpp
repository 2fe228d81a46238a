#include "desk/LightPad.h"

#include "desk/GaussianBlur.h"
#include "desk/Painting.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kWell = 0x0C0C10;
constexpr QRgb kFaceFill = 0x3D3640;
constexpr QRgb kFaceTop = 0x4D414A;
constexpr QRgb kFaceBottom = 0x1B1720;
constexpr QRgb kRim = 0x756670;

// How far the lit face takes on the accent: the top of the face the most, its foot less.
constexpr double kTopTint = 0.8;
constexpr double kBottomTint = 0.32;
// The top of a lit face is no lighter than this, so the cream pictogram on it keeps more
// than 3:1 (#FFE9C6 against the face); a light accent tints the face's top less.
constexpr double kLitFaceLuminance = 0.25;

constexpr int kLightUpMs = 80;
constexpr int kFadeOutMs = 130;
constexpr double kPressedDepth = 4;
// A platform shadow's blur radius spans about two standard deviations of its Gaussian.
constexpr double kGlowSigma = 8.0 / 2;
constexpr double kGlowAlpha = 0.65;
constexpr double kGlowThreshold = 0.01;
// The pad cannot paint beyond its bounds, which lie only 6 points below a pressed face;
// over its last points the glow's tail fades out instead of ending in a visible line.
constexpr double kGlowFade = 4;

// Scales the alpha down to nothing at the image's border, smoothly over reach pixels.
void fadeTowardsEdges(QImage& alpha, double reach) {
    const int width = alpha.width();
    const int height = alpha.height();
    const auto weight = [reach](int distance) {
        const double t = std::min(1.0, (distance + 0.5) / reach);
        return t * t * (3 - 2 * t);
    };
    for (int y = 0; y < height; ++y) {
        uchar* line = alpha.scanLine(y);
        const double across = weight(std::min(y, height - 1 - y));
        for (int x = 0; x < width; ++x) {
            const double factor = std::min(across, weight(std::min(x, width - 1 - x)));
            if (factor < 1)
                line[x] = uchar(std::lround(line[x] * factor));
        }
    }
}

}  // namespace

LightPad::LightPad(QWidget* parent) : QAbstractButton(parent), _fade(this, "heat", this) {
    // The desk is played with the mouse; a focus nobody can see would let the space bar
    // fire a pad.
    setFocusPolicy(Qt::NoFocus);
}

void LightPad::setHeat(double heat) {
    _heat = heat;
    update();
}

void LightPad::setLit(bool lit) {
    if (lit == _lit)
        return;
    _lit = lit;
    _fade.stop();
    _fade.setStartValue(_heat);
    _fade.setEndValue(lit ? 1.0 : 0.0);
    _fade.setDuration(lit ? kLightUpMs : kFadeOutMs);
    _fade.start();
}

QImage LightPad::legend() const {
    return _legend;
}

void LightPad::setLegend(const QImage& legend) {
    _legend = legend;
    update();
}

QColor LightPad::accent() const {
    return _accent;
}

void LightPad::setAccent(const QColor& accent) {
    _accent = accent;
    _topTint = kTopTint;
    while (_topTint > 0 && relativeLuminance(mix(QColor(kFaceTop), accent, _topTint).rgb()) > kLitFaceLuminance)
        _topTint -= 0.01;
    update();
}

double LightPad::heat() const {
    return _heat;
}

int LightPad::tag() const {
    return _tag;
}

void LightPad::setTag(int tag) {
    _tag = tag;
}

void LightPad::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown())
        Q_EMIT struck();
}

void LightPad::paintEvent(QPaintEvent*) {
    const double heat = std::clamp(_heat, 0.0, 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF face = QRectF(rect()).adjusted(9, 10, -9, -10);
    QPainterPath well;
    well.addRoundedRect(face.translated(0, 5).adjusted(-3, -3, 3, 3), 22, 22);
    painter.fillPath(well, QColor(kWell));

    // Held down, the face sits at the bottom of its travel, lit or not.
    const QRectF top = face.translated(0, isDown() ? kPressedDepth : heat);
    QPainterPath path;
    path.addRoundedRect(top, 19, 19);
    if (heat > kGlowThreshold)
        drawGlow(painter, path, heat);
    painter.fillPath(path, QColor(kFaceFill));
    fillTopToBottom(painter, path, mix(QColor(kFaceTop), _accent, _topTint * heat),
                    mix(QColor(kFaceBottom), _accent, kBottomTint * heat));
    painter.strokePath(path, QPen(mix(QColor(kRim), _accent, heat), 1));
    drawStretched(painter, _legend, QRectF(top.center() - QPointF(76, 48), QSizeF(152, 96)));
}

// Qt has no shadow for a painted path: the face's shape is blurred offscreen and tinted
// in the accent colour. One pixel per point is enough for a glow that has no edge to keep
// sharp, and spares a dense screen four times the work on every step of a fade.
void LightPad::drawGlow(QPainter& painter, const QPainterPath& face, double heat) const {
    QImage shape(size(), QImage::Format_Alpha8);
    shape.fill(Qt::transparent);
    QPainter shaper(&shape);
    shaper.setRenderHint(QPainter::Antialiasing);
    shaper.fillPath(face, Qt::black);
    shaper.end();
    QImage blurred = gaussianBlur(shape, kGlowSigma);
    fadeTowardsEdges(blurred, kGlowFade);

    QImage glow(size(), QImage::Format_ARGB32_Premultiplied);
    QColor colour = _accent;
    colour.setAlphaF(float(kGlowAlpha * heat));
    glow.fill(colour);
    QPainter tinter(&glow);
    tinter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tinter.drawImage(QPointF(0, 0), blurred);
    tinter.end();

    drawStretched(painter, glow, rect());
}
