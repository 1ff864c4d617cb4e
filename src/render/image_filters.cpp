/*
 * Resamples, recolours and composites 32-bit pixels on the CPU. resampleStrict maps output pixel i
 * to source position ax · (i + ½) + bx, and likewise for rows: with no shrinking on either axis it
 * blends neighbours bilinearly, otherwise it may start from a halved copy out of the shared
 * MipCache and finishes with a Lanczos filter. applyColorMatrix, recolor and paintThroughMask
 * write in place on premultiplied pixels, where a colour channel must not exceed its alpha. The
 * mip cache is the one mutable state shared between threads, guarded by its own mutex.
 */
#include "render/image_filters.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <vector>

#include "model/vector_clones.h"
#include "render/vector_state.h"

namespace murafel {

namespace {

// x · a / 255 on the four 8-bit channels of a packed pixel, rounded.
inline quint32 byteMul(quint32 x, quint32 a) {
    // Handles two channels per multiplication, each in a 16-bit lane: 255 · 255 is 65025, so
    // nothing carries into the neighbour. Adding t >> 8 and 128 before the shift makes it a
    // rounded division by 255: for 200 · 128, 25600 + 100 + 128 is 25828, and the shift gives 100.
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// a · (256 − t) + b · t over 256, per channel.
inline quint32 lerp(quint32 a, quint32 b, quint32 t) {
    // The two weights add up to 256, so a lane holds at most 255 · 256 = 65280 and cannot spill.
    // The result is truncated, yet equal inputs come back exactly.
    quint32 rb = (((a & 0xff00ff) * (256 - t) + (b & 0xff00ff) * t) >> 8) & 0xff00ff;
    quint32 ag = (((a >> 8) & 0xff00ff) * (256 - t) + ((b >> 8) & 0xff00ff) * t) & 0xff00ff00;
    return rb | ag;
}

struct Tap {
    int i0, i1;
    quint32 t;  // weight of i1, 0 to 256
};

// Sample positions along one axis, clamped to pixel centres inside [lo, hi).
std::vector<Tap> taps(int count, double a, double b, double lo, double hi, int size) {
    std::vector<Tap> out(count);
    double first = lo, last = hi - 1;
    if (last < first) first = last = (lo + hi) / 2 - 0.5;
    int maxIndex = size - 1;
    for (int i = 0; i < count; ++i) {
        // Subtracting ½ counts from pixel centres. With a = 0.5, b = 0 and the range [0, 4),
        // output 0 lands on -0.25 and is pinned to 0, while output 1 lands on 0.25 and takes pixel
        // 1 with weight 64 of 256.
        double u = std::clamp(a * (i + 0.5) + b - 0.5, first, last);
        double f = std::floor(u);
        int i0 = std::clamp(int(f), 0, maxIndex);
        int i1 = std::clamp(int(f) + 1, 0, maxIndex);
        quint32 t = quint32(std::lround((u - f) * 256));
        if (t >= 256) {
            i0 = i1;
            t = 0;
        }
        out[i] = {i0, i1, t};
    }
    return out;
}

}  // namespace

namespace {

constexpr double kPi = 3.14159265358979323846;

// The product sinc(x) · sinc(x / 3), cut off at 3. It is negative between 1 and 2, so weighted
// sums can overshoot. The test near 0 avoids dividing 0 by 0.
double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double px = kPi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The weights one output pixel gathers along an axis: source indices from `first`, normalised.
struct Footprint {
    int first = 0;
    std::vector<float> weights;
};

// Footprints of `count` output pixels centred at a · (i + ½) + b, the kernel widened by the
// shrink factor `a`; source indices clamped into [lo, hi) so edges extend.
std::vector<Footprint> footprints(int count, double a, double b, double lo, double hi) {
    // When enlarging, the kernel keeps its radius of 3 source pixels; when shrinking it grows with
    // a, so that source pixels between two outputs still count.
    const double scale = std::max(1.0, a);
    const double radius = 3 * scale;
    const int low = int(std::floor(lo)), high = std::max(low + 1, int(std::ceil(hi)));
    std::vector<Footprint> out(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const double centre = a * (i + 0.5) + b;
        const int from = int(std::floor(centre - radius));
        const int to = int(std::ceil(centre + radius));
        Footprint& f = out[std::size_t(i)];
        f.first = std::clamp(from, low, high - 1);
        const int last = std::clamp(to, low, high - 1);
        f.weights.assign(std::size_t(last - f.first + 1), 0.0f);
        double total = 0;
        for (int s = from; s <= to; ++s) {
            const double w = lanczos3((s + 0.5 - centre) / scale);
            if (w == 0) continue;
            // Taps outside the range add their weight to the border pixel. With a = 3, b = 0 and
            // the range [0, 30), output 0 is centred at 1.5 and spans -8 to 11; the taps below 0
            // go into weights[0] and the vector holds 12 entries.
            const int at = std::clamp(s, low, high - 1) - f.first;
            f.weights[std::size_t(at)] += float(w);
            total += w;
        }
        // A zero total cannot be divided by, so the pixel under the centre is taken whole.
        if (total == 0) {
            f.weights.assign(1, 1.0f);
            f.first = std::clamp(int(std::floor(centre)), low, high - 1);
            continue;
        }
        for (float& w : f.weights) w = float(w / total);
    }
    return out;
}

// Separable windowed-sinc resampling of premultiplied pixels; results are clamped so that no
// channel exceeds its alpha.
void resampleFiltered(const QImage& src, const QRectF& rect, QImage& out, double ax, double bx,
                      double ay, double by) {
    const std::vector<Footprint> xs = footprints(out.width(), ax, bx, rect.left(), rect.right());
    const std::vector<Footprint> ys = footprints(out.height(), ay, by, rect.top(), rect.bottom());
    int first = src.width(), last = 0;
    for (const Footprint& f : xs) {
        first = std::min(first, f.first);
        last = std::max(last, f.first + int(f.weights.size()));
    }
    first = std::clamp(first, 0, src.width() - 1);
    last = std::clamp(last, first + 1, src.width());
    const bool opaqueSource = src.format() == QImage::Format_RGB32;
    std::vector<float> column(std::size_t(last - first) * 4);
    uchar* bits = out.bits();
    for (int j = 0; j < out.height(); ++j) {
        const Footprint& fy = ys[std::size_t(j)];
        // Vertical pass: weighs the source rows into one row of float sums, ordered alpha, red,
        // green, blue. The horizontal pass then reads that row alone, so the cost follows the sum
        // of the two footprints and not their product.
        std::fill(column.begin(), column.end(), 0.0f);
        for (std::size_t t = 0; t < fy.weights.size(); ++t) {
            const float w = fy.weights[t];
            const int row = std::clamp(fy.first + int(t), 0, src.height() - 1);
            const quint32* line = reinterpret_cast<const quint32*>(src.constScanLine(row)) + first;
            float* acc = column.data();
            for (int i = 0; i < last - first; ++i, acc += 4) {
                const quint32 p = opaqueSource ? line[i] | 0xff000000u : line[i];
                acc[0] += w * float(p >> 24);
                acc[1] += w * float((p >> 16) & 0xff);
                acc[2] += w * float((p >> 8) & 0xff);
                acc[3] += w * float(p & 0xff);
            }
        }
        quint32* dst = reinterpret_cast<quint32*>(bits + j * out.bytesPerLine());
        for (int i = 0; i < out.width(); ++i) {
            const Footprint& fx = xs[std::size_t(i)];
            float sum[4] = {0, 0, 0, 0};
            const float* acc = column.data() + std::size_t(fx.first - first) * 4;
            for (std::size_t t = 0; t < fx.weights.size(); ++t, acc += 4) {
                const float w = fx.weights[t];
                sum[0] += w * acc[0];
                sum[1] += w * acc[1];
                sum[2] += w * acc[2];
                sum[3] += w * acc[3];
            }
            // The kernel's negative lobes can push a sum below 0 or above its alpha. Alpha is
            // clamped first and becomes the ceiling for the colours, which keeps the pixel validly
            // premultiplied.
            const float alpha = std::clamp(sum[0], 0.0f, 255.0f);
            const auto channel = [&](float v) {
                return quint32(std::clamp(v, 0.0f, alpha) + 0.5f);
            };
            dst[i] = quint32(alpha + 0.5f) << 24 | channel(sum[1]) << 16 | channel(sum[2]) << 8 |
                     channel(sum[3]);
        }
    }
}

// Rounds odd sizes up, so 5 by 3 becomes 3 by 2, with scales of 5/3 and 3/2 that still span the
// whole source. A 1 by 1 image keeps its size, which ends the loop in MipCache::level.
QImage halve(const QImage& src) {
    QImage out((src.width() + 1) / 2, (src.height() + 1) / 2, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    const double ax = double(src.width()) / out.width(), ay = double(src.height()) / out.height();
    resampleFiltered(src, QRectF(src.rect()), out, ax, 0, ay, 0);
    return out;
}

// Mip levels by image, least recently used first out once over the byte budget. Halving runs
// outside the lock: a photograph's levels take a worker tens of milliseconds (far longer at a low
// priority on a busy machine), and the interface thread drawing another image must not wait for
// them. Two threads asking for the same missing level may both make it; the pixels are the same.
class MipCache {
  public:
    QImage level(const QImage& image, int level) {
        std::vector<QImage> levels;
        {
            std::lock_guard lock(mutex_);
            auto it = find(image.cacheKey());
            if (it == entries_.end()) {
                entries_.push_front({image.cacheKey(), {image}});
                it = entries_.begin();
            } else {
                entries_.splice(entries_.begin(), entries_, it);
            }
            // Copies the handles, not the pixels, so the work below needs no lock even if the
            // entry is evicted meanwhile.
            levels = entries_.front().levels;
        }
        const std::size_t known = levels.size();
        while (int(levels.size()) <= level) {
            const QImage smaller = halve(levels.back());
            // Stops at 1 by 1 or when memory runs out; the deepest level there is then stands in
            // for the one asked for.
            if (smaller.isNull() || smaller.size() == levels.back().size()) break;
            levels.push_back(smaller);
        }
        const QImage found = levels[std::size_t(std::min<int>(level, int(levels.size()) - 1))];
        if (levels.size() == known) return found;
        std::lock_guard lock(mutex_);
        // Looked up again because the lock was released: another thread may have evicted the
        // entry.
        auto it = find(image.cacheKey());
        if (it == entries_.end()) {
            entries_.push_front({image.cacheKey(), {image}});
            it = entries_.begin();
        }
        // Another thread may have gone deeper meanwhile; the longer list stays.
        for (std::size_t l = it->levels.size(); l < levels.size(); ++l) {
            it->levels.push_back(levels[l]);
            bytes_ += levels[l].sizeInBytes();
        }
        // Evicts from the back, the entry unused longest, and subtracts levels from 1 on, since
        // level 0 was not added to bytes_. The front entry stays even when it exceeds the budget
        // alone.
        while (bytes_ > kBudget && entries_.size() > 1) {
            for (std::size_t l = 1; l < entries_.back().levels.size(); ++l)
                bytes_ -= entries_.back().levels[l].sizeInBytes();
            entries_.pop_back();
        }
        return found;
    }

  private:
    struct Entry {
        qint64 key;
        std::vector<QImage> levels;  // levels[0] is the image itself, shared, not counted
    };
    std::list<Entry>::iterator find(qint64 key) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& e) { return e.key == key; });
    }
    static constexpr qsizetype kBudget = qsizetype(96) << 20;
    std::mutex mutex_;
    std::list<Entry> entries_;
    qsizetype bytes_ = 0;
};

// Left undestroyed, so code still drawing while the process exits can use it.
MipCache& mipCache() {
    static MipCache* cache = new MipCache;
    return *cache;
}

// Bilinear sampling; see resampleStrict.
void resampleBilinear(const QImage& src, const QRectF& sourceRect, QImage& out, double ax,
                      double bx, double ay, double by) {
    const std::vector<Tap> xs =
        taps(out.width(), ax, bx, sourceRect.left(), sourceRect.right(), src.width());
    const std::vector<Tap> ys =
        taps(out.height(), ay, by, sourceRect.top(), sourceRect.bottom(), src.height());
    const quint32 opaque = src.format() == QImage::Format_RGB32 ? 0xff000000u : 0;
    // Each output row first blends its two source rows over the columns the taps use, then
    // blends neighbouring columns of that: one pass vectorises, the other is one blend a pixel.
    int first = src.width(), last = -1;
    for (const Tap& t : xs) {
        first = std::min(first, t.i0);
        last = std::max(last, t.i1);
    }
    std::vector<quint32> blended(std::size_t(last - first + 1));
    uchar* bits = out.bits();
    for (int j = 0; j < out.height(); ++j) {
        const Tap& ty = ys[j];
        // Both row pointers start at column first, so mixed[0] is that column and the taps
        // subtract first again below.
        const quint32* row0 = reinterpret_cast<const quint32*>(src.constScanLine(ty.i0)) + first;
        const quint32* row1 = reinterpret_cast<const quint32*>(src.constScanLine(ty.i1)) + first;
        quint32* mixed = blended.data();
        for (std::size_t i = 0; i < blended.size(); ++i) mixed[i] = lerp(row0[i], row1[i], ty.t);
        quint32* dst = reinterpret_cast<quint32*>(bits + j * out.bytesPerLine());
        for (int i = 0; i < out.width(); ++i) {
            const Tap& tx = xs[i];
            dst[i] = lerp(mixed[tx.i0 - first], mixed[tx.i1 - first], tx.t) | opaque;
        }
    }
}

}  // namespace

