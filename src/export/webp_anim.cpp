#include "export/webp_anim.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "export/gif_encoder.h"

namespace murafel {

std::vector<PaletteColour> animationPalette(const std::vector<std::vector<std::uint8_t>>& samples) {
    std::vector<std::uint8_t> all;
    for (const auto& frame : samples) {
        for (std::size_t i = 3; i < frame.size(); i += 4)
            if (frame[i] != 0 && frame[i] != 255) return {};
        all.insert(all.end(), frame.begin(), frame.end());
    }
    if (all.empty()) return {};
    const Palette palette = quantize(all, 256);
    NearestIndex nearest(palette);
    double squared = 0;
    std::size_t channels = 0;
    for (std::size_t i = 0; i < all.size(); i += 4) {
        if (all[i + 3] == 0) continue;
        const Rgb& c = palette[static_cast<std::size_t>(nearest(all[i], all[i + 1], all[i + 2]))];
        const double dr = double(all[i]) - c.r, dg = double(all[i + 1]) - c.g,
                     db = double(all[i + 2]) - c.b;
        squared += dr * dr + dg * dg + db * db;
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
        // Every pixel to its palette colour; transparent ones to one transparent colour, so
        // that what does not change between frames stays byte for byte the same.
        auto& mapped = impl_->mapped;
        mapped.resize(rgba.size());
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            if (rgba[i + 3] == 0) {
                mapped[i] = mapped[i + 1] = mapped[i + 2] = mapped[i + 3] = 0;
                continue;
            }
            const Rgb& c = impl_->palette[static_cast<std::size_t>(
                (*impl_->nearest)(rgba[i], rgba[i + 1], rgba[i + 2]))];
            mapped[i] = c.r;
            mapped[i + 1] = c.g;
            mapped[i + 2] = c.b;
            mapped[i + 3] = rgba[i + 3];
        }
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
