#include "export/gif_encoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "export/byte_writer.h"

namespace murafel {

namespace {

constexpr int kCells = 32768;  // 5 bits per channel
constexpr int kMaxCode = 4095;
constexpr int kMaxCodeWidth = 12;
// A colour covering at least 1/200 of the pixels a palette is made for is kept exactly.
constexpr std::uint64_t kExactShare = 200;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
// Error diffusion: squared errors below kQuietError (about 2 levels a channel, no visible band)
// are not spread; those below kDampedError (10 levels), which a dense palette leaves, are spread
// at kDiffused; larger ones, as a coarse palette leaves, are spread whole so that averages hold.
constexpr float kQuietError = 12;
constexpr float kDampedError = 300;
constexpr float kDiffused = 0.75f;
// Mean squared error per channel up to which a later frame keeps to the global table (about
// 40 dB for its changed pixels).
constexpr double kGlobalError = 20;

inline int cellOf(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }
inline std::uint32_t keyOf(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}
inline bool opaque(const std::uint8_t* p) { return p[3] >= kGifAlphaThreshold; }
// What a decoder shows for a pixel: its colour when opaque, nothing when transparent.
inline std::uint32_t shown(const std::uint8_t* p) { return opaque(p) ? keyOf(p) | 1u << 24 : 0; }

inline std::uint32_t hashKey(std::uint32_t key, int bits) {
    return (key * 0x9E3779B1u) >> (32 - bits);
}

// How a number the caller passed in reads in a message: 12, 0.5, -3, NaN, Infinity.
std::string numberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Drops the fraction, then clamps; what is not a finite number takes the lower bound.
int clampOption(double value, int low, int high) {
    if (!std::isfinite(value)) return low;
    return static_cast<int>(std::clamp(std::trunc(value), double(low), double(high)));
}

// log2 of the smallest power of two ≥ max(2, count): the size field of a colour table, plus 1.
int tableBits(int count) {
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

// Colour keys with their pixel counts, in order of first appearance. Open addressing that
// grows; a run of one colour is counted with one probe.
class ColorCounts {
  public:
    ColorCounts() : slots_(1024, kEmptySlot) {}

    void add(std::uint32_t key, std::uint64_t count) {
        if (4 * (keys_.size() + 1) > 3 * slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hashKey(key, 32) & mask;
        while (slots_[slot] != kEmptySlot) {
            if (keys_[slots_[slot]] == key) {
                counts_[slots_[slot]] += count;
                return;
            }
            slot = (slot + 1) & mask;
        }
        slots_[slot] = std::uint32_t(keys_.size());
        keys_.push_back(key);
        counts_.push_back(count);
    }
    bool contains(std::uint32_t key) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hashKey(key, 32) & mask; slots_[slot] != kEmptySlot;
             slot = (slot + 1) & mask)
            if (keys_[slots_[slot]] == key) return true;
        return false;
    }
    std::size_t size() const { return keys_.size(); }
    const std::vector<std::uint32_t>& keys() const { return keys_; }
    const std::vector<std::uint64_t>& counts() const { return counts_; }

  private:
    static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
    void grow() {
        std::vector<std::uint32_t> slots(slots_.size() * 2, kEmptySlot);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t i = 0; i < keys_.size(); ++i) {
            std::size_t slot = hashKey(keys_[i], 32) & mask;
            while (slots[slot] != kEmptySlot) slot = (slot + 1) & mask;
            slots[slot] = i;
        }
        slots_ = std::move(slots);
    }
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint64_t> counts_;
};

ColorCounts countColors(std::span<const std::uint8_t> pixels) {
    ColorCounts counts;
    std::uint32_t run = 0xFFFFFFFF;  // no colour key has the top byte set
    std::uint64_t length = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint8_t* p = pixels.data() + i;
        if (!opaque(p)) continue;
        const std::uint32_t key = keyOf(p);
        if (key == run) {
            ++length;
            continue;
        }
        if (length) counts.add(run, length);
        run = key;
        length = 1;
    }
    if (length) counts.add(run, length);
    return counts;
}

Rgb rgbOf(std::uint32_t key) {
    return {std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)};
}

// --- Wu's quantizer -----------------------------------------------------------------------------
// Cumulative moments over 32 levels per channel (index 0 is the empty border), so the count,
// sums and sum of squares of any box come from eight lookups; boxes are cut where the variance
// drops most, and each colour is the exact mean of its pixels.

class WuQuantizer {
  public:
    static constexpr int kSide = 33;

    WuQuantizer() : moments_(std::size_t(kSide) * kSide * kSide) {}

