#pragma once

// Pixel work behind drawImage and the blurred draws: strict resampling of a source rectangle,
// the colour filters (4 × 5 matrix on unpremultiplied colour, source-in recolour) and painting a
// colour through an alpha mask. Images are ARGB32 premultiplied unless a comment says otherwise.

#include <QColor>
#include <QImage>
#include <QRect>
#include <array>
#include <optional>

namespace murafel {

// Fills `out` from `source` (ARGB32 premultiplied or RGB32): the centre of out's pixel (i, j)
// reads source point (ax · (i + ½) + bx, ay · (j + ½) + by). Samples are clamped to
// `sourceRect`, so no colour from outside it bleeds in and its edges extend. Enlarging or keeping
// the size samples bilinearly; shrinking filters first, so detail finer than the output's pixels
// averages out instead of aliasing: the image's mip level of at most twice the output's density
// (made once per image, see mipLevel), then a Lanczos-3 filter widened to the remaining factor.
void resampleStrict(const QImage& source, const QRectF& sourceRect, QImage& out, double ax,
                    double bx, double ay, double by);

// The image halved `level` times (level 0 is the image itself) with a Lanczos-3 filter; odd
// sizes round up. Levels are kept per image in a small cache bounded in bytes, so an image drawn
// small on every frame is filtered once.
QImage mipLevel(const QImage& image, int level);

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
