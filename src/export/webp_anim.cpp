#include "export/webp_anim.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "export/gif_encoder.h"

namespace murafel {

namespace {

// An 8 × 8 Bayer matrix: thresholds 0..63 spread evenly over every 2 × 2, 4 × 4 and 8 × 8 block.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};
// A pixel whose nearest colour is this close (levels, in every channel) takes it as it is;
// one farther off, in a gradient the palette covers in steps, is nudged by up to ±2 levels by
// its place in the matrix before it is mapped, so that steps do not show as bands.
constexpr int kUndithered = 2;
constexpr double kDitherLevels = 4;

int clampLevel(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v + 0.5); }

// Maps RGBA pixels (rows `width` wide) to the palette; transparent pixels to one transparent
// colour. The dither depends only on where a pixel is, never on its neighbours, so a pixel that
// does not change between frames maps to the same colour in both: a frame costs what changed.
void mapToPalette(const std::uint8_t* rgba, std::size_t size, int width, const Palette& palette,
                  NearestIndex& nearest, std::uint8_t* out) {
    for (std::size_t i = 0; i < size; i += 4) {
        if (rgba[i + 3] == 0) {
            out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
            continue;
        }
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        int index = nearest(r, g, b);
        const Rgb& c = palette[static_cast<std::size_t>(index)];
        if (std::max({std::abs(c.r - r), std::abs(c.g - g), std::abs(c.b - b)}) > kUndithered) {
            const std::size_t pixel = i / 4;
            const int x = static_cast<int>(pixel % static_cast<std::size_t>(width));
            const int y = static_cast<int>(pixel / static_cast<std::size_t>(width));
            const double nudge = (kBayer[y & 7][x & 7] - 31.5) / 64 * kDitherLevels;
            index = nearest(clampLevel(r + nudge), clampLevel(g + nudge), clampLevel(b + nudge));
        }
        const Rgb& chosen = palette[static_cast<std::size_t>(index)];
        out[i] = chosen.r;
        out[i + 1] = chosen.g;
        out[i + 2] = chosen.b;
        out[i + 3] = rgba[i + 3];
    }
}

}  // namespace

std::vector<PaletteColour> animationPalette(const std::vector<std::vector<std::uint8_t>>& samples,
                                            int width) {
    std::vector<std::uint8_t> all;
    for (const auto& frame : samples) {
        for (std::size_t i = 3; i < frame.size(); i += 4)
            if (frame[i] != 0 && frame[i] != 255) return {};
        all.insert(all.end(), frame.begin(), frame.end());
    }
    if (all.empty() || width <= 0) return {};
    const Palette palette = quantize(all, 256);
    NearestIndex nearest(palette);
    // What the frames will look like, against what was drawn.
    std::vector<std::uint8_t> mapped(all.size());
    mapToPalette(all.data(), all.size(), width, palette, nearest, mapped.data());
    double squared = 0;
    std::size_t channels = 0;
    for (std::size_t i = 0; i < all.size(); i += 4) {
        if (all[i + 3] == 0) continue;
        for (int c = 0; c < 3; ++c) {
            const double d = double(all[i + c]) - mapped[i + c];
            squared += d * d;
        }
        channels += 3;
    }
    const double psnr =
        squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(channels) / squared);
    if (psnr < kPaletteMinPsnr) return {};
    std::vector<PaletteColour> colours;
    for (const Rgb& c : palette) colours.push_back({c.r, c.g, c.b});
    return colours;
}

struct WebPAnimStream::Impl {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config;
    std::optional<NearestIndex> nearest;  // with a palette
    Palette palette;
    std::vector<std::uint8_t> mapped;
    ~Impl() {
        if (encoder) WebPAnimEncoderDelete(encoder);
    }
};