    void add(std::uint32_t key, std::uint64_t count) {
        const int r = int(key >> 16) & 255, g = int(key >> 8) & 255, b = int(key) & 255;
        Moment& m = moments_[index((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1)];
        m.w += count;
        m.r += count * std::uint64_t(r);
        m.g += count * std::uint64_t(g);
        m.b += count * std::uint64_t(b);
        m.s += double(count) * double(r * r + g * g + b * b);
    }

    Palette cut(int colors) {
        accumulate();
        std::vector<Box> boxes(1, Box{0, 32, 0, 32, 0, 32});
        std::vector<double> variance(1, 0);
        variance[0] = spread(boxes[0]);
        while (int(boxes.size()) < colors) {
            std::size_t next = 0;
            for (std::size_t i = 1; i < boxes.size(); ++i)
                if (variance[i] > variance[next]) next = i;
            if (variance[next] <= 0) break;
            Box other;
            if (!split(boxes[next], other)) {
                variance[next] = 0;
                continue;
            }
            boxes.push_back(other);
            variance[next] = spread(boxes[next]);
            variance.push_back(spread(other));
        }
        Palette palette;
        for (const Box& box : boxes) {
            const Moment m = volume(box);
            if (m.w == 0) continue;
            const auto mean = [&](std::uint64_t sum) {
                return std::uint8_t((2 * sum + m.w) / (2 * m.w));
            };
            palette.push_back({mean(m.r), mean(m.g), mean(m.b)});
        }
        return palette;
    }

  private:
    struct Moment {
        std::uint64_t w = 0, r = 0, g = 0, b = 0;
        double s = 0;
        Moment& operator+=(const Moment& o) {
            w += o.w, r += o.r, g += o.g, b += o.b, s += o.s;
            return *this;
        }
        Moment& operator-=(const Moment& o) {
            w -= o.w, r -= o.r, g -= o.g, b -= o.b, s -= o.s;
            return *this;
        }
    };
    struct Box {
        int r0, r1, g0, g1, b0, b1;  // exclusive lower, inclusive upper bounds
        int cells() const { return (r1 - r0) * (g1 - g0) * (b1 - b0); }
    };

    static std::size_t index(int r, int g, int b) {
        return (std::size_t(r) * kSide + std::size_t(g)) * kSide + std::size_t(b);
    }

    void accumulate() {
        for (int r = 1; r < kSide; ++r) {
            std::array<Moment, kSide> area{};
            for (int g = 1; g < kSide; ++g) {
                Moment line;
                for (int b = 1; b < kSide; ++b) {
                    line += moments_[index(r, g, b)];
                    area[std::size_t(b)] += line;
                    Moment total = moments_[index(r - 1, g, b)];
                    total += area[std::size_t(b)];
                    moments_[index(r, g, b)] = total;
                }
            }
        }
    }

    const Moment& at(int r, int g, int b) const { return moments_[index(r, g, b)]; }

    Moment volume(const Box& c) const {
        Moment m = at(c.r1, c.g1, c.b1);
        m -= at(c.r1, c.g1, c.b0);
        m -= at(c.r1, c.g0, c.b1);
        m += at(c.r1, c.g0, c.b0);
        m -= at(c.r0, c.g1, c.b1);
        m += at(c.r0, c.g1, c.b0);
        m += at(c.r0, c.g0, c.b1);
        m -= at(c.r0, c.g0, c.b0);
        return m;
    }

    // The box's sum of squared distances to its mean; 0 for a box that cannot be split.
    double spread(const Box& box) const {
        if (box.cells() <= 1) return 0;
        const Moment m = volume(box);
        if (m.w == 0) return 0;
        const double r = double(m.r), g = double(m.g), b = double(m.b);
        return m.s - (r * r + g * g + b * b) / double(m.w);
    }

    // The part of the box at or below `position` on one axis.
    Moment lower(const Box& box, int axis, int position) const {
        Box part = box;
        (axis == 0 ? part.r1 : axis == 1 ? part.g1 : part.b1) = position;
        return volume(part);
    }

    // Best cut of the box on one axis: the position and the between-part score, or -1.
    std::pair<int, double> best(const Box& box, int axis, const Moment& whole) const {
        const int first = (axis == 0 ? box.r0 : axis == 1 ? box.g0 : box.b0) + 1;
        const int last = axis == 0 ? box.r1 : axis == 1 ? box.g1 : box.b1;
        int cutAt = -1;
        double top = 0;
        for (int i = first; i < last; ++i) {
            Moment half = lower(box, axis, i);
            if (half.w == 0 || half.w == whole.w) continue;
            const auto score = [](const Moment& m) {
                const double r = double(m.r), g = double(m.g), b = double(m.b);
                return (r * r + g * g + b * b) / double(m.w);
            };
            double value = score(half);
            Moment rest = whole;
            rest -= half;
            value += score(rest);
            if (value > top) {
                top = value;
                cutAt = i;
            }
        }
        return {cutAt, top};
    }

    bool split(Box& box, Box& other) const {
        const Moment whole = volume(box);
        const auto red = best(box, 0, whole);
        const auto green = best(box, 1, whole);
        const auto blue = best(box, 2, whole);
        int axis = 0;
        std::pair<int, double> chosen = red;
        if (green.second > chosen.second) axis = 1, chosen = green;
        if (blue.second > chosen.second) axis = 2, chosen = blue;
        if (chosen.first < 0) return false;
        other = box;
        if (axis == 0) box.r1 = other.r0 = chosen.first;
        if (axis == 1) box.g1 = other.g0 = chosen.first;
        if (axis == 2) box.b1 = other.b0 = chosen.first;
        return true;
    }

    std::vector<Moment> moments_;
};

// The colours to keep as they are: white and black when present, then those of at least 1/200
// of the pixels, most frequent first; at most `limit`.
std::vector<std::uint32_t> keptColors(const ColorCounts& counts, std::uint64_t total,
                                      std::size_t limit) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::uint32_t key = counts.keys()[i];
        if (counts.counts()[i] * kExactShare >= total || key == kWhite || key == kBlack)
            order.push_back(i);
    }
    const auto rank = [&](std::size_t i) {
        const std::uint32_t key = counts.keys()[i];
        return key == kWhite || key == kBlack ? ~std::uint64_t(0) : counts.counts()[i];
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rank(a) > rank(b); });
    std::vector<std::uint32_t> kept;
    for (std::size_t i : order) {
        if (kept.size() >= limit) break;
        kept.push_back(counts.keys()[i]);
    }
    return kept;
}

