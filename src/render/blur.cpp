#include "render/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/vector_state.h"

namespace murafel {

namespace {

// Below this sigma three boxes cannot match the Gaussian closely, so the exact kernel is used
// (at most 25 taps).
constexpr double kBoxSigma = 4.0;
// Above this sigma the picture is first reduced by a power of two: the result is the same to the
// eye and costs a fraction of the time.
constexpr double kMaxWorkingSigma = 16.0;
// Beyond this the blur is invisible at 8 bits and only costs time.
constexpr double kMaxSigma = 1000.0;
// Lanes (bytes) processed side by side: wide enough to vectorise, small enough that a line's
// float buffers stay in the second-level cache.
constexpr int kLaneBytes = 32;

struct Pass {
    int left = 0, right = 0;     // window [i - left, i + right]
    std::vector<float> weights;  // the Gaussian's taps, empty for a box
};

struct Plan {
    std::vector<Pass> passes;
    int pad = 0;  // how far the passes together reach beyond one position
};

Plan planFor(double sigma) {
    Plan plan;
    if (!(sigma >= 0.01)) return plan;
    if (sigma < kBoxSigma) {
        const int radius = static_cast<int>(std::ceil(3 * sigma));
        Pass pass{radius, radius, {}};
        // Each tap is the Gaussian's mass over one pixel: the exact blur of a picture whose
        // pixels are little squares of constant colour.
        const double scale = 1 / (sigma * std::sqrt(2.0));
        double sum = 0;
        std::vector<double> w;
        for (int k = -radius; k <= radius; ++k)
            sum += w.emplace_back(std::erf((k + 0.5) * scale) - std::erf((k - 0.5) * scale));
        for (double v : w) pass.weights.push_back(float(v / sum));
        plan.passes.push_back(std::move(pass));
        plan.pad = radius;
        return plan;
    }
    // Three boxes whose variances, (width² − 1) / 12 each, add up to sigma squared as closely
    // as whole widths allow. Widths may be even in pairs: an even box leans half a pixel to one
    // side, so the pair's second box leans to the other and the whole stays centred.
    const double target = sigma * sigma;
    const int ideal = static_cast<int>(std::floor(std::sqrt(4 * target + 1)));
    int best[3] = {ideal, ideal, ideal};
    double bestError = -1;
    for (int a = std::max(1, ideal - 2); a <= ideal + 2; ++a)
        for (int b = a; b <= a + 2; ++b)
            for (int c = b; c <= a + 2; ++c) {
                const int even = (a % 2 == 0) + (b % 2 == 0) + (c % 2 == 0);
                if (even == 1 || even == 3) continue;
                const double error = std::abs((a * a + b * b + c * c - 3) / 12.0 - target);
                if (bestError < 0 || error < bestError) {
                    bestError = error;
                    best[0] = a, best[1] = b, best[2] = c;
                }
            }
    bool leanLeft = true;
    for (int width : best) {
        if (width <= 1) continue;
        Pass pass{width / 2, width / 2, {}};
        if (width % 2 == 0) {
            (leanLeft ? pass.right : pass.left) -= 1;
            leanLeft = !leanLeft;
        }
        plan.pad += std::max(pass.left, pass.right);
        plan.passes.push_back(std::move(pass));
    }
    return plan;
}

// Runs a plan along `count` positions of `lanes` interleaved bytes. The line is first extended
// by the plan's reach on both sides (edge values or zeros), so that every pass sees the same
// infinite signal the single Gaussian would; positions past the extension repeat its ends.
// Passes work on floats: sums of whole numbers stay exact, nothing is rounded between passes,
// and the loops over lanes vectorise on every target.
class LineEngine {
  public:
    // Lines of up to `maxLanes` lanes; the buffers are reused from one line to the next.
    LineEngine(const Plan& plan, int count, int maxLanes, BlurEdge edge)
        : plan_(plan),
          count_(count),
          lanes_(maxLanes),
          clamp_(edge == BlurEdge::Clamp),
          total_(count + 2 * plan.pad),
          bytes_(new std::uint8_t[std::size_t(count) * maxLanes]),
          floats_(
              new float[kAlign + 2 * (roundUp(std::size_t(total_) * maxLanes) + kSkew) + maxLanes]),
          a_(aligned(floats_.get())),
          b_(a_ + roundUp(std::size_t(total_) * maxLanes) + kSkew),
          acc_(b_ + roundUp(std::size_t(total_) * maxLanes) + kSkew),
          zeros_(maxLanes, 0.0f) {}

    // Starts a line of `lanes` lanes, at most the engine's maximum.
    void begin(int lanes) { lanes_ = lanes; }

