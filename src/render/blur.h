#pragma once

// Gaussian blur of 8-bit pixels, separable: an exact kernel for small sigmas, three box passes
// of matching variance for larger ones. Used for blurred paths and text shadows (transparent
// beyond the edges) and for blurred images (edge pixels extend).

#include <QImage>
#include <cstdint>

namespace murafel {

enum class BlurEdge {
    Transparent,  // outside the buffer counts as zero
    Clamp,        // outside the buffer repeats the nearest edge pixel
};

// Blurs `channels` interleaved 8-bit channels in place (4 for premultiplied ARGB, 1 for an
// alpha mask). A sigma below a hundredth of a pixel leaves that axis unchanged.
void gaussianBlur(std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, int channels,
                  double sigmaX, double sigmaY, BlurEdge edge);

// Blurs an Alpha8, Grayscale8, RGB32 or ARGB32_Premultiplied image in place; other formats are
// left unchanged and false is returned.
bool gaussianBlur(QImage& image, double sigmaX, double sigmaY, BlurEdge edge);

}  // namespace murafel