// Lloyd's refinement of Wu's colours over the exact colours of the pixels: each colour after
// the first `fixed` moves to the mean of the pixels nearest to it. Wu cuts along the axes of a
// 5-bit grid; a few rounds let the colours settle where the pixels are.
void refine(Palette& palette, std::size_t fixed, const ColorCounts& counts) {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        NearestIndex nearest(palette);
        std::vector<std::array<std::uint64_t, 4>> sums(palette.size(), {0, 0, 0, 0});
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const Rgb c = rgbOf(counts.keys()[i]);
            const std::uint64_t n = counts.counts()[i];
            const int exact = nearest.exact(c.r, c.g, c.b);
            auto& s = sums[std::size_t(exact >= 0 ? exact : nearest(c.r, c.g, c.b))];
            s[0] += n * c.r, s[1] += n * c.g, s[2] += n * c.b, s[3] += n;
        }
        bool moved = false;
        for (std::size_t i = fixed; i < palette.size(); ++i) {
            const auto& s = sums[i];
            if (s[3] == 0) continue;
            const auto mean = [&](std::uint64_t sum) {
                return std::uint8_t((2 * sum + s[3]) / (2 * s[3]));
            };
            const Rgb next{mean(s[0]), mean(s[1]), mean(s[2])};
            moved |= !(next == palette[i]);
            palette[i] = next;
        }
        if (!moved) break;
    }
}

Palette quantizeClamped(std::span<const std::uint8_t> pixels, int n) {
    const ColorCounts counts = countColors(pixels);
    if (counts.size() == 0) return {Rgb{0, 0, 0}};
    if (counts.size() <= std::size_t(n)) {
        Palette palette;
        for (std::uint32_t key : counts.keys()) palette.push_back(rgbOf(key));
        return palette;
    }
    std::uint64_t total = 0;
    for (std::uint64_t c : counts.counts()) total += c;
    const std::vector<std::uint32_t> kept = keptColors(counts, total, std::size_t(n));
    Palette palette;
    ColorCounts keptSet;
    for (std::uint32_t key : kept) {
        palette.push_back(rgbOf(key));
        keptSet.add(key, 1);
    }
    if (palette.size() >= std::size_t(n)) return palette;

    WuQuantizer wu;
    bool any = false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::uint32_t key = counts.keys()[i];
        if (keptSet.contains(key)) continue;
        wu.add(key, counts.counts()[i]);
        any = true;
    }
    if (!any) return palette;
    const std::size_t fixed = palette.size();
    for (const Rgb& c : wu.cut(n - int(palette.size()))) palette.push_back(c);
    refine(palette, fixed, counts);
    return palette;
}

// --- Mapping to indices -----------------------------------------------------------------------

// What a pixel of a region is written as.
enum class PixelRole : std::uint8_t { Paint, Skip };

// Error diffusion (Floyd–Steinberg) of a rectangle of an RGBA frame. Pixels that are
// transparent, or that `skip` says to leave as they are shown, get `skipIndex`; they and pixels
// of an exact palette colour take no error and spread none, so flat areas stay clean.
template <class Skip>
void mapDithered(const std::uint8_t* pixels, int stride, int left, int top, int width, int height,
                 NearestIndex& nearest, std::uint8_t skipIndex, const Skip& skip,
                 std::uint8_t* out) {
    const Palette& palette = nearest.palette();
    std::vector<float> colours;
    colours.reserve(palette.size() * 3);
    for (const Rgb& c : palette)
        colours.insert(colours.end(), {float(c.r), float(c.g), float(c.b)});
    const auto level = [](float v) { return std::min(std::max(v, 0.0f), 255.0f); };

    const std::size_t rowFloats = (std::size_t(width) + 2) * 3;
    std::vector<float> current(rowFloats, 0.0f);
    std::vector<float> next(rowFloats, 0.0f);
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), 0.0f);
        const std::uint8_t* p =
            pixels + (std::size_t(top + y) * std::size_t(stride) + std::size_t(left)) * 4;
        const float* here = current.data() + 3;
        float* below = next.data() + 3;
        float carryR = 0, carryG = 0, carryB = 0;
        std::uint32_t lastKey = 0xFFFFFFFF;
        int lastExact = -1;
        for (int x = 0; x < width; ++x, p += 4, here += 3, below += 3) {
            if (!opaque(p) || skip(x, y)) {
                *out++ = skipIndex;
                carryR = carryG = carryB = 0;
                continue;
            }
            const std::uint32_t key = keyOf(p);
            if (key != lastKey) {
                lastKey = key;
                lastExact = nearest.exact(p[0], p[1], p[2]);
            }
            if (lastExact >= 0) {
                *out++ = std::uint8_t(lastExact);
                carryR = carryG = carryB = 0;
                continue;
            }
            const float r = level(p[0] + (here[0] + carryR));
            const float g = level(p[1] + (here[1] + carryG));
            const float b = level(p[2] + (here[2] + carryB));
            const int index = nearest(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f));
            *out++ = std::uint8_t(index);
            const float* chosen = colours.data() + 3 * std::size_t(index);
            float er = r - chosen[0];
            float eg = g - chosen[1];
            float eb = b - chosen[2];
            // An error too small to see as a band is dropped, the rest spread in part: smooth
            // areas get far less dot noise, which costs PSNR and defeats the LZW.
            const float squared = er * er + eg * eg + eb * eb;
            if (squared < kQuietError) {
                er = eg = eb = 0;
            } else if (squared < kDampedError) {
                er *= kDiffused, eg *= kDiffused, eb *= kDiffused;
            }
            carryR = er * (7.0f / 16);
            carryG = eg * (7.0f / 16);
            carryB = eb * (7.0f / 16);
            below[-3] += er * (3.0f / 16);
            below[-2] += eg * (3.0f / 16);
            below[-1] += eb * (3.0f / 16);
            below[0] += er * (5.0f / 16);
            below[1] += eg * (5.0f / 16);
            below[2] += eb * (5.0f / 16);
            below[3] += er * (1.0f / 16);
            below[4] += eg * (1.0f / 16);
            below[5] += eb * (1.0f / 16);
        }
        std::swap(current, next);
    }
}