// Counts halvings: level 2 of a 1000 by 600 image is 250 by 150. Level 0 or below, and a null
// image, come back as given, without the format conversion.
QImage mipLevel(const QImage& image, int level) {
    if (level <= 0 || image.isNull()) return image;
    QImage src = image;
    if (src.format() != QImage::Format_ARGB32_Premultiplied && src.format() != QImage::Format_RGB32)
        src = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return mipCache().level(src, level);
}

void resampleStrict(const QImage& source, const QRectF& sourceRect, QImage& out, double ax,
                    double bx, double ay, double by) {
    QImage src = source;
    if (src.format() != QImage::Format_ARGB32_Premultiplied && src.format() != QImage::Format_RGB32)
        src = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || out.isNull()) return;
    clearUpperVectorState();
    // Without shrinking, two neighbours per axis are enough. One shrinking axis sends both through
    // the filter.
    if (ax <= 1 && ay <= 1) {
        resampleBilinear(src, sourceRect, out, ax, bx, ay, by);
        return;
    }
    // The mip level leaves at most a factor of two to the filter on the axis shrunk least.
    int level = 0;
    // With ax = 5 and ay = 9, shrink goes 5, 2.5, 1.25 and level is 2, leaving about 1.25 across
    // and 2.25 down for the filter. Going by the smaller factor spares detail on the less shrunk
    // axis.
    for (double shrink = std::min(ax, ay); shrink >= 2 && level < 16; shrink /= 2) ++level;
    QRectF rect = sourceRect;
    if (level > 0) {
        const QImage smaller = mipLevel(src, level);
        // Measured from the real sizes, since halve rounds up and mipLevel may stop early: a width
        // of 5 is 2 at level 2, a factor of 0.4 and not 0.25. Range, scales and offsets must move
        // to the smaller image's coordinates together.
        const double sx = double(smaller.width()) / src.width();
        const double sy = double(smaller.height()) / src.height();
        src = smaller;
        rect = QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
        ax *= sx, bx *= sx, ay *= sy, by *= sy;
    }
    resampleFiltered(src, rect, out, ax, bx, ay, by);
}