    // Position i of the line, i in [0, count): fill before run(), read after.
    std::uint8_t* position(int i) { return bytes_.get() + std::size_t(i) * lanes_; }

    void run() {
        const std::size_t lanes = std::size_t(lanes_);
        const std::size_t pad = std::size_t(plan_.pad);
        const std::size_t size = std::size_t(count_) * lanes;
        float* line = a_ + pad * lanes;
        toFloat(line, bytes_.get(), size);
        for (std::size_t i = 0; i < pad; ++i) {
            float* before = a_ + i * lanes;
            float* after = line + (std::size_t(count_) + i) * lanes;
            const float* first = line;
            const float* last = line + std::size_t(count_ - 1) * lanes;
            for (std::size_t k = 0; k < lanes; ++k) {
                before[k] = clamp_ ? first[k] : 0.0f;
                after[k] = clamp_ ? last[k] : 0.0f;
            }
        }
        float* in = a_;
        float* out = b_;
        for (const Pass& pass : plan_.passes) {
            if (pass.weights.empty())
                box(pass, in, out);
            else
                kernel(pass, in, out);
            std::swap(in, out);
        }
        toBytes(bytes_.get(), in + pad * lanes, size);
    }

  private:
    // The inner loops, with pointers promised not to overlap so that they vectorise.
    static void toFloat(float* __restrict out, const std::uint8_t* __restrict in, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) out[k] = float(in[k]);
    }

    static void toBytes(std::uint8_t* __restrict out, const float* __restrict in, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            float v = in[k] + 0.5f;
            v = v < 0.0f ? 0.0f : v;
            v = v > 255.0f ? 255.0f : v;
            out[k] = std::uint8_t(int(v));
        }
    }

    static void step(float* __restrict out, float* __restrict acc, const float* __restrict add,
                     const float* __restrict sub, float scale, int lanes) {
        for (int k = 0; k < lanes; ++k) {
            out[k] = acc[k] * scale;
            acc[k] += add[k] - sub[k];
        }
    }

    static void multiplyAdd(float* __restrict out, const float* __restrict row, float w,
                            int lanes) {
        for (int k = 0; k < lanes; ++k) out[k] += w * row[k];
    }

    const float* at(const float* in, int j) const {
        if (j < 0) return clamp_ ? in : zeros_.data();
        if (j >= total_) return clamp_ ? in + std::size_t(total_ - 1) * lanes_ : zeros_.data();
        return in + std::size_t(j) * lanes_;
    }

    void box(const Pass& pass, const float* in, float* out) {
        const float scale = 1.0f / float(pass.left + pass.right + 1);
        const int lanes = lanes_;
        float* acc = acc_;
        std::fill(acc, acc + lanes, 0.0f);
        for (int j = -pass.left; j <= pass.right; ++j) {
            const float* row = at(in, j);
            for (int k = 0; k < lanes; ++k) acc[k] += row[k];
        }
        for (int i = 0; i < total_; ++i) {
            step(out + std::size_t(i) * lanes, acc, at(in, i + pass.right + 1),
                 at(in, i - pass.left), scale, lanes);
        }
    }

    void kernel(const Pass& pass, const float* in, float* out) {
        const int lanes = lanes_;
        const int taps = static_cast<int>(pass.weights.size());
        for (int i = 0; i < total_; ++i) {
            float* o = out + std::size_t(i) * lanes;
            std::fill(o, o + lanes, 0.0f);
            for (int t = 0; t < taps; ++t)
                multiplyAdd(o, at(in, i + t - pass.left), pass.weights[t], lanes);
        }
    }

    const Plan& plan_;
    int count_, lanes_;
    bool clamp_;
    int total_;
    // The two line buffers and the sums share one block aligned to a cache line, with offsets
    // skewed by a third of a page so that reads of one and writes of another never fall on the
    // same place in a 4 KiB page (which stalls stores on x86).
    static constexpr std::size_t kAlign = 16;      // floats: 64 bytes
    static constexpr std::size_t kSkew = 16 * 21;  // floats: 1344 bytes
    static std::size_t roundUp(std::size_t n) { return (n + 1023) / 1024 * 1024; }
    static float* aligned(float* p) {
        auto address = reinterpret_cast<std::uintptr_t>(p);
        return p + ((64 - address % 64) % 64) / sizeof(float);
    }
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::unique_ptr<float[]> floats_;
    float* a_;
    float* b_;
    float* acc_;
    std::vector<float> zeros_;
};

// Copies `n` pixels of `channels` bytes from `src` (pixels `srcStep` bytes apart) to `dst`
// (pixels `dstStep` bytes apart).
template <int Channels>
void copyPixels(const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst,
                std::ptrdiff_t dstStep, int n) {
    for (int i = 0; i < n; ++i) std::memcpy(dst + i * dstStep, src + i * srcStep, Channels);
}

