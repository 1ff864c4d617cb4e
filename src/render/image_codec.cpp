/*
 * Moves pixels between encoded bytes, QImage and plain RGBA buffers, with sRGB as the common
 * colour space: decoding, encoding and read-back pass through inSrgb. Decoded pictures and new
 * surfaces come out in the 32-bit formats that the cache stores and the filters sample without a
 * conversion. Failures show as an empty optional, or as an empty vector from readRgba.
 */
#include "render/image_codec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cstring>

#include "storage/file_io.h"

namespace murafel {

namespace {

// Past this the surface is refused rather than tried: no picture of this application is that
// large, and a failed multi-gigabyte allocation can take the process down on some platforms.
constexpr qint64 kMaxSurfacePixels = qint64(16384) * 16384;

// Converts just the pictures tagged with another colour space; an untagged one has no valid space
// and passes through with its numbers unchanged, taken as sRGB.
QImage inSrgb(const QImage& image) {
    QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        return image.convertedToColorSpace(QColorSpace::SRgb);
    return image;
}

}  // namespace

std::optional<QImage> makeRasterSurface(int width, int height) {
    // The product is taken in 64 bits: 65536 by 65536 would overflow an int before the comparison.
    // The limit itself, 268435456 pixels or 1 GiB at four bytes each, still passes.
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxSurfacePixels)
        return std::nullopt;
    QImage surface(width, height, QImage::Format_ARGB32_Premultiplied);
    if (surface.isNull()) return std::nullopt;
    // Asked before fill, which is the first write to the pixels here; the constructor leaves them
    // uninitialised.
    preferLargePages(surface.bits(), static_cast<std::size_t>(surface.sizeInBytes()));
    surface.fill(Qt::transparent);
    return surface;
}

std::vector<std::uint8_t> readRgba(const QImage& image) {
    if (image.isNull()) return {};
    QImage rgba = inSrgb(image).convertToFormat(QImage::Format_RGBA8888);
    const std::size_t rowBytes = std::size_t(rgba.width()) * 4;
    // Packed at width times 4, whatever bytesPerLine is: 3 by 2 pixels give 24 bytes.
    std::vector<std::uint8_t> pixels(rowBytes * std::size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(pixels.data() + rowBytes * std::size_t(y), rgba.constScanLine(y), rowBytes);
    return pixels;
}

std::optional<std::vector<std::uint8_t>> encodeImage(const QImage& image, ImageEncoding encoding,
                                                     int quality) {
    if (image.isNull()) return std::nullopt;
    quality = std::clamp(quality, 0, 100);
    QImage source = inSrgb(image);
    if (encoding == ImageEncoding::Png) return encodePng(source);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray());
    switch (encoding) {
        case ImageEncoding::Png:
            break;
        case ImageEncoding::Jpeg:
            writer.setFormat("jpeg");
            writer.setQuality(quality);
            break;
        case ImageEncoding::WebP:
            writer.setFormat("webp");
            writer.setQuality(quality);
            break;
    }
    if (!writer.write(source) || bytes.isEmpty()) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::optional<QImage> decodeImage(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return std::nullopt;
    // Wraps the caller's bytes without copying them, which holds because the reader is done with
    // them before this returns.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);  // photos carry their orientation in EXIF
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = inSrgb(image);
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    return image;
}

}  // namespace murafel