// Builds four rows of five factors, for red, green, blue, alpha and a constant, or nothing when
// they would change nothing. The three luminance weights add up to 1, so greys keep their value
// before brightness: at s = 0.5 the red row is 0.6063, 0.3576, 0.0361.
std::optional<ColorMatrix> grayscaleBrightnessMatrix(double grayscale, double brightness) {
    const double s = std::isfinite(grayscale) ? std::clamp(grayscale, 0.0, 1.0) : 0.0;
    if (s == 0 && brightness == 1) return std::nullopt;
    const double wr = 0.2126, wg = 0.7152, wb = 0.0722;
    ColorMatrix m = {
        float(1 - s + s * wr),
        float(s * wg),
        float(s * wb),
        0,
        0,
        float(s * wr),
        float(1 - s + s * wg),
        float(s * wb),
        0,
        0,
        float(s * wr),
        float(s * wg),
        float(1 - s + s * wb),
        0,
        0,
        0,
        0,
        0,
        1,
        0,
    };
    // The first 15 factors are the colour rows; the alpha row after them is left alone.
    if (brightness != 1)
        for (int i = 0; i < 15; ++i) m[i] = float(m[i] * brightness);
    return m;
}

void applyColorMatrix(QImage& image, const ColorMatrix& m) {
    clearUpperVectorState();
    // 255 / alpha for every alpha: unpremultiplying is then a multiplication.
    static const std::array<float, 256> inverse = [] {
        std::array<float, 256> table{};
        // Entry 0 stays 0 and is not read, as pixels without alpha are skipped below.
        for (int a = 1; a < 256; ++a) table[a] = 1.0f / float(a);
        return table;
    }();
    const int width = image.width(), height = image.height();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        quint32* row = reinterpret_cast<quint32*>(bits + y * stride);
        for (int x = 0; x < width; ++x) {
            const quint32 p = row[x];
            const quint32 a8 = p >> 24;
            if (a8 == 0) continue;  // the alpha row keeps alpha: transparent stays transparent
            const float inv = inverse[a8];
            // Straight colour in 0 to 1: red 64 at alpha 128 is 0.5.
            const float r = float((p >> 16) & 0xff) * inv, g = float((p >> 8) & 0xff) * inv,
                        b = float(p & 0xff) * inv, a = float(a8) * (1.0f / 255.0f);
            float out[4];
            for (int k = 0; k < 4; ++k) {
                const float* row4 = &m[k * 5];
                const float v = row4[0] * r + row4[1] * g + row4[2] * b + row4[3] * a + row4[4];
                out[k] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            }
            // Premultiplies again with the new alpha; out is at most 1, so no colour exceeds it.
            const float scale = out[3] * 255.0f;
            row[x] = quint32(out[3] * 255.0f + 0.5f) << 24 | quint32(out[0] * scale + 0.5f) << 16 |
                     quint32(out[1] * scale + 0.5f) << 8 | quint32(out[2] * scale + 0.5f);
        }
    }
}

