#pragma once

// Raster surfaces, read-back and encoding: what exports, thumbnails and previews turn pixels
// into, and how project images are decoded.

#include <QImage>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace murafel {

// A transparent ARGB32 premultiplied image, or nothing when it cannot be allocated.
std::optional<QImage> makeRasterSurface(int width, int height);

// 8-bit RGBA, not premultiplied, sRGB, rows top to bottom.
std::vector<std::uint8_t> readRgba(const QImage& image);

struct PngOptions {
    // Bands of rows deflated on their own, and threads that deflate them; 0 chooses from the
    // picture's size and the machine's cores.
    int bands = 0;
    int threads = 0;
};
// The one PNG writer: 8-bit RGB when every pixel is opaque, else RGBA with straight alpha; rows
// filtered as libpng filters them, deflated band by band on every core into one zlib stream.
// Nothing when the image is null or memory runs out.
std::optional<std::vector<std::uint8_t>> encodePng(const QImage& image,
                                                   const PngOptions& options = {});

enum class ImageEncoding { Png, Jpeg, WebP };
// The encoded bytes at quality 0-100, or nothing when the encoder fails. PNG ignores the quality.
std::optional<std::vector<std::uint8_t>> encodeImage(const QImage& image, ImageEncoding encoding,
                                                     int quality);

// Nothing when the bytes are not an image Qt can decode.
std::optional<QImage> decodeImage(const std::vector<std::uint8_t>& bytes);

}  // namespace murafel
