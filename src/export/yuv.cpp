#include "export/yuv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "model/vector_clones.h"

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

// Pixels read as 32-bit words, B, G, R, A in memory (little-endian): the channels come out by
// shifts, which the compiler turns into vector code; byte gathers would not vectorize.
inline std::uint32_t word(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline int red(std::uint32_t w) { return (w >> 16) & 0xFF; }
inline int green(std::uint32_t w) { return (w >> 8) & 0xFF; }
inline int blue(std::uint32_t w) { return w & 0xFF; }

// Luma of a pair of rows and the chroma of their 2 × 2 blocks, rows in B, G, R, A order.
MURAFEL_VECTOR_CLONES
void convertRows(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y0,
                 std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t w = word(top + 4 * x);
        y0[x] = static_cast<std::uint8_t>(
            (kYR * red(w) + kYG * green(w) + kYB * blue(w) + kYOffset) >> kShift);
    }
    for (int x = 0; x < width; ++x) {
        const std::uint32_t w = word(bottom + 4 * x);
        y1[x] = static_cast<std::uint8_t>(
            (kYR * red(w) + kYG * green(w) + kYB * blue(w) + kYOffset) >> kShift);
    }
    for (int x = 0; x < width / 2; ++x) {
        const std::uint32_t a = word(top + 8 * x), b = word(top + 8 * x + 4);
        const std::uint32_t c = word(bottom + 8 * x), d = word(bottom + 8 * x + 4);
        const int rs = red(a) + red(b) + red(c) + red(d);
        const int gs = green(a) + green(b) + green(c) + green(d);
        const int bs = blue(a) + blue(b) + blue(c) + blue(d);
        u[x] =
            static_cast<std::uint8_t>((kUR * rs + kUG * gs + kUB * bs + kCOffset4) >> (kShift + 2));
        v[x] =
            static_cast<std::uint8_t>((kVR * rs + kVG * gs + kVB * bs + kCOffset4) >> (kShift + 2));
    }
}

// Premultiplied B, G, R, A rows are converted where they lie; straight R, G, B, A ones are
// first multiplied by their alpha (over black, a colour at alpha a shows as c × a) into B, G,
// R, A rows of a small buffer, two rows at a time. Big-endian machines take the byte path.
void convert(const std::uint8_t* pixels, int width, int height, int stride, PixelLayout layout,
             Yuv420& out) {
    const int cw = width / 2;
    const bool direct =
        layout == PixelLayout::BgraPremultiplied && std::endian::native == std::endian::little;
    std::vector<std::uint8_t> rows(direct ? 0 : std::size_t(width) * 8);
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* top = pixels + std::ptrdiff_t(row) * stride;
        const std::uint8_t* bottom = top + stride;
        if (!direct) {
            const bool straight = layout == PixelLayout::Rgba;
            std::uint8_t* to = rows.data();
            for (const std::uint8_t* in : {top, bottom}) {
                for (int x = 0; x < 4 * width; x += 4, to += 4) {
                    const int r = straight ? in[x] : in[x + 2];
                    const int b = straight ? in[x + 2] : in[x];
                    const int a = straight ? in[x + 3] : 255;
                    const std::uint32_t w =
                        std::uint32_t((r * a * 257 + 32768) >> 16) << 16 |
                        std::uint32_t((in[x + 1] * a * 257 + 32768) >> 16) << 8 |
                        std::uint32_t((b * a * 257 + 32768) >> 16) | 0xFF000000u;
                    std::memcpy(to, &w, 4);
                }
            }
            top = rows.data();
            bottom = rows.data() + std::ptrdiff_t(width) * 4;
        }
        convertRows(top, bottom, width, out.y.data() + std::ptrdiff_t(row) * width,
                    out.y.data() + std::ptrdiff_t(row + 1) * width,
                    out.u.data() + std::ptrdiff_t(row / 2) * cw,
                    out.v.data() + std::ptrdiff_t(row / 2) * cw);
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
    convert(pixels, width, height, stride, layout, out);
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
