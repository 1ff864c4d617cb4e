#include "export/gif_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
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

inline int cellOf(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }
inline std::uint32_t keyOf(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}
inline bool opaque(const std::uint8_t* p) { return p[3] >= kGifAlphaThreshold; }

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

// Distinct colour keys in order of first appearance, for at most a few hundred colours.
class ColorSet {
public:
    // Adds the key; false when it was already there.
    bool insert(std::uint32_t key) {
        std::uint32_t slot = hashKey(key, kBits);
        while (slots_[slot] >= 0) {
            if (std::uint32_t(slots_[slot]) == key) return false;
            slot = (slot + 1) & (kSlots - 1);
        }
        slots_[slot] = std::int32_t(key);
        keys_.push_back(key);
        return true;
    }
    std::size_t size() const { return keys_.size(); }
    std::vector<std::uint32_t>& keys() { return keys_; }

    static constexpr std::size_t kCapacity = 257;  // up to 256 colours and the one too many

private:
    static constexpr int kBits = 10;
    static constexpr std::uint32_t kSlots = 1u << kBits;
    std::array<std::int32_t, kSlots> slots_ = [] {
        std::array<std::int32_t, kSlots> empty{};
        empty.fill(-1);
        return empty;
    }();
    std::vector<std::uint32_t> keys_;
};

// The distinct colours of the opaque pixels in order of first appearance; nullopt as soon as
// there are more than `limit` (at most 256).
std::optional<std::vector<std::uint32_t>> exactColors(std::span<const std::uint8_t> pixels,
                                                      std::size_t limit) {
    ColorSet set;
    std::uint32_t last = 0xFFFFFFFF;  // no colour key has the top byte set
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint8_t* p = pixels.data() + i;
        if (!opaque(p)) continue;
        const std::uint32_t key = keyOf(p);
        if (key == last) continue;
        last = key;
        if (set.insert(key) && set.size() > limit) return std::nullopt;
    }
    return std::move(set.keys());
}

Palette paletteOfKeys(const std::vector<std::uint32_t>& keys) {
    if (keys.empty()) return {Rgb{0, 0, 0}};
    Palette palette;
    palette.reserve(keys.size());
    for (std::uint32_t key : keys)
        palette.push_back({std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key)});
    return palette;
}

bool anyTransparent(std::span<const std::uint8_t> pixels) {
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        if (pixels[i] < kGifAlphaThreshold) return true;
    return false;
}

// --- Median cut -------------------------------------------------------------------------------

struct CellSums {
    std::uint64_t count = 0;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
};

inline int cellChannel(int cell, int axis) { return (cell >> (10 - 5 * axis)) & 31; }

struct Box {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint64_t count = 0;
    std::array<int, 3> range{};  // max − min of the cells' 5-bit red, green, blue
};

Box makeBox(const std::vector<std::uint16_t>& cells, const std::vector<CellSums>& histogram,
            std::size_t start, std::size_t end) {
    Box box{start, end, 0, {}};
    std::array<int, 3> low{31, 31, 31};
    std::array<int, 3> high{0, 0, 0};
    for (std::size_t i = start; i < end; ++i) {
        box.count += histogram[cells[i]].count;
        for (int axis = 0; axis < 3; ++axis) {
            const int value = cellChannel(cells[i], axis);
            low[axis] = std::min(low[axis], value);
            high[axis] = std::max(high[axis], value);
        }
    }
    for (int axis = 0; axis < 3; ++axis) box.range[axis] = high[axis] - low[axis];
    return box;
}

// Stable sort of cells[start, end) by their 5-bit value on one axis: a counting sort.
void sortCells(std::vector<std::uint16_t>& cells, std::size_t start, std::size_t end, int axis,
               std::vector<std::uint16_t>& scratch) {
    std::array<std::size_t, 33> offsets{};
    for (std::size_t i = start; i < end; ++i) ++offsets[cellChannel(cells[i], axis) + 1];
    for (int v = 0; v < 32; ++v) offsets[v + 1] += offsets[v];
    scratch.resize(end - start);
    for (std::size_t i = start; i < end; ++i)
        scratch[offsets[cellChannel(cells[i], axis)]++] = cells[i];
    std::copy(scratch.begin(), scratch.end(), cells.begin() + std::ptrdiff_t(start));
}

