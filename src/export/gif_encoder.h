#pragma once

// GIF encoder: turns the RGBA frames of an animation into the bytes of a looping GIF89a file.
//
// Colours: the first frame's palette is the global table; a later frame uses it when it holds
// the frame's kept colours exactly and draws the rest of what changed about as well as a table
// of its own would, else a palette of its own. A palette keeps exactly every colour that covers
// at least 0.5 % of the frame's opaque pixels, and pure white and black when present; the other
// colours come from Wu's variance-minimising cut refined by k-means. Pixels of a palette colour
// map to it without error diffusion, so flat areas carry no dither noise; for the rest,
// Floyd–Steinberg leaves errors too small to see as bands unspread and damps small ones.
//
// Frames: after the first, only the rectangle that changed is written, with unchanged pixels as
// the transparent index and "do not dispose"; a frame identical to the one before adds its delay
// to it. A pixel that turns transparent makes the frame before it restore to background.
// All-or-nothing transparency at alpha 128; delays in centiseconds without drift; variable-width
// LZW up to 12-bit codes.
//
// Frames stream through: GifStream takes one frame at a time, encodes on worker threads and
// hands the file out in order, holding only a bounded window of frames. Every decision depends
// on the frames alone, so the bytes do not depend on the number of threads.

#include <cstdint>
#include <functional>
#include <memory>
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

// The GIF file of all the frames at once, or GifError with the reason.
std::vector<std::uint8_t> encodeGif(std::span<const GifFrame> frames, const GifOptions& options);

// Encodes frames as they come and hands the file to `sink` in order, piece by piece. At most
// windowFrames(threads) frames are held at any time; add() waits while the window is full.
// The sink runs on the stream's own threads, one call at a time: what it touches is the caller's
// again once finish() returns. Failures (GifError) come out of add() or finish(); after one the
// stream takes nothing more.
// Destroying a stream that was not finished abandons it: the workers stop, nothing more is
// written.
class GifStream {
  public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    // Fails with "tamaño inválido: {width}x{height}" before anything is written.
    GifStream(const GifOptions& options, Sink sink);
    ~GifStream();
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    // Takes the frame over; fails when its pixels are not width × height × 4 bytes.
    void add(GifFrame frame);
    // Writes the frames still pending and the trailer; fails without frames.
    void finish();

    int width() const;
    int height() const;
    // Frames a stream with that many threads holds at most (0: one per hardware thread).
    static int windowFrames(int threads);
    // Bytes it holds at most besides the frames: per-thread work buffers and pending output.
    static std::int64_t workingBytes(int width, int height, int threads);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Palette of at most max(1, min(256, maxColors)) colours for the opaque pixels of an RGBA
// buffer: their exact colours in order of first appearance when few enough; else the colours of
// at least 0.5 % of the pixels (most frequent first), white and black when present, and Wu's
// cut of the rest. Never empty.
Palette quantize(std::span<const std::uint8_t> pixels, int maxColors);

// Maps colours (channels 0..255) to the index of the nearest colour of a non-empty palette by
// squared distance, the lowest index on ties; a palette colour maps to its own (lowest) index.
class NearestIndex {
  public:
    explicit NearestIndex(Palette palette);

    // The index of an exact palette colour, or -1.
    int exact(int r, int g, int b) const;
    int operator()(int r, int g, int b);
    const Palette& palette() const { return palette_; }

  private:
    struct Slot {
        std::int32_t key = -1;  // colour key r << 16 | g << 8 | b; -1 = empty
        std::int32_t index = 0;
    };
    void candidatesOf(int cell);

    Palette palette_;
    std::vector<Slot> exact_;  // open addressing, a power of two at least twice the palette
    // Per 5-bit cell: where its candidates start in candidates_ and how many (made on first
    // need); only a candidate can be the nearest colour of any point of the cell.
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint8_t> candidates_;
};
NearestIndex nearestIndex(Palette palette);

// Floyd–Steinberg mapping of an RGBA buffer to indices of a palette of at most 256 colours.
// Transparent pixels get index 0; they, and pixels of a palette colour, take no error and spread
// none.
std::vector<std::uint8_t> floydSteinberg(std::span<const std::uint8_t> pixels, int width,
                                         int height, const Palette& palette);

// Variable-width LZW as GIF89a image data uses it (before the split into sub-blocks).
std::vector<std::uint8_t> lzwEncode(std::span<const std::uint8_t> indices, int minCodeSize);

}  // namespace murafel
