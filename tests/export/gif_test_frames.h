#pragma once

// RGBA frames for the GIF tests: solid pixels, gradients and noise made in plain C++.

#include <cstdint>
#include <functional>
#include <vector>

#include "export/gif_encoder.h"

namespace murafel::test {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline GifFrame makeFrame(int width, int height, const std::function<Rgba(int x, int y)>& at,
                          double delayMs = 100) {
    GifFrame frame;
    frame.delayMs = delayMs;
    frame.pixels.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = at(x, y);
            frame.pixels.insert(frame.pixels.end(), {c.r, c.g, c.b, c.a});
        }
    return frame;
}

inline GifFrame pixelsFrame(const std::vector<Rgba>& pixels, double delayMs = 100) {
    return makeFrame(
        int(pixels.size()), 1, [&](int x, int) { return pixels[x]; }, delayMs);
}

// A diagonal two-axis gradient, far more than 256 colours, moved by `shift` per frame.
inline GifFrame gradientFrame(int width, int height, int shift) {
    return makeFrame(width, height, [=](int x, int y) {
        return Rgba{std::uint8_t((x * 255 / (width - 1) + shift) % 256),
                    std::uint8_t(y * 255 / (height - 1)),
                    std::uint8_t(((x + y) * 4 + 3 * shift) % 256), 255};
    });
}

// Deterministic noise over `colors` grey-ish colours.
inline GifFrame noiseFrame(int width, int height, int colors, std::uint32_t seed) {
    return makeFrame(width, height, [&](int, int) {
        seed = seed * 1664525u + 1013904223u;
        const int c = int((seed >> 16) % std::uint32_t(colors));
        return Rgba{std::uint8_t(c), std::uint8_t(c * 7), std::uint8_t(c * 13), 255};
    });
}

}  // namespace murafel::test