// Keeps the shape and replaces the colour: opaque red on a pixel of alpha 128 gives alpha 128 and
// red 128, whatever colour it had. A translucent colour scales the alpha down too.
void recolor(QImage& image, const QColor& color) {
    clearUpperVectorState();
    const quint32 premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < image.height(); ++y) {
        quint32* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = byteMul(premultiplied, qAlpha(row[x]));
    }
}

namespace {

// One row of paintThroughMask. Without a branch for uncovered pixels (byteMul(d, 255) is d
// exactly, so they come out unchanged) the loop vectorizes, eight pixels a step with AVX2.
MURAFEL_VECTOR_CLONES void blendThroughCoverage(quint32* __restrict dst,
                                                const uchar* __restrict coverage, int n,
                                                quint32 color) {
    // Source over destination: opaque white at coverage 128 over a channel of 200 gives 128 + 200
    // · 127 / 255, which is 228. The sum cannot pass 255, because src is at most its alpha and the
    // second term at most 255 minus that alpha.
    for (int x = 0; x < n; ++x) {
        const quint32 src = byteMul(color, coverage[x]);
        dst[x] = src + byteMul(dst[x], 255 - (src >> 24));
    }
}

}  // namespace

void paintThroughMask(QImage& target, const QRect& area, const QImage& mask, QPoint at,
                      const QColor& color) {
    // Limits the loop to pixels present in both images, so the raw row pointers below stay in
    // bounds. The mask's top left corner sits at this point of the target.
    const QRect part = area & target.rect() & QRect(at, mask.size());
    if (part.isEmpty()) return;
    clearUpperVectorState();
    const quint32 premultiplied = qPremultiply(color.rgba());
    uchar* bits = target.bits();  // once: scanLine() would check for sharing on every row
    const qsizetype stride = target.bytesPerLine();
    for (int y = part.top(); y <= part.bottom(); ++y) {
        // One coverage byte per mask pixel: with at.x() = 10 and part.left() = 12 the row starts
        // at mask column 2.
        const uchar* coverage = mask.constScanLine(y - at.y()) + (part.left() - at.x());
        quint32* dst = reinterpret_cast<quint32*>(bits + y * stride) + part.left();
        blendThroughCoverage(dst, coverage, part.width(), premultiplied);
    }
}

}  // namespace murafel
