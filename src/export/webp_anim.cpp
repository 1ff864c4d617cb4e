#include "export/webp_anim.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>

namespace murafel {

struct WebPAnimStream::Impl {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config;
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
    // A key frame now and then lets a player start anywhere without decoding every frame.
    anim.kmax = 30;
    anim.kmin = 16;
    impl_->encoder = WebPAnimEncoderNew(options.width, options.height, &anim);
    if (!impl_->encoder) throw WebPAnimError(refused);

    WebPConfig& config = impl_->config;
    if (!WebPConfigInit(&config)) throw WebPAnimError(refused);
    if (options.lossless) {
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
    picture.use_argb = options_.lossless ? 1 : 0;
    const bool imported = WebPPictureImportRGBA(&picture, rgba.data(), options_.width * 4) != 0;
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
