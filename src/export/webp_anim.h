#pragma once

// Animated WebP through libwebp's WebPAnimEncoder: full colour with soft alpha, lossy at a
// quality or lossless, looping forever. Frames go in one at a time as they are drawn; libwebp
// keeps only their compressed form and the canvas it compares the next frame with.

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

struct WebPAnimOptions {
    int width = 0;
    int height = 0;
    double quality = 0.8;  // 0 to 1; lossy only
    bool lossless = false;
};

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