Palette medianCut(std::span<const std::uint8_t> pixels, int n) {
    std::vector<CellSums> histogram(kCells);
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint8_t* p = pixels.data() + i;
        if (!opaque(p)) continue;
        CellSums& cell = histogram[cellOf(p[0], p[1], p[2])];
        ++cell.count;
        cell.r += p[0];
        cell.g += p[1];
        cell.b += p[2];
    }
    std::vector<std::uint16_t> cells;
    for (int cell = 0; cell < kCells; ++cell)
        if (histogram[cell].count) cells.push_back(std::uint16_t(cell));

    std::vector<Box> boxes{makeBox(cells, histogram, 0, cells.size())};
    std::vector<std::uint16_t> scratch;
    while (boxes.size() < std::size_t(n)) {
        Box* chosen = nullptr;
        for (Box& box : boxes)
            if (box.end - box.start >= 2 && (!chosen || box.count > chosen->count)) chosen = &box;
        if (!chosen) break;

        const auto& range = chosen->range;
        const int axis = range[0] >= range[1] && range[0] >= range[2] ? 0
                         : range[1] >= range[2]                       ? 1
                                                                      : 2;
        sortCells(cells, chosen->start, chosen->end, axis, scratch);

        // Split just after the first cell where the running count reaches half the box.
        std::size_t split = chosen->start + 1;
        std::uint64_t running = 0;
        for (std::size_t i = chosen->start; i + 1 < chosen->end; ++i) {
            running += histogram[cells[i]].count;
            if (2 * running >= chosen->count) {
                split = i + 1;
                break;
            }
        }
        const std::size_t start = chosen->start;
        const std::size_t end = chosen->end;
        *chosen = makeBox(cells, histogram, start, split);
        boxes.push_back(makeBox(cells, histogram, split, end));
    }

    Palette palette;
    palette.reserve(boxes.size());
    for (const Box& box : boxes) {
        CellSums sums;
        for (std::size_t i = box.start; i < box.end; ++i) {
            const CellSums& cell = histogram[cells[i]];
            sums.r += cell.r;
            sums.g += cell.g;
            sums.b += cell.b;
        }
        // Mean rounded to the nearest whole number, halves upward, in exact integers.
        const auto mean = [&](std::uint64_t sum) {
            return std::uint8_t((2 * sum + box.count) / (2 * box.count));
        };
        palette.push_back({mean(sums.r), mean(sums.g), mean(sums.b)});
    }
    return palette;
}

Palette quantizeClamped(std::span<const std::uint8_t> pixels, int n) {
    if (auto exact = exactColors(pixels, std::size_t(n))) return paletteOfKeys(*exact);
    return medianCut(pixels, n);
}

// --- Mapping to indices -----------------------------------------------------------------------

// Error diffusion over two rows of accumulated error with a spare pixel at each end; the error
// for the right neighbour is carried in registers and added where the row's own would be.
// Transparent pixels get `transparentIndex` and spread nothing. Returns whether any pixel was
// transparent.
bool mapDithered(std::span<const std::uint8_t> pixels, int width, int height, NearestIndex& nearest,
                 std::uint8_t transparentIndex, std::uint8_t* out) {
    const Palette& palette = nearest.palette();
    std::vector<float> colours;
    colours.reserve(palette.size() * 3);
    for (const Rgb& c : palette)
        colours.insert(colours.end(), {float(c.r), float(c.g), float(c.b)});
    const auto level = [](float v) { return std::min(std::max(v, 0.0f), 255.0f); };

    const std::size_t rowFloats = (std::size_t(width) + 2) * 3;
    std::vector<float> current(rowFloats, 0.0f);
    std::vector<float> next(rowFloats, 0.0f);
    bool transparent = false;
    const std::uint8_t* p = pixels.data();
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), 0.0f);
        const float* here = current.data() + 3;
        float* below = next.data() + 3;
        float carryR = 0, carryG = 0, carryB = 0;
        for (int x = 0; x < width; ++x, p += 4, here += 3, below += 3) {
            if (p[3] < kGifAlphaThreshold) {
                *out++ = transparentIndex;
                transparent = true;
                carryR = carryG = carryB = 0;
                continue;
            }
            const float r = level(p[0] + (here[0] + carryR));
            const float g = level(p[1] + (here[1] + carryG));
            const float b = level(p[2] + (here[2] + carryB));
            const int index = nearest(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f));
            *out++ = std::uint8_t(index);
            const float* chosen = colours.data() + 3 * std::size_t(index);
            const float er = r - chosen[0];
            const float eg = g - chosen[1];
            const float eb = b - chosen[2];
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
    return transparent;
}

bool mapNearest(std::span<const std::uint8_t> pixels, NearestIndex& nearest,
                std::uint8_t transparentIndex, std::uint8_t* out) {
    bool transparent = false;
    std::uint32_t lastKey = 0xFFFFFFFF;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint8_t* p = pixels.data() + i;
        if (!opaque(p)) {
            *out++ = transparentIndex;
            transparent = true;
            continue;
        }
        const std::uint32_t key = keyOf(p);
        if (key != lastKey) {
            lastKey = key;
            lastIndex = std::uint8_t(nearest(p[0], p[1], p[2]));
        }
        *out++ = lastIndex;
    }
    return transparent;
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

