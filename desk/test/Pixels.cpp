/*
 * Turns a widget into an image and measures colours in it, for tests that judge what is painted.
 * picture() renders at the widget's pixel ratio; the measuring functions take positions in points
 * and scale them by the ratio stored in the image, so the same numbers serve at ratio 1 and 2.
 * looksLike() then compares a measured colour with the expected one.
 */
#include "desk/test/Pixels.h"

#include "desk/Painting.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

QImage picture(QWidget& view) {
    const qreal ratio = view.devicePixelRatioF();
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before rendering, the widget paints in points. The fill is needed because
    // a new QImage holds arbitrary data, and unpainted points have to read as transparent.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage quadrants() {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    return image;
}

// Averages the ratio × ratio pixels of the point that contains the position: at ratio 2, (12.7, 3)
// covers columns 24 and 25 in rows 6 and 7. For an image from picture() the channels are
// premultiplied, as stored.
QColor colourAt(const QImage& picture, const QPointF& point) {
    const int ratio = int(std::lround(picture.devicePixelRatio()));
    const int left = int(std::floor(point.x())) * ratio;
    const int top = int(std::floor(point.y())) * ratio;
    int sum[4] = {};
    for (int y = top; y < top + ratio; ++y) {
        for (int x = left; x < left + ratio; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            sum[0] += qRed(pixel);
            sum[1] += qGreen(pixel);
            sum[2] += qBlue(pixel);
            sum[3] += qAlpha(pixel);
        }
    }
    const int count = ratio * ratio;
    const auto mean = [count](int total) { return int(std::lround(double(total) / count)); };
    return QColor(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
}

namespace {

// Picks the value at the wanted rank, rounded down: of five values, q = 0.9 gives 3.6 and so index
// 3. q has to lie in 0 … 1.
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[size_t(q * double(values.size() - 1))];
}

}  // namespace

// Luminance ratio between the bright part of the box and the median of a frame 3 points wide
// around it: 1 when equal, 21 for white on black. The frame isn't clipped, so it has to fit inside
// the picture.
double contrast(const QImage& picture, const QRectF& box) {
    const double ratio = picture.devicePixelRatio();
    const QRect inner = QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect();
    const QRect outer = inner.adjusted(int(-3 * ratio), int(-3 * ratio), int(3 * ratio), int(3 * ratio));
    std::vector<double> ink;
    std::vector<double> ground;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            const double luminance = relativeLuminance(picture.pixel(x, y));
            (inner.contains(x, y) ? ink : ground).push_back(luminance);
        }
    }
    const double lighter = quantile(ink, 0.9);
    const double darker = quantile(ground, 0.5);
    return (std::max(lighter, darker) + 0.05) / (std::min(lighter, darker) + 0.05);
}

double luminanceQuantile(const QImage& picture, const QRectF& box, double q) {
    const double ratio = picture.devicePixelRatio();
    const QRect inner = QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect();
    std::vector<double> values;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            values.push_back(relativeLuminance(picture.pixel(x, y)));
    // q = 0 gives the darkest pixel of the box, q = 1 the brightest.
    return quantile(values, q);
}

::testing::AssertionResult looksLike(const QColor& actual, const QColor& expected, int tolerance) {
    const bool close = std::abs(actual.red() - expected.red()) <= tolerance &&
                       std::abs(actual.green() - expected.green()) <= tolerance &&
                       std::abs(actual.blue() - expected.blue()) <= tolerance &&
                       std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << qPrintable(actual.name(QColor::HexArgb)) << ", expected "
           << qPrintable(expected.name(QColor::HexArgb)) << " ± " << tolerance;
}