template <class Skip>
void mapNearest(const std::uint8_t* pixels, int stride, int left, int top, int width, int height,
                NearestIndex& nearest, std::uint8_t skipIndex, const Skip& skip,
                std::uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p =
            pixels + (std::size_t(top + y) * std::size_t(stride) + std::size_t(left)) * 4;
        std::uint32_t lastKey = 0xFFFFFFFF;
        std::uint8_t lastIndex = 0;
        for (int x = 0; x < width; ++x, p += 4) {
            if (!opaque(p) || skip(x, y)) {
                *out++ = skipIndex;
                continue;
            }
            const std::uint32_t key = keyOf(p);
            if (key != lastKey) {
                lastKey = key;
                const int exact = nearest.exact(p[0], p[1], p[2]);
                lastIndex = std::uint8_t(exact >= 0 ? exact : nearest(p[0], p[1], p[2]));
            }
            *out++ = lastIndex;
        }
    }
}

// --- LZW --------------------------------------------------------------------------------------

// Codes packed least significant bit first into a buffer that doubles when full.
class CodeWriter {
  public:
    explicit CodeWriter(std::size_t capacity) : out_(std::max<std::size_t>(64, capacity)) {}

    void put(std::uint32_t code, int width) {
        pending_ |= std::uint64_t(code) << pendingBits_;
        pendingBits_ += width;
        if (pendingBits_ < 8) return;
        if (out_.size() - size_ < 8) out_.resize(out_.size() * 2);
        while (pendingBits_ >= 8) {
            out_[size_++] = std::uint8_t(pending_);
            pending_ >>= 8;
            pendingBits_ -= 8;
        }
    }

    std::vector<std::uint8_t> finish() {
        if (pendingBits_ > 0) {
            if (size_ == out_.size()) out_.resize(out_.size() * 2);
            out_[size_++] = std::uint8_t(pending_);
        }
        out_.resize(size_);
        return std::move(out_);
    }

  private:
    std::vector<std::uint8_t> out_;
    std::size_t size_ = 0;
    std::uint64_t pending_ = 0;
    int pendingBits_ = 0;
};

// Dictionary (prefix code, next index) → code. Entries are key << 12 | code with the key
// prefix << 8 | index (20 bits); a prefix of 4095 never gets an entry, so all ones means empty.
class LzwDictionary {
  public:
    static constexpr int kBits = 13;  // 8192 slots for at most 4096 codes
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    LzwDictionary() { clear(); }
    void clear() { std::fill(slots_.begin(), slots_.end(), kEmpty); }

    // The code of the key, or -1 with `slot` left at the free slot where it belongs.
    int find(std::uint32_t key, std::uint32_t& slot) const {
        slot = hashKey(key, kBits);
        for (std::uint32_t entry; (entry = slots_[slot]) != kEmpty;
             slot = (slot + 1) & (slots_.size() - 1)) {
            if (entry >> 12 == key) return int(entry & 0xFFF);
        }
        return -1;
    }
    void insert(std::uint32_t slot, std::uint32_t key, int code) {
        slots_[slot] = key << 12 | std::uint32_t(code);
    }

  private:
    std::array<std::uint32_t, 1u << kBits> slots_;
};

std::string indexTooLarge(int index, int minCodeSize) {
    return "el índice " + std::to_string(index) + " no cabe en " + std::to_string(minCodeSize) +
           " bits";
}

// --- Frames -----------------------------------------------------------------------------------

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

using Pixels = std::shared_ptr<const std::vector<std::uint8_t>>;

// Whether some pixel shown opaque in `before` is transparent in `after`: the canvas must then be
// cleared, which "do not dispose" cannot do.
bool turnsTransparent(const std::vector<std::uint8_t>& before,
                      const std::vector<std::uint8_t>& after) {
    for (std::size_t i = 3; i < after.size(); i += 4)
        if (before[i] >= kGifAlphaThreshold && after[i] < kGifAlphaThreshold) return true;
    return false;
}

// The smallest rectangle holding every pixel shown differently; empty when none is.
Rect changedRect(const std::uint8_t* before, const std::uint8_t* after, int width, int height) {
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(width) * 4;
        const std::uint8_t* a = before + row;
        const std::uint8_t* b = after + row;
        if (std::equal(a, a + std::size_t(width) * 4, b)) continue;
        int first = 0;
        while (first < width && shown(a + 4 * first) == shown(b + 4 * first)) ++first;
        if (first == width) continue;  // differences only in hidden channels
        int last = width - 1;
        while (shown(a + 4 * last) == shown(b + 4 * last)) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

struct FrameJob {
    std::size_t index = 0;
    Pixels previous;  // null for the first frame
    Pixels current;
    Pixels following;  // null for the last frame
    double delayMs = 0;
};

struct EncodedFrame {
    bool merged = false;  // shown exactly as the frame before: only its delay counts
    Rect rect;
    int disposal = 1;
    int transparentIndex = -1;
    bool localTable = false;
    Palette palette;  // the local table, or the global one for the first frame
    int tableBits = 1;
    std::vector<std::uint8_t> data;  // LZW bytes, before the split into sub-blocks
    double delayMs = 0;
};

struct FrameSettings {
    int width = 0;
    int height = 0;
    int maxColors = 256;
    bool dither = true;
};

// The opaque pixels of a rectangle that `keep` selects, packed as RGBA for the quantizer.
template <class Keep>
std::vector<std::uint8_t> gather(const std::uint8_t* pixels, int stride, const Rect& rect,
                                 const Keep& keep) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < rect.height; ++y) {
        const std::uint8_t* p =
            pixels + (std::size_t(rect.top + y) * std::size_t(stride) + std::size_t(rect.left)) * 4;
        for (int x = 0; x < rect.width; ++x, p += 4)
            if (opaque(p) && keep(x, y)) out.insert(out.end(), p, p + 4);
    }
    return out;
}