struct EncodedFrame {
    Palette palette;  // local table; empty with a shared palette
    int tableBits = 1;
    int transparentIndex = -1;
    std::vector<std::uint8_t> data;  // LZW bytes, before the split into sub-blocks
};

EncodedFrame encodeFrame(const GifFrame& frame, int width, int height, const Palette* shared,
                         int budget, bool dither, bool fileTransparent) {
    EncodedFrame encoded;
    Palette palette = shared ? *shared : quantizeClamped(frame.pixels, budget);
    const int colors = int(palette.size());
    const int colorCount = colors + (fileTransparent ? 1 : 0);
    encoded.tableBits = tableBits(std::max(2, colorCount));

    NearestIndex nearest(std::move(palette));
    // Only written when the file uses transparency, and then colors ≤ 255.
    const auto transparentSlot = std::uint8_t(colors);
    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    const auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(pixelCount);
    const bool transparent =
        !shared && dither
            ? mapDithered(frame.pixels, width, height, nearest, transparentSlot, indices.get())
            : mapNearest(frame.pixels, nearest, transparentSlot, indices.get());
    if (transparent) encoded.transparentIndex = colors;
    encoded.data = lzwEncode({indices.get(), pixelCount}, std::max(2, encoded.tableBits));
    if (!shared) encoded.palette = nearest.palette();
    return encoded;
}

// Calls fn(0) … fn(count − 1) on up to `threads` threads, the calling one included. Failures
// are rethrown after all threads are done, the one of the lowest item first.
template <class Fn>
void forEachItem(std::size_t count, int threads, Fn&& fn) {
    const std::size_t workers = std::min<std::size_t>(count, std::size_t(std::max(1, threads)));
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t item; (item = next.fetch_add(1)) < count;) {
            try {
                fn(item);
            } catch (...) {
                errors[item] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones running share the work
        }
    }
    work();
    for (std::thread& thread : pool) thread.join();
    for (const auto& error : errors)
        if (error) std::rethrow_exception(error);
}

int threadCount(int requested) {
    if (requested > 0) return requested;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Centiseconds over the running total, so that rounding never accumulates.
std::vector<int> delaysCs(std::span<const GifFrame> frames) {
    std::vector<int> delays;
    delays.reserve(frames.size());
    double totalMs = 0;
    long long givenCs = 0;
    for (const GifFrame& frame : frames) {
        const double delay = std::isfinite(frame.delayMs) && frame.delayMs > 0 ? frame.delayMs : 0;
        totalMs += delay;
        const long long target = static_cast<long long>(std::floor(totalMs / 10 + 0.5));
        const int d = int(std::clamp<long long>(target - givenCs, 1, 65535));
        givenCs += d;
        delays.push_back(d);
    }
    return delays;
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

void writeFrame(ByteWriter& out, const EncodedFrame& frame, int width, int height, int delay,
                bool shared, bool fileTransparent) {
    const int disposal = fileTransparent ? 2 : 1;
    out.u8(0x21);
    out.u8(0xF9);
    out.u8(0x04);
    out.u8(std::uint32_t(disposal << 2 | (frame.transparentIndex >= 0 ? 1 : 0)));
    out.u16(std::uint32_t(delay));
    out.u8(std::uint32_t(std::max(0, frame.transparentIndex)));
    out.u8(0x00);

    out.u8(0x2C);
    out.u16(0);
    out.u16(0);
    out.u16(std::uint32_t(width));
    out.u16(std::uint32_t(height));
    out.u8(shared ? 0u : std::uint32_t(0x80 | (frame.tableBits - 1)));
    if (!shared) writeColorTable(out, frame.palette, frame.tableBits);

    out.u8(std::uint32_t(std::max(2, frame.tableBits)));
    const std::span<const std::uint8_t> data = frame.data;
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        out.u8(std::uint32_t(length));
        out.bytes(data.subspan(at, length));
    }
    out.u8(0x00);
}

}  // namespace

// --- Public pieces ----------------------------------------------------------------------------

Palette quantize(std::span<const std::uint8_t> pixels, int maxColors) {
    return quantizeClamped(pixels, std::max(1, std::min(256, maxColors)));
}

NearestIndex::NearestIndex(Palette palette)
    : palette_(std::move(palette)), cells_(kCells, kNotSearched) {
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
        cells_[std::size_t(cellOf(c.r, c.g, c.b))] = kHoldsExact;
    }
}

int NearestIndex::resolve(int r, int g, int b, int cell) {
    if (cells_[std::size_t(cell)] == kNotSearched)
        return cells_[std::size_t(cell)] = search(r, g, b);
    const auto key = std::int32_t(r << 16 | g << 8 | b);
    const std::size_t mask = exact_.size() - 1;
    for (std::size_t slot = hashKey(std::uint32_t(key), 32) & mask; exact_[slot].key >= 0;
         slot = (slot + 1) & mask) {
        if (exact_[slot].key == key) return exact_[slot].index;
    }
    if (exactCellMemory_.empty()) exactCellMemory_.assign(kCells, kNotSearched);
    std::int32_t& remembered = exactCellMemory_[std::size_t(cell)];
    if (remembered < 0) remembered = search(r, g, b);
    return remembered;
}

