#include "export/yuv.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace murafel {

namespace {

// BT.709 luma weights.
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
constexpr double kKg = 1 - kKr - kKb;
// Limited range: luma 16..235 (219 steps), chroma 16..240 (224 steps) around 128.
constexpr double kYScale = 219.0 / 255;
constexpr double kCScale = 224.0 / 255;

// Fixed point with 16 fraction bits: exact enough that every result is the correctly rounded
// value of the real formula, or one step off at a rounding tie.
constexpr int kShift = 16;
constexpr int fixed(double value) {
    return static_cast<int>(value * (1 << kShift) + (value < 0 ? -0.5 : 0.5));
}

constexpr int kYR = fixed(kYScale * kKr);
constexpr int kYG = fixed(kYScale * kKg);
constexpr int kYB = fixed(kYScale * kKb);
constexpr int kUR = fixed(-kCScale * kKr / (2 * (1 - kKb)));
constexpr int kUG = fixed(-kCScale * kKg / (2 * (1 - kKb)));
constexpr int kUB = fixed(kCScale * 0.5);
constexpr int kVR = fixed(kCScale * 0.5);
constexpr int kVG = fixed(-kCScale * kKg / (2 * (1 - kKr)));
constexpr int kVB = fixed(-kCScale * kKb / (2 * (1 - kKr)));
constexpr int kHalf = 1 << (kShift - 1);
constexpr int kYOffset = (16 << kShift) + kHalf;
constexpr int kCOffset = (128 << kShift) + kHalf;
// Chroma from the sum of four pixels: two more fraction bits.
constexpr int kCOffset4 = (128 << (kShift + 2)) + (1 << (kShift + 1));

template <int R, int G, int B, bool MultiplyAlpha>
void convert(const std::uint8_t* pixels, int width, int height, int stride, Yuv420& out) {
    const int cw = width / 2;
    // Straight alpha is multiplied in first: over black, a colour at alpha a shows as c × a.
    const auto channel = [](const std::uint8_t* p, int offset) -> int {
        if constexpr (MultiplyAlpha) {
            return (p[offset] * p[3] * 257 + 32768) >> 16;
        } else {
            return p[offset];
        }
    };
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* top = pixels + std::ptrdiff_t(row) * stride;
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* y0 = out.y.data() + std::ptrdiff_t(row) * width;
        std::uint8_t* y1 = y0 + width;
        std::uint8_t* u = out.u.data() + std::ptrdiff_t(row / 2) * cw;
        std::uint8_t* v = out.v.data() + std::ptrdiff_t(row / 2) * cw;
        for (int x = 0; x < cw; ++x) {
            const std::uint8_t* a = top + 8 * x;
            const std::uint8_t* b = bottom + 8 * x;
            const int r00 = channel(a, R), g00 = channel(a, G), b00 = channel(a, B);
            const int r01 = channel(a + 4, R), g01 = channel(a + 4, G), b01 = channel(a + 4, B);
            const int r10 = channel(b, R), g10 = channel(b, G), b10 = channel(b, B);
            const int r11 = channel(b + 4, R), g11 = channel(b + 4, G), b11 = channel(b + 4, B);
            y0[2 * x] =
                static_cast<std::uint8_t>((kYR * r00 + kYG * g00 + kYB * b00 + kYOffset) >> kShift);
            y0[2 * x + 1] =
                static_cast<std::uint8_t>((kYR * r01 + kYG * g01 + kYB * b01 + kYOffset) >> kShift);
            y1[2 * x] =
                static_cast<std::uint8_t>((kYR * r10 + kYG * g10 + kYB * b10 + kYOffset) >> kShift);
            y1[2 * x + 1] =
                static_cast<std::uint8_t>((kYR * r11 + kYG * g11 + kYB * b11 + kYOffset) >> kShift);
            const int rs = r00 + r01 + r10 + r11;
            const int gs = g00 + g01 + g10 + g11;
            const int bs = b00 + b01 + b10 + b11;
            u[x] = static_cast<std::uint8_t>((kUR * rs + kUG * gs + kUB * bs + kCOffset4) >>
                                             (kShift + 2));
            v[x] = static_cast<std::uint8_t>((kVR * rs + kVG * gs + kVB * bs + kCOffset4) >>
                                             (kShift + 2));
        }
    }
}

}  // namespace

void Yuv420::resize(int w, int h) {
    width = w;
    height = h;
    y.resize(std::size_t(w) * h);
    u.resize(std::size_t(w / 2) * (h / 2));
    v.resize(std::size_t(w / 2) * (h / 2));
}

void toYuv420Bt709(const std::uint8_t* pixels, int width, int height, int stride,
                   PixelLayout layout, Yuv420& out) {
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || stride < 4 * width)
        throw std::invalid_argument("4:2:0 necesita un ancho y un alto pares");
    out.resize(width, height);
    if (layout == PixelLayout::Rgba) {
        convert<0, 1, 2, true>(pixels, width, height, stride, out);
    } else {
        convert<2, 1, 0, false>(pixels, width, height, stride, out);
    }
}

std::vector<std::uint8_t> yuv420Bt709ToRgba(const Yuv420& picture) {
    const int w = picture.width, h = picture.height, cw = w / 2;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    const auto clamp8 = [](double value) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    };
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            const double yy = (picture.y[std::size_t(row) * w + x] - 16) / kYScale;
            const std::size_t c = std::size_t(row / 2) * cw + x / 2;
            const double cb = (picture.u[c] - 128) / kCScale;
            const double cr = (picture.v[c] - 128) / kCScale;
            const double r = yy + 2 * (1 - kKr) * cr;
            const double b = yy + 2 * (1 - kKb) * cb;
            const double g = (yy - kKr * r - kKb * b) / kKg;
            std::uint8_t* p = rgba.data() + (std::size_t(row) * w + x) * 4;
            p[0] = clamp8(r);
            p[1] = clamp8(g);
            p[2] = clamp8(b);
            p[3] = 255;
        }
    }
    return rgba;
}

}  // namespace murafel