// Whether the global table draws these opaque pixels about as well as a table of their own:
// it holds exactly every colour that covers 1/200 of the frame's opaque pixels, and white and
// black (what any palette keeps, see keptColors), and their
// mean squared error per channel against its nearest colours is at most kGlobalError. A table
// of their own costs 768 bytes and dithers differently from the pixels around; new colours (a
// flat colour the first frame lacked) still get one.
bool servesWell(std::span<const std::uint8_t> pixels, std::uint64_t frameOpaque,
                NearestIndex palette) {
    const ColorCounts counts = countColors(pixels);
    std::uint64_t total = 0;
    for (std::uint64_t n : counts.counts()) total += n;
    double squared = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::uint32_t key = counts.keys()[i];
        const std::uint64_t n = counts.counts()[i];
        const int r = int(key >> 16), g = int(key >> 8) & 255, b = int(key) & 255;
        const bool kept = n * kExactShare >= frameOpaque || key == kWhite || key == kBlack;
        if (palette.exact(r, g, b) >= 0) continue;
        if (kept) return false;
        const Rgb& c = palette.palette()[std::size_t(palette(r, g, b))];
        squared += double(n) *
                   double((r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b));
    }
    return squared <= kGlobalError * 3 * double(total);
}

// Encodes one frame. The first frame's palette becomes the global table (`global` is null
// then); every decision depends only on the frame, its neighbours and the global table.
EncodedFrame encodeFrame(const FrameJob& job, const FrameSettings& settings,
                         const NearestIndex* global, bool animated) {
    const int width = settings.width, height = settings.height;
    const std::vector<std::uint8_t>& pixels = *job.current;
    EncodedFrame encoded;
    encoded.delayMs = job.delayMs;
    // A pixel that turns transparent in the next frame needs this one cleared after it is shown,
    // over the whole canvas, and the next frame drawn from nothing.
    const bool clearAfter = job.following && turnsTransparent(pixels, *job.following);
    const bool fromNothing = !job.previous || turnsTransparent(*job.previous, pixels);
    if (clearAfter) encoded.disposal = 2;

    Rect rect{0, 0, width, height};
    const std::uint8_t* before = fromNothing ? nullptr : job.previous->data();
    if (before) {
        const Rect changed = changedRect(before, pixels.data(), width, height);
        if (changed.empty() && !clearAfter) {
            encoded.merged = true;
            return encoded;
        }
        if (!clearAfter) rect = changed.empty() ? Rect{0, 0, 1, 1} : changed;
    }
    const auto unchanged = [&](int x, int y) {
        if (!before) return false;
        const std::size_t at =
            (std::size_t(rect.top + y) * std::size_t(width) + std::size_t(rect.left + x)) * 4;
        return shown(before + at) == shown(pixels.data() + at);
    };

    // One index stays free for the transparent slot in an animation (unchanged pixels use it)
    // or when some pixel is transparent.
    std::uint64_t opaquePixels = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        opaquePixels += pixels[i] >= kGifAlphaThreshold ? 1 : 0;
    const bool anyTransparent = opaquePixels * 4 < pixels.size();
    const bool slot = animated || anyTransparent;
    const int budget = std::max(1, settings.maxColors - (slot ? 1 : 0));

    std::optional<NearestIndex> own;
    NearestIndex* nearest = nullptr;
    if (global) {
        const std::vector<std::uint8_t> changed =
            gather(pixels.data(), width, rect, [&](int x, int y) { return !unchanged(x, y); });
        if (servesWell(changed, opaquePixels, *global)) {
            own.emplace(*global);  // a copy: its lookups remember answers
        } else {
            own.emplace(quantizeClamped(changed, budget));
            encoded.localTable = true;
        }
        nearest = &*own;
    } else {
        own.emplace(quantizeClamped(pixels, budget));
        nearest = &*own;
    }
    const int colors = int(nearest->palette().size());
    encoded.tableBits = tableBits(std::max(2, colors + (slot ? 1 : 0)));
    if (!global || encoded.localTable) encoded.palette = nearest->palette();

    const auto skipIndex = std::uint8_t(slot ? colors : 0);
    std::vector<std::uint8_t> indices(std::size_t(rect.width) * std::size_t(rect.height));
    if (settings.dither)
        mapDithered(pixels.data(), width, rect.left, rect.top, rect.width, rect.height, *nearest,
                    skipIndex, unchanged, indices.data());
    else
        mapNearest(pixels.data(), width, rect.left, rect.top, rect.width, rect.height, *nearest,
                   skipIndex, unchanged, indices.data());
    // Qt restores to background only through a frame's transparent index, so a frame that
    // clears names it even when none of its pixels uses it.
    if (slot &&
        (clearAfter || std::find(indices.begin(), indices.end(), skipIndex) != indices.end()))
        encoded.transparentIndex = colors;
    encoded.rect = rect;
    encoded.data = lzwEncode(indices, std::max(2, encoded.tableBits));
    return encoded;
}

void writeColorTable(ByteWriter& out, const Palette& palette, int bits) {
    const std::size_t entries = std::size_t(1) << bits;
    for (std::size_t i = 0; i < entries; ++i) {
        const Rgb color = i < palette.size() ? palette[i] : Rgb{};
        out.u8(color.r);
        out.u8(color.g);
        out.u8(color.b);
    }
}