WebPAnimStream::WebPAnimStream(const WebPAnimOptions& options)
    : impl_(std::make_unique<Impl>()), options_(options) {
    const std::string refused = "No se pudo preparar el WebP animado de " +
                                std::to_string(options.width) + "×" +
                                std::to_string(options.height);
    if (options.width <= 0 || options.height <= 0 || options.width > WEBP_MAX_DIMENSION ||
        options.height > WEBP_MAX_DIMENSION)
        throw WebPAnimError(refused);
    WebPAnimEncoderOptions anim;
    if (!WebPAnimEncoderOptionsInit(&anim)) throw WebPAnimError(refused);
    anim.anim_params.loop_count = 0;  // forever
    anim.anim_params.bgcolor = 0;     // transparent
    anim.allow_mixed = 0;
    // Only the first frame is whole: a loop plays from its start, and a key frame every few
    // frames made the example's file a quarter larger.
    anim.kmax = 0;
    anim.kmin = 0;
    impl_->encoder = WebPAnimEncoderNew(options.width, options.height, &anim);
    if (!impl_->encoder) throw WebPAnimError(refused);

    WebPConfig& config = impl_->config;
    if (!WebPConfigInit(&config)) throw WebPAnimError(refused);
    if (!options.palette.empty()) {
        for (const PaletteColour& c : options.palette) impl_->palette.push_back({c.r, c.g, c.b});
        impl_->nearest.emplace(impl_->palette);
    }
    if (options.lossless || impl_->nearest) {
        // Level 3 of 9: most of the size of the slow levels at a fraction of their time.
        WebPConfigLosslessPreset(&config, 3);
        config.exact = 0;
    } else {
        config.quality = static_cast<float>(std::clamp(options.quality, 0.0, 1.0) * 100);
        config.method = 4;
        config.alpha_quality = 100;
        config.alpha_filtering = 1;
        config.use_sharp_yuv = 1;  // coloured text and thin lines keep their edges
    }
    config.thread_level = 1;
    if (!WebPValidateConfig(&config)) throw WebPAnimError(refused);
}

WebPAnimStream::~WebPAnimStream() = default;

void WebPAnimStream::add(std::span<const std::uint8_t> rgba, int startMs) {
    const std::size_t expected = std::size_t(options_.width) * options_.height * 4;
    if (rgba.size() != expected)
        throw WebPAnimError("El fotograma " + std::to_string(frames_) + " tiene " +
                            std::to_string(rgba.size()) + " bytes y se esperaban " +
                            std::to_string(expected));
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw WebPAnimError("No hay memoria para el WebP animado");
    picture.width = options_.width;
    picture.height = options_.height;
    picture.use_argb = options_.lossless || impl_->nearest ? 1 : 0;
    const std::uint8_t* pixels = rgba.data();
    if (impl_->nearest) {
        auto& mapped = impl_->mapped;
        mapped.resize(rgba.size());
        mapToPalette(rgba.data(), rgba.size(), options_.width, impl_->palette, *impl_->nearest,
                     mapped.data());
        pixels = mapped.data();
    }
    const bool imported = WebPPictureImportRGBA(&picture, pixels, options_.width * 4) != 0;
    const bool added =
        imported && WebPAnimEncoderAdd(impl_->encoder, &picture, startMs, &impl_->config) != 0;
    WebPPictureFree(&picture);
    if (!added) {
        const char* why = WebPAnimEncoderGetError(impl_->encoder);
        throw WebPAnimError(std::string("No se pudo codificar el fotograma ") +
                            std::to_string(frames_) + " del WebP animado" +
                            (why && *why ? std::string(": ") + why : std::string()));
    }
    ++frames_;
}

std::vector<std::uint8_t> WebPAnimStream::finish(int endMs) {
    if (frames_ == 0) throw WebPAnimError("Un WebP animado necesita al menos un fotograma");
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(impl_->encoder, nullptr, endMs, nullptr) ||
        !WebPAnimEncoderAssemble(impl_->encoder, &data)) {
        WebPDataClear(&data);
        throw WebPAnimError("No se pudo montar el WebP animado");
    }
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

}  // namespace murafel