int NearestIndex::search(int r, int g, int b) const {
    int best = 0;
    int bestDistance = -1;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const int dr = r - palette_[i].r;
        const int dg = g - palette_[i].g;
        const int db = b - palette_[i].b;
        const int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
            if (distance == 0) break;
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
    mapDithered(pixels, width, height, nearest, 0, indices.data());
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

std::vector<std::uint8_t> encodeGif(std::span<const GifFrame> frames, const GifOptions& options) {
    if (frames.empty()) throw GifError("un GIF necesita al menos un fotograma");
    const int width = clampOption(options.width, 0, 65535);
    const int height = clampOption(options.height, 0, 65535);
    if (width < 1 || height < 1) {
        throw GifError("tamaño inválido: " + numberText(options.width) + "x" +
                       numberText(options.height));
    }
    const std::size_t expected = std::size_t(width) * std::size_t(height) * 4;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].pixels.size() != expected) {
            throw GifError("el fotograma " + std::to_string(k) + " tiene " +
                           std::to_string(frames[k].pixels.size()) + " bytes y se esperaban " +
                           std::to_string(expected));
        }
    }
    const int maxColors = clampOption(options.maxColors, 2, 256);
    const int loop = clampOption(options.loop, 0, 65535);
    const int threads = threadCount(options.threads);

    // Transparency and each frame's own colours (up to the larger budget), frame by frame in
    // parallel; merging them in frame order gives the colours in order of first appearance.
    const std::size_t count = frames.size();
    std::atomic<bool> transparentSeen{false};
    std::atomic<bool> tooManyColors{false};
    std::vector<std::vector<std::uint32_t>> frameColors(count);
    forEachItem(count, threads, [&](std::size_t k) {
        if (!transparentSeen.load(std::memory_order_relaxed) && anyTransparent(frames[k].pixels))
            transparentSeen = true;
        if (tooManyColors.load(std::memory_order_relaxed)) return;
        if (auto colors = exactColors(frames[k].pixels, std::size_t(maxColors)))
            frameColors[k] = std::move(*colors);
        else
            tooManyColors = true;
    });
    const bool fileTransparent = transparentSeen;
    const int budget = std::max(1, maxColors - (fileTransparent ? 1 : 0));

    std::optional<Palette> shared;
    if (!tooManyColors) {
        ColorSet all;
        bool fits = true;
        for (std::size_t k = 0; k < count && fits; ++k)
            for (std::uint32_t key : frameColors[k])
                if (all.insert(key) && all.size() > std::size_t(budget)) {
                    fits = false;
                    break;
                }
        if (fits) shared = paletteOfKeys(all.keys());
    }
    frameColors = {};

    const std::vector<int> delays = delaysCs(frames);
    const Palette* sharedPalette = shared ? &*shared : nullptr;
    const int sharedBits =
        tableBits(std::max(2, int(shared ? shared->size() : 0) + (fileTransparent ? 1 : 0)));

    ByteWriter out(std::size_t(width) * std::size_t(height));
    out.ascii("GIF89a");
    out.u16(std::uint32_t(width));
    out.u16(std::uint32_t(height));
    out.u8(shared ? std::uint32_t(0xF0 | (sharedBits - 1)) : 0x70u);
    out.u8(0);
    out.u8(0);
    if (shared) writeColorTable(out, *shared, sharedBits);
    if (count > 1) {
        out.u8(0x21);
        out.u8(0xFF);
        out.u8(0x0B);
        out.ascii("NETSCAPE2.0");
        out.u8(0x03);
        out.u8(0x01);
        out.u16(std::uint32_t(loop));
        out.u8(0x00);
    }

    // Frames are encoded in any order; whoever finishes the next frame due writes every frame
    // that is ready, so only frames waiting for an earlier one are held compressed.
    std::vector<std::optional<EncodedFrame>> ready(count);
    std::size_t written = 0;
    std::mutex writing;
    forEachItem(count, threads, [&](std::size_t k) {
        EncodedFrame encoded = encodeFrame(frames[k], width, height, sharedPalette, budget,
                                           options.dither, fileTransparent);
        const std::lock_guard lock(writing);
        ready[k] = std::move(encoded);
        for (; written < count && ready[written]; ++written) {
            writeFrame(out, *ready[written], width, height, delays[written], shared.has_value(),
                       fileTransparent);
            ready[written].reset();
        }
    });
    out.u8(0x3B);
    return out.take();
}

}  // namespace murafel