void writeHeader(ByteWriter& out, int width, int height, const EncodedFrame& first, bool animated,
                 int loop) {
    out.ascii("GIF89a");
    out.u16(std::uint32_t(width));
    out.u16(std::uint32_t(height));
    out.u8(std::uint32_t(0xF0 | (first.tableBits - 1)));
    out.u8(0);
    out.u8(0);
    writeColorTable(out, first.palette, first.tableBits);
    if (animated) {
        out.u8(0x21);
        out.u8(0xFF);
        out.u8(0x0B);
        out.ascii("NETSCAPE2.0");
        out.u8(0x03);
        out.u8(0x01);
        out.u16(std::uint32_t(loop));
        out.u8(0x00);
    }
}

void writeFrame(ByteWriter& out, const EncodedFrame& frame, int delayCs) {
    out.u8(0x21);
    out.u8(0xF9);
    out.u8(0x04);
    out.u8(std::uint32_t(frame.disposal << 2 | (frame.transparentIndex >= 0 ? 1 : 0)));
    out.u16(std::uint32_t(delayCs));
    out.u8(std::uint32_t(std::max(0, frame.transparentIndex)));
    out.u8(0x00);

    out.u8(0x2C);
    out.u16(std::uint32_t(frame.rect.left));
    out.u16(std::uint32_t(frame.rect.top));
    out.u16(std::uint32_t(frame.rect.width));
    out.u16(std::uint32_t(frame.rect.height));
    out.u8(frame.localTable ? std::uint32_t(0x80 | (frame.tableBits - 1)) : 0u);
    if (frame.localTable) writeColorTable(out, frame.palette, frame.tableBits);

    out.u8(std::uint32_t(std::max(2, frame.tableBits)));
    const std::span<const std::uint8_t> data = frame.data;
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        out.u8(std::uint32_t(length));
        out.bytes(data.subspan(at, length));
    }
    out.u8(0x00);
}

int threadCount(int requested) {
    if (requested > 0) return requested;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Centiseconds over the running total, so that rounding never accumulates.
class DelayClock {
  public:
    int next(double delayMs) {
        totalMs_ += std::isfinite(delayMs) && delayMs > 0 ? delayMs : 0;
        const long long target = static_cast<long long>(std::floor(totalMs_ / 10 + 0.5));
        const int d = int(std::clamp<long long>(target - givenCs_, 1, 65535));
        givenCs_ += d;
        return d;
    }

  private:
    double totalMs_ = 0;
    long long givenCs_ = 0;
};

}  // namespace

// --- The stream ---------------------------------------------------------------------------------

struct GifStream::Impl {
    FrameSettings settings;
    int loop = 0;
    int threads = 1;
    std::size_t window = 3;
    Sink sink;

    std::mutex mutex;
    std::condition_variable changed;
    struct Slot {
        Pixels pixels;
        double delayMs = 0;
        bool started = false;
        bool encoded = false;
    };
    std::map<std::size_t, Slot> slots;          // frames held, by index
    std::map<std::size_t, EncodedFrame> ready;  // encoded, waiting for their turn
    std::size_t added = 0;
    std::size_t written = 0;  // frames handed to the writer (merged ones included)
    bool finishing = false;
    bool stopping = false;
    bool finished = false;
    std::exception_ptr failure;
    std::optional<NearestIndex> global;   // the first frame's palette, once encoded
    std::optional<EncodedFrame> pending;  // written once its delay is known
    DelayClock clock;
    std::vector<std::thread> workers;

    // The next frame whose neighbours are known, lowest first; later frames need the global
    // table of the first.
    std::optional<FrameJob> takeJob() {
        for (auto& [k, slot] : slots) {
            if (slot.started) continue;
            if (k > 0 && !global) return std::nullopt;
            const bool last = finishing && k + 1 == added;
            if (!last && k + 1 >= added) return std::nullopt;
            slot.started = true;
            FrameJob job;
            job.index = k;
            job.current = slot.pixels;
            job.delayMs = slot.delayMs;
            if (k > 0) job.previous = slots.at(k - 1).pixels;
            if (!last) job.following = slots.at(k + 1).pixels;
            return job;
        }
        return std::nullopt;
    }

    // Frees the pixels nobody needs any more: a frame's own, its neighbours' jobs done.
    void release() {
        while (!slots.empty()) {
            auto first = slots.begin();
            const std::size_t k = first->first;
            const auto done = [&](std::size_t i) {
                auto it = slots.find(i);
                return it == slots.end() ? i < added || finishing : it->second.encoded;
            };
            if (!first->second.encoded || !done(k + 1) || (k + 1 >= added && !finishing)) break;
            slots.erase(first);
        }
    }

    void emit(ByteWriter& out) {
        if (out.size() == 0) return;
        sink(out.view());
        out = ByteWriter(64);
    }

    // Writes every encoded frame whose turn has come; a merged frame lengthens the one before.
    void writeReady() {
        ByteWriter out(64);
        for (auto it = ready.find(written); it != ready.end(); it = ready.find(written)) {
            EncodedFrame frame = std::move(it->second);
            ready.erase(it);
            if (written == 0)
                writeHeader(out, settings.width, settings.height, frame, added > 1 || !finishing,
                            loop);
            ++written;
            if (frame.merged && pending) {
                pending->delayMs += frame.delayMs;
                continue;
            }
            if (pending) writeFrame(out, *pending, clock.next(pending->delayMs));
            pending = std::move(frame);
            emit(out);
        }
        emit(out);
    }

    void run(const FrameJob& job) {
        EncodedFrame encoded;
        encoded = encodeFrame(job, settings, job.index > 0 ? &*global : nullptr,
                              job.index > 0 || job.following);
        std::lock_guard lock(mutex);
        if (job.index == 0) {
            global.emplace(encoded.palette);
        }
        slots.at(job.index).encoded = true;
        ready.emplace(job.index, std::move(encoded));
        writeReady();
        release();
        changed.notify_all();
    }

