#pragma once

#include <QImage>

// The alpha of the image blurred with a Gaussian of the given sigma in pixels, as an
// alpha-only image of the same size and pixel ratio. Beyond its edges the image counts
// as transparent, so what spreads past them is lost rather than piled up at the border.
QImage gaussianBlur(const QImage& image, double sigma);