void copyPixels(int channels, const std::uint8_t* src, std::ptrdiff_t srcStep, std::uint8_t* dst,
                std::ptrdiff_t dstStep, int n) {
    switch (channels) {
        case 1:
            for (int i = 0; i < n; ++i) dst[i * dstStep] = src[i * srcStep];
            return;
        case 4:
            copyPixels<4>(src, srcStep, dst, dstStep, n);
            return;
        default:
            for (int i = 0; i < n; ++i) std::memcpy(dst + i * dstStep, src + i * srcStep, channels);
    }
}

struct Image {
    std::uint8_t* pixels;
    int width, height;
    std::ptrdiff_t stride;
    int channels;
};

// Rows are blurred in blocks: each block is transposed into a line whose lanes are the block's
// rows, so both directions run the same vectorised passes.
void blurRows(const Image& image, const Plan& plan, BlurEdge edge) {
    const int block = std::max(1, kLaneBytes / image.channels);
    LineEngine line(plan, image.width, block * image.channels, edge);
    for (int y0 = 0; y0 < image.height; y0 += block) {
        const int rows = std::min(block, image.height - y0);
        const int lanes = rows * image.channels;
        line.begin(lanes);
        for (int r = 0; r < rows; ++r)
            copyPixels(image.channels, image.pixels + (y0 + r) * image.stride, image.channels,
                       line.position(0) + r * image.channels, lanes, image.width);
        line.run();
        for (int r = 0; r < rows; ++r)
            copyPixels(image.channels, line.position(0) + r * image.channels, lanes,
                       image.pixels + (y0 + r) * image.stride, image.channels, image.width);
    }
}

void blurColumns(const Image& image, const Plan& plan, BlurEdge edge) {
    const int block = std::max(1, kLaneBytes / image.channels);
    LineEngine line(plan, image.height, block * image.channels, edge);
    for (int x0 = 0; x0 < image.width; x0 += block) {
        const int columns = std::min(block, image.width - x0);
        const std::size_t bytes = std::size_t(columns) * image.channels;
        line.begin(int(bytes));
        std::uint8_t* origin = image.pixels + std::ptrdiff_t(x0) * image.channels;
        for (int y = 0; y < image.height; ++y)
            std::memcpy(line.position(y), origin + y * image.stride, bytes);
        line.run();
        for (int y = 0; y < image.height; ++y)
            std::memcpy(origin + y * image.stride, line.position(y), bytes);
    }
}

void blurDirect(const Image& image, double sigmaX, double sigmaY, BlurEdge edge) {
    Plan planX = planFor(sigmaX);
    if (!planX.passes.empty()) blurRows(image, planX, edge);
    Plan planY = planFor(sigmaY);
    if (!planY.passes.empty()) blurColumns(image, planY, edge);
}

int reductionFor(double sigma) {
    int factor = 1;
    while (sigma / factor > kMaxWorkingSigma) factor *= 2;
    return factor;
}

// The sigma left to apply at 1/factor resolution: averaging blocks of `factor` pixels and the
// linear interpolation back already spread by about factor / 2.
double reducedSigma(double sigma, int factor) {
    if (factor == 1) return sigma;
    return std::sqrt(std::max(0.25, sigma * sigma / (factor * factor) - 0.25));
}

struct Tap {
    int i0, i1;
    std::uint32_t t;  // weight of i1, 0 to 256
};

std::vector<Tap> upsampleTaps(int count, int smallCount, int factor) {
    std::vector<Tap> taps(count);
    for (int i = 0; i < count; ++i) {
        double u = std::clamp((i + 0.5) / factor - 0.5, 0.0, double(smallCount - 1));
        int i0 = int(u);
        int i1 = std::min(i0 + 1, smallCount - 1);
        taps[i] = {i0, i1, std::uint32_t(std::lround((u - i0) * 256))};
    }
    return taps;
}