    // Runs jobs until there are none to run now; with `wait`, sleeps for more until stopped.
    void work(std::unique_lock<std::mutex>& lock, bool wait) {
        for (;;) {
            if (stopping || failure) return;
            std::optional<FrameJob> job = takeJob();
            if (!job) {
                if (!wait) return;
                changed.wait(lock);
                continue;
            }
            lock.unlock();
            try {
                run(*job);
            } catch (...) {
                std::lock_guard relock(mutex);
                if (!failure) failure = std::current_exception();
                changed.notify_all();
            }
            lock.lock();
        }
    }

    void startWorkers() {
        if (threads <= 1 || !workers.empty()) return;
        for (int t = 0; t < threads; ++t) {
            try {
                workers.emplace_back([this] {
                    std::unique_lock lock(mutex);
                    work(lock, true);
                });
            } catch (const std::system_error&) {
                break;  // fewer threads: the caller's thread works too when there are none
            }
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        for (std::thread& worker : workers) worker.join();
        workers.clear();
    }

    void rethrow(std::unique_lock<std::mutex>& lock) {
        if (!failure) return;
        const std::exception_ptr error = failure;
        lock.unlock();
        stop();
        std::rethrow_exception(error);
    }
};

GifStream::GifStream(const GifOptions& options, Sink sink) : impl_(std::make_unique<Impl>()) {
    const int width = clampOption(options.width, 0, 65535);
    const int height = clampOption(options.height, 0, 65535);
    if (width < 1 || height < 1) {
        throw GifError("tamaño inválido: " + numberText(options.width) + "x" +
                       numberText(options.height));
    }
    impl_->settings = {width, height, clampOption(options.maxColors, 2, 256), options.dither};
    impl_->loop = clampOption(options.loop, 0, 65535);
    impl_->threads = threadCount(options.threads);
    impl_->window = std::size_t(windowFrames(impl_->threads));
    impl_->sink = std::move(sink);
}

GifStream::~GifStream() { impl_->stop(); }

int GifStream::width() const { return impl_->settings.width; }
int GifStream::height() const { return impl_->settings.height; }

int GifStream::windowFrames(int threads) {
    // Each job needs its frame's neighbours; two jobs a thread keep every thread busy.
    const int t = threadCount(threads);
    return t <= 1 ? 3 : 2 * t + 2;
}

std::int64_t GifStream::workingBytes(int width, int height, int threads) {
    const std::int64_t pixels = std::int64_t(width) * height;
    // Per thread: the indices, the gathered colours of the changed pixels (up to a frame's
    // worth), error rows, the histograms; and the compressed output waiting to be written.
    const std::int64_t perThread = pixels * (1 + 4) + (std::int64_t(width) + 2) * 24 + (6 << 20);
    return std::int64_t(threadCount(threads)) * perThread + pixels * 2;
}

void GifStream::add(GifFrame frame) {
    Impl& s = *impl_;
    const std::size_t expected = std::size_t(s.settings.width) * std::size_t(s.settings.height) * 4;
    std::unique_lock lock(s.mutex);
    if (s.finishing || s.stopping) throw GifError("el GIF ya está cerrado");
    s.rethrow(lock);
    if (frame.pixels.size() != expected) {
        throw GifError("el fotograma " + std::to_string(s.added) + " tiene " +
                       std::to_string(frame.pixels.size()) + " bytes y se esperaban " +
                       std::to_string(expected));
    }
    // Room in the window first, so at most `window` frames are ever held.
    if (s.threads > 1) {
        lock.unlock();
        s.startWorkers();
        lock.lock();
        s.changed.wait(lock, [&] { return s.failure || s.added - s.written < s.window; });
        s.rethrow(lock);
    }
    const std::size_t k = s.added++;
    s.slots[k] =
        Impl::Slot{std::make_shared<const std::vector<std::uint8_t>>(std::move(frame.pixels)),
                   frame.delayMs, false, false};
    s.changed.notify_all();
    if (s.threads <= 1 || s.workers.empty()) s.work(lock, false);
    s.rethrow(lock);
}

void GifStream::finish() {
    Impl& s = *impl_;
    std::unique_lock lock(s.mutex);
    if (s.finished) return;
    s.rethrow(lock);
    if (s.added == 0) throw GifError("un GIF necesita al menos un fotograma");
    s.finishing = true;
    s.changed.notify_all();
    if (s.threads <= 1 || s.workers.empty()) s.work(lock, false);
    s.changed.wait(lock, [&] { return s.failure || s.written == s.added; });
    s.rethrow(lock);
    ByteWriter out(64);
    if (s.pending) writeFrame(out, *s.pending, s.clock.next(s.pending->delayMs));
    s.pending.reset();
    out.u8(0x3B);
    s.finished = true;
    lock.unlock();
    s.sink(out.view());
    s.stop();
}

// --- Public pieces ----------------------------------------------------------------------------

std::vector<std::uint8_t> encodeGif(std::span<const GifFrame> frames, const GifOptions& options) {
    if (frames.empty()) throw GifError("un GIF necesita al menos un fotograma");
    ByteWriter out(64);
    GifStream stream(options, [&](std::span<const std::uint8_t> bytes) { out.bytes(bytes); });
    const std::size_t expected = std::size_t(stream.width()) * std::size_t(stream.height()) * 4;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].pixels.size() != expected) {
            throw GifError("el fotograma " + std::to_string(k) + " tiene " +
                           std::to_string(frames[k].pixels.size()) + " bytes y se esperaban " +
                           std::to_string(expected));
        }
    }
    for (const GifFrame& frame : frames) stream.add(frame);
    stream.finish();
    return out.take();
}

