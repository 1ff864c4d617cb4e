#pragma once

// Pixel work behind drawImage and the blurred draws: strict resampling of a source rectangle,
// the colour filters (4 × 5 matrix on unpremultiplied colour, source-in recolour) and painting a
// colour through an alpha mask. Images are ARGB32 premultiplied unless a comment says otherwise.

#include <array>
#include <optional>

#include <QColor>
#include <QImage>
#include <QRect>

namespace murafel {

// Fills `out` by bilinear sampling of `source` (ARGB32 premultiplied or RGB32): the centre of
// out's pixel (i, j) reads source point (ax · (i + ½) + bx, ay · (j + ½) + by). Samples are
// clamped to `sourceRect`, so no colour from outside it bleeds in and its edges extend.
void resampleStrict(const QImage& source, const QRectF& sourceRect, QImage& out, double ax,
                    double bx, double ay, double by);

// Rows for red, green, blue and alpha; each holds the coefficients of R, G, B, A and a constant.
using ColorMatrix = std::array<float, 20>;

// The grayscale and brightness matrix: grayscale clamped to [0, 1] mixes towards luminance
// (0.2126, 0.7152, 0.0722), brightness multiplies the colour rows. Nothing for grayscale 0 and
// brightness 1, which set no filter at all.
std::optional<ColorMatrix> grayscaleBrightnessMatrix(double grayscale, double brightness);

// Applies the matrix to each pixel's unpremultiplied colour, clamping the results to [0, 1].
void applyColorMatrix(QImage& image, const ColorMatrix& matrix);

// Source-in blend with `color`: every pixel takes the colour, scaled by its own alpha.
void recolor(QImage& image, const QColor& color);

// Paints `color` source-over onto `target` through the Alpha8 `mask` placed with its top-left
// corner at `at`; only target pixels inside `area` change.
void paintThroughMask(QImage& target, const QRect& area, const QImage& mask, QPoint at,
                      const QColor& color);

}  // namespace murafel
