/*
 * Blurs the alpha channel of an image and returns it as an Alpha8 image of the same size. One
 * kernel serves both passes, and the values stay floats between them, so rounding to bytes happens
 * only once, at the end.
 */
#include "desk/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Weights from −reach to +reach, summing to 1; three sigma hold all but 0.3 % of the curve.
std::vector<float> gaussianKernel(double sigma) {
    // A sigma of 2 gives a reach of 6 and 13 weights, with the centre at index 6.
    const int reach = int(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * reach + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[i + reach] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& weight : kernel)
        weight = float(weight / sum);
    return kernel;
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
    QImage source = image.convertToFormat(QImage::Format_Alpha8);
    // With nothing to blur the converted image goes back as it is; a sigma of 0 would also divide
    // by zero in the kernel.
    if (source.isNull() || sigma <= 0)
        return source;
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int reach = int(kernel.size() / 2);
    const int width = source.width();
    const int height = source.height();

    // Separable: first along each row into a float buffer, then down each column.
    std::vector<float> across(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* line = source.constScanLine(y);
        float* out = &across[size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            // The window is cut at the borders without rescaling the weights, so pixels outside
            // count as transparent and edges fade.
            for (int k = std::max(0, x - reach), last = std::min(width - 1, x + reach); k <= last; ++k)
                sum += float(line[k]) * kernel[k - x + reach];
            out[x] = sum;
        }
    }

    QImage result(source.size(), QImage::Format_Alpha8);
    result.setDevicePixelRatio(source.devicePixelRatio());
    std::vector<float> column(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(column.begin(), column.end(), 0.0f);
        // Adds whole weighted rows into one line of sums, which reads the buffer in memory order
        // instead of jumping down each column.
        for (int k = std::max(0, y - reach), last = std::min(height - 1, y + reach); k <= last; ++k) {
            const float weight = kernel[k - y + reach];
            const float* in = &across[size_t(k) * size_t(width)];
            for (int x = 0; x < width; ++x)
                column[x] += in[x] * weight;
        }
        uchar* line = result.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(std::clamp(std::lround(column[x]), 0L, 255L));
    }
    return result;
}