Palette quantize(std::span<const std::uint8_t> pixels, int maxColors) {
    return quantizeClamped(pixels, std::max(1, std::min(256, maxColors)));
}

NearestIndex::NearestIndex(Palette palette)
    : palette_(std::move(palette)), cells_(kCells, 0xFFFFFFFF) {
    std::size_t slots = 16;
    while (slots < 2 * palette_.size()) slots *= 2;
    exact_.assign(slots, Slot{});
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const Rgb& c = palette_[i];
        const auto key = std::int32_t(c.r << 16 | c.g << 8 | c.b);
        std::size_t slot = hashKey(std::uint32_t(key), 32) & (slots - 1);
        while (exact_[slot].key >= 0 && exact_[slot].key != key) slot = (slot + 1) & (slots - 1);
        if (exact_[slot].key == key) continue;  // a repeated colour keeps its lower index
        exact_[slot] = {key, std::int32_t(i)};
    }
}

int NearestIndex::exact(int r, int g, int b) const {
    const auto key = std::int32_t(r << 16 | g << 8 | b);
    const std::size_t mask = exact_.size() - 1;
    for (std::size_t slot = hashKey(std::uint32_t(key), 32) & mask; exact_[slot].key >= 0;
         slot = (slot + 1) & mask) {
        if (exact_[slot].key == key) return exact_[slot].index;
    }
    return -1;
}

void NearestIndex::candidatesOf(int cell) {
    // Bounds of the cell; a colour is a candidate when its nearest point of the cell is no
    // farther than the best colour's farthest point.
    const int lo[3] = {((cell >> 10) & 31) << 3, ((cell >> 5) & 31) << 3, (cell & 31) << 3};
    int bestFar = -1;
    std::vector<int> near(palette_.size());
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const int c[3] = {palette_[i].r, palette_[i].g, palette_[i].b};
        int nearest = 0, farthest = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const int low = lo[axis], high = lo[axis] + 7;
            const int inside = c[axis] < low ? low - c[axis] : c[axis] > high ? c[axis] - high : 0;
            const int outside = std::max(std::abs(c[axis] - low), std::abs(c[axis] - high));
            nearest += inside * inside;
            farthest += outside * outside;
        }
        near[i] = nearest;
        if (bestFar < 0 || farthest < bestFar) bestFar = farthest;
    }
    const std::size_t start = candidates_.size();
    for (std::size_t i = 0; i < palette_.size(); ++i)
        if (near[i] <= bestFar) candidates_.push_back(std::uint8_t(i));
    cells_[std::size_t(cell)] =
        std::uint32_t(start) << 9 | std::uint32_t(candidates_.size() - start);
}

int NearestIndex::operator()(int r, int g, int b) {
    const int cell = cellOf(r, g, b);
    if (cells_[std::size_t(cell)] == 0xFFFFFFFF) candidatesOf(cell);
    const std::uint32_t entry = cells_[std::size_t(cell)];
    const std::uint8_t* candidate = candidates_.data() + (entry >> 9);
    const std::uint32_t count = entry & 511;
    int best = 0;
    int bestDistance = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Rgb& c = palette_[candidate[i]];
        const int dr = r - c.r, dg = g - c.g, db = b - c.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = candidate[i];
            bestDistance = distance;
        }
    }
    return best;
}

NearestIndex nearestIndex(Palette palette) { return NearestIndex(std::move(palette)); }

std::vector<std::uint8_t> floydSteinberg(std::span<const std::uint8_t> pixels, int width,
                                         int height, const Palette& palette) {
    if (width < 0 || height < 0 ||
        pixels.size() != std::uint64_t(width) * std::uint64_t(height) * 4)
        throw GifError("los píxeles no cuadran con el ancho y el alto dados");
    NearestIndex nearest(palette);
    std::vector<std::uint8_t> indices(std::size_t(width) * std::size_t(height));
    mapDithered(
        pixels.data(), width, 0, 0, width, height, nearest, 0, [](int, int) { return false; },
        indices.data());
    return indices;
}

std::vector<std::uint8_t> lzwEncode(std::span<const std::uint8_t> indices, int minCodeSize) {
    if (minCodeSize < 2 || minCodeSize > 8)
        throw GifError("minCodeSize debe estar entre 2 y 8, no " + std::to_string(minCodeSize));
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    CodeWriter out(std::max<std::size_t>(64, indices.size() / 2));
    int width = minCodeSize + 1;
    int nextCode = clearCode + 2;
    out.put(std::uint32_t(clearCode), width);
    if (indices.empty()) {
        out.put(std::uint32_t(endCode), width);
        return out.finish();
    }

    LzwDictionary dictionary;
    if (indices[0] >= clearCode) throw GifError(indexTooLarge(indices[0], minCodeSize));
    std::uint32_t prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint32_t x = indices[i];
        if (int(x) >= clearCode) throw GifError(indexTooLarge(int(x), minCodeSize));
        const std::uint32_t key = prefix << 8 | x;
        std::uint32_t slot = 0;
        const int code = dictionary.find(key, slot);
        if (code >= 0) {
            prefix = std::uint32_t(code);
            continue;
        }
        out.put(prefix, width);
        if (nextCode > kMaxCode) {
            out.put(std::uint32_t(clearCode), width);
            dictionary.clear();
            width = minCodeSize + 1;
            nextCode = clearCode + 2;
        } else {
            if (nextCode >= (1 << width) && width < kMaxCodeWidth) ++width;
            dictionary.insert(slot, key, nextCode++);
        }
        prefix = x;
    }
    out.put(prefix, width);
    out.put(std::uint32_t(endCode), width);
    return out.finish();
}

}  // namespace murafel
