#pragma once

// GIF encoder: turns the RGBA frames of an animation into the bytes of a looping GIF89a file.
// One palette shared by all frames when they use few enough colours, else one per frame by
// median cut with Floyd–Steinberg error diffusion; all-or-nothing transparency (alpha below 128);
// delays in centiseconds without drift; variable-width LZW up to 12-bit codes.
//
// The encoder keeps no state between calls. Once the palette decision is made the frames are
// independent, so they are quantised, mapped and compressed on several threads and written in
// order: the bytes do not depend on the number of threads.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace murafel {

// Every failure of the encoder; the message is meant for the user.
class GifError : public std::range_error {
public:
    explicit GifError(const std::string& message) : std::range_error(message) {}
};

struct GifFrame {
    std::vector<std::uint8_t> pixels;  // RGBA, not premultiplied, rows top to bottom
    double delayMs = 0;                // not finite or negative counts as 0
};

// Numbers as given by the caller: each clamp drops the fraction first, and a value that is not
// finite takes the clamp's lower bound.
struct GifOptions {
    double width = 0;        // 0..65535, at least 1
    double height = 0;       // 0..65535, at least 1
    double maxColors = 256;  // 2..256
    bool dither = true;
    double loop = 0;  // repeat count written in the file, 0..65535; 0 = forever
    int threads = 0;  // 0 (or less): one per hardware thread; 1: all on the calling thread
};

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};
using Palette = std::vector<Rgb>;

// Alpha below this is transparent; anything else is written fully opaque.
inline constexpr std::uint8_t kGifAlphaThreshold = 128;

// The GIF file, or GifError with the reason.
std::vector<std::uint8_t> encodeGif(std::span<const GifFrame> frames, const GifOptions& options);

// Palette of at most max(1, min(256, maxColors)) colours for the opaque pixels of an RGBA
// buffer: their exact colours when few enough, else median cut over 5-bit cells. Never empty.
Palette quantize(std::span<const std::uint8_t> pixels, int maxColors);

// Maps colours (channels 0..255) to indices of a non-empty palette: exact colours to their
// (lowest) index, any other colour to the nearest one found for the first colour of its 5-bit
// cell that needed a search. The per-cell memory belongs to this object and lives as long as it.
class NearestIndex {
public:
    explicit NearestIndex(Palette palette);

    int operator()(int r, int g, int b) {
        const int cell = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        const std::int32_t known = cells_[std::size_t(cell)];
        return known >= 0 ? known : resolve(r, g, b, cell);
    }
    const Palette& palette() const { return palette_; }

private:
    static constexpr std::int32_t kNotSearched = -1;
    static constexpr std::int32_t kHoldsExact = -2;  // a palette colour lies in the cell

    struct Slot {
        std::int32_t key = -1;  // colour key r << 16 | g << 8 | b; -1 = empty
        std::int32_t index = 0;
    };

    int resolve(int r, int g, int b, int cell);
    int search(int r, int g, int b) const;

    Palette palette_;
    std::vector<Slot> exact_;  // open addressing, a power of two at least twice the palette
    // Per 5-bit cell (32,768): the remembered answer, kNotSearched or kHoldsExact. Cells that
    // hold a palette colour check the exact table first and remember in exactCellMemory_.
    std::vector<std::int32_t> cells_;
    std::vector<std::int32_t> exactCellMemory_;  // made on first need
};
NearestIndex nearestIndex(Palette palette);

// Floyd–Steinberg mapping of an RGBA buffer to indices of a palette of at most 256 colours;
// transparent pixels get index 0 and spread no error.
std::vector<std::uint8_t> floydSteinberg(std::span<const std::uint8_t> pixels, int width,
                                         int height, const Palette& palette);

// Variable-width LZW as GIF89a image data uses it (before the split into sub-blocks).
std::vector<std::uint8_t> lzwEncode(std::span<const std::uint8_t> indices, int minCodeSize);

}  // namespace murafel