// Blurs at reduced resolution and interpolates back: the cost of a large blur stays that of a
// small one.
void blurReduced(const Image& image, double sigmaX, double sigmaY, BlurEdge edge, int fx, int fy) {
    const int ch = image.channels;
    const int sw = (image.width + fx - 1) / fx, sh = (image.height + fy - 1) / fy;
    std::vector<std::uint8_t> small(std::size_t(sw) * sh * ch);
    std::vector<std::uint32_t> sums(std::size_t(sw) * ch);
    for (int sy = 0; sy < sh; ++sy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y1 = std::min(image.height, (sy + 1) * fy);
        for (int y = sy * fy; y < y1; ++y) {
            const std::uint8_t* row = image.pixels + y * image.stride;
            for (int sx = 0; sx < sw; ++sx) {
                const int x1 = std::min(image.width, (sx + 1) * fx);
                std::uint32_t* sum = &sums[std::size_t(sx) * ch];
                for (int x = sx * fx; x < x1; ++x)
                    for (int c = 0; c < ch; ++c) sum[c] += row[x * ch + c];
            }
        }
        for (int sx = 0; sx < sw; ++sx) {
            // A block cut by the edge averages what it has when edges extend, and counts the
            // missing pixels as transparent otherwise.
            const int columns = std::min(image.width, (sx + 1) * fx) - sx * fx;
            const std::uint32_t n = edge == BlurEdge::Clamp
                                        ? std::uint32_t(columns * (y1 - sy * fy))
                                        : std::uint32_t(fx * fy);
            for (int c = 0; c < ch; ++c)
                small[(std::size_t(sy) * sw + sx) * ch + c] =
                    std::uint8_t((sums[std::size_t(sx) * ch + c] + n / 2) / n);
        }
    }
    blurDirect({small.data(), sw, sh, std::ptrdiff_t(sw) * ch, ch}, reducedSigma(sigmaX, fx),
               reducedSigma(sigmaY, fy), edge);

    const std::vector<Tap> xs = upsampleTaps(image.width, sw, fx);
    const std::vector<Tap> ys = upsampleTaps(image.height, sh, fy);
    // Rows of the small picture blended vertically, then neighbouring pixels horizontally.
    std::vector<std::uint8_t> line(std::size_t(sw) * ch);
    for (int y = 0; y < image.height; ++y) {
        const Tap& ty = ys[y];
        const std::uint8_t* r0 = small.data() + std::size_t(ty.i0) * sw * ch;
        const std::uint8_t* r1 = small.data() + std::size_t(ty.i1) * sw * ch;
        for (std::size_t k = 0; k < line.size(); ++k)
            line[k] = std::uint8_t((r0[k] * (256 - ty.t) + r1[k] * ty.t + 128) >> 8);
        std::uint8_t* out = image.pixels + y * image.stride;
        if (ch == 4) {
            // Four channels at once, two to a 32-bit multiplication.
            const std::uint32_t* packed = reinterpret_cast<const std::uint32_t*>(line.data());
            for (int x = 0; x < image.width; ++x) {
                const Tap& tx = xs[x];
                const std::uint32_t a = packed[tx.i0], b = packed[tx.i1], t = tx.t;
                const std::uint32_t rb =
                    (((a & 0xff00ff) * (256 - t) + (b & 0xff00ff) * t + 0x800080) >> 8) & 0xff00ff;
                const std::uint32_t ag =
                    (((a >> 8) & 0xff00ff) * (256 - t) + ((b >> 8) & 0xff00ff) * t + 0x800080) &
                    0xff00ff00;
                const std::uint32_t pixel = rb | ag;
                std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
            }
            continue;
        }
        for (int x = 0; x < image.width; ++x) {
            const Tap& tx = xs[x];
            const std::uint8_t* a = &line[std::size_t(tx.i0) * ch];
            const std::uint8_t* b = &line[std::size_t(tx.i1) * ch];
            for (int c = 0; c < ch; ++c)
                out[x * ch + c] = std::uint8_t((a[c] * (256 - tx.t) + b[c] * tx.t + 128) >> 8);
        }
    }
}

}  // namespace

void gaussianBlur(std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, int channels,
                  double sigmaX, double sigmaY, BlurEdge edge) {
    if (!pixels || width <= 0 || height <= 0 || channels <= 0) return;
    clearUpperVectorState();
    sigmaX = std::isfinite(sigmaX) ? std::min(sigmaX, kMaxSigma) : 0;
    sigmaY = std::isfinite(sigmaY) ? std::min(sigmaY, kMaxSigma) : 0;
    const Image image{pixels, width, height, stride, channels};
    const int fx = reductionFor(sigmaX), fy = reductionFor(sigmaY);
    if (fx > 1 || fy > 1)
        blurReduced(image, sigmaX, sigmaY, edge, fx, fy);
    else
        blurDirect(image, sigmaX, sigmaY, edge);
}

bool gaussianBlur(QImage& image, double sigmaX, double sigmaY, BlurEdge edge) {
    int channels = 0;
    switch (image.format()) {
        case QImage::Format_Alpha8:
        case QImage::Format_Grayscale8:
            channels = 1;
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied:
            channels = 4;
            break;
        default:
            return false;
    }
    if (image.isNull()) return true;
    gaussianBlur(image.bits(), image.width(), image.height(), image.bytesPerLine(), channels,
                 sigmaX, sigmaY, edge);
    return true;
}

}  // namespace murafel
