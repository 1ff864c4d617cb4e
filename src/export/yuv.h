#pragma once

// Colour conversion for video: 8-bit RGB to Y'CbCr 4:2:0 with the BT.709 matrix in limited
// ("TV") range, the colour every phone and browser assumes for HD video. Chroma is the mean of
// each 2 × 2 block. Transparent pixels are composited over black, as a video has no alpha.

#include <cstdint>
#include <vector>

namespace murafel {

// One picture in three planes, each row of a plane packed (stride = its width).
struct Yuv420 {
    int width = 0;                // even
    int height = 0;               // even
    std::vector<std::uint8_t> y;  // width × height
    std::vector<std::uint8_t> u;  // Cb, width/2 × height/2
    std::vector<std::uint8_t> v;  // Cr, width/2 × height/2

    void resize(int w, int h);
};

enum class PixelLayout {
    Rgba,               // R, G, B, A bytes, not premultiplied
    BgraPremultiplied,  // B, G, R, A bytes, premultiplied (QImage's ARGB32_Premultiplied in memory)
};

// Converts `width` × `height` pixels, rows `stride` bytes apart, into `out` (resized to fit).
// Width and height must be even and positive; throws std::invalid_argument otherwise.
void toYuv420Bt709(const std::uint8_t* pixels, int width, int height, int stride,
                   PixelLayout layout, Yuv420& out);

// The inverse, for tests and previews: limited-range BT.709 back to RGB, chroma taken per 2 × 2
// block. Returns RGBA bytes with alpha 255.
std::vector<std::uint8_t> yuv420Bt709ToRgba(const Yuv420& picture);

}  // namespace murafel
