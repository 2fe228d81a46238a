#include "desk/test/Pixels.h"

#include <QWidget>

#include <cmath>
#include <cstdlib>

QImage picture(QWidget& view) {
    const qreal ratio = view.devicePixelRatioF();
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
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
