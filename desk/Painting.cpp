/*
 * Stateless helpers for colour arithmetic and painting that the controls call from their paint
 * code. The painting ones draw on the caller's painter and so follow its current transform and
 * render hints.
 */
#include "desk/Painting.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QColor mix(const QColor& a, const QColor& b, double f) {
    const auto blend = [f](float from, float to) { return float((1 - f) * from + f * to); };
    const QColor from = a.toRgb();
    const QColor to = b.toRgb();
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

double relativeLuminance(QRgb colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        // Undoes the sRGB curve, because the weights below hold for linear light: channel 128
        // gives about 0.22, not 0.5. The alpha of the colour plays no part.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

void fillTopToBottom(QPainter& painter, const QPainterPath& path, const QColor& top, const QColor& bottom) {
    const QRectF box = path.boundingRect();
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillPath(path, gradient);
}

void drawStretched(QPainter& painter, const QImage& image, const QRectF& target) {
    if (image.isNull())
        return;
    // Save and restore keep the smoothing hint from leaking into whatever the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}
