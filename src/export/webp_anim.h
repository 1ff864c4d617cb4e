#pragma once

// Animated WebP through libwebp's WebPAnimEncoder: full colour with soft alpha, lossy at a
// quality or lossless, looping forever. Frames go in one at a time as they are drawn; libwebp
// keeps only their compressed form and the canvas it compares the next frame with.
//
// Artwork of flat colours, text and glows is what Murafel draws, and there lossy WebP loses to
// a GIF: its 4:2:0 chroma blurs every saturated edge (about 37 dB where our GIF keeps 43).
// When one palette of 256 colours holds the animation at kPaletteMinPsnr or better, the frames
// are mapped to it and written losslessly: colours close to a palette colour take it as they
// are, others get an ordered dither of ±2 levels (by position only, so a pixel that does not
// change keeps its colour from frame to frame and a frame costs only what changed; error
// diffusion would ripple through every later pixel). Anything else (photos, soft alpha) is
// lossy at the chosen quality.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace murafel {

class WebPAnimError : public std::runtime_error {
  public:
    explicit WebPAnimError(const std::string& message) : std::runtime_error(message) {}
};

// RGB PSNR (dB) a palette must reach on the sampled frames to be used.
inline constexpr double kPaletteMinPsnr = 42;

struct PaletteColour {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct WebPAnimOptions {
    int width = 0;
    int height = 0;
    double quality = 0.8;  // 0 to 1; lossy only
    bool lossless = false;
    // Frames mapped to these colours and written losslessly, instead of lossy.
    std::vector<PaletteColour> palette;
};

// The palette of at most 256 colours that holds these frames (RGBA, not premultiplied, rows
// `width` wide) at kPaletteMinPsnr or better once mapped, or an empty one: when the frames are
// too rich, or some pixel is neither opaque nor fully transparent.
std::vector<PaletteColour> animationPalette(const std::vector<std::vector<std::uint8_t>>& samples,
                                            int width);

class WebPAnimStream {
  public:
    // Fails with "No se pudo preparar el WebP animado de {w}×{h}".
    explicit WebPAnimStream(const WebPAnimOptions& options);
    ~WebPAnimStream();
    WebPAnimStream(const WebPAnimStream&) = delete;
    WebPAnimStream& operator=(const WebPAnimStream&) = delete;

    // RGBA bytes, not premultiplied, shown from `startMs` (whole milliseconds since the start).
    void add(std::span<const std::uint8_t> rgba, int startMs);
    // The file; `endMs` is when the last frame stops showing.
    std::vector<std::uint8_t> finish(int endMs);
    int framesAdded() const { return frames_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    WebPAnimOptions options_;
    int frames_ = 0;
};

}  // namespace murafel
