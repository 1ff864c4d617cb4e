/*
 * Fetches a cover's bytes and turns them into the two pixel copies that a CoverImage carries.
 * fetchBytes only fills in a request with its service, size and time limits and leaves the
 * transfer to the HTTP client. decodeImage runs decodeCover on a worker; that checks the size
 * before and after reading, brings the colours to sRGB and then makes both copies from the same
 * image.
 */
#include "release/cover_decoding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <cstring>

#include "net/background.h"

namespace murafel {

std::optional<CoverImage> decodeCover(const HttpBytes& bytes, std::int64_t maxPixels) {
    if (bytes.empty()) return std::nullopt;
    // fromRawData makes no copy, so `bytes` has to stay alive and unchanged until the reader is
    // done.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    // The product is taken in 64 bits, as two large int sides would overflow. A size the header
    // does not tell is invalid and falls to the checks below.
    if (declared.isValid() && std::int64_t(declared.width()) * declared.height() > maxPixels)
        return std::nullopt;
    // For readers that learn the size only while decoding: Qt refuses past this many MB.
    reader.setAllocationLimit(static_cast<int>(maxPixels * 4 / (1 << 20)) + 1);
    // The limit set above applies in this call. For 25,000,000 pixels the division gives 95, so
    // the limit is 96 MB; the + 1 also keeps it off 0, which would switch Qt's check off.
    QImage image = reader.read();
    if (image.isNull() || std::int64_t(image.width()) * image.height() > maxPixels)
        return std::nullopt;
    // Converted before either copy is made, so the palette and the canvas see the same colours. An
    // image without a colour space is left as it is.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);

    CoverImage cover;
    cover.width = image.width();
    cover.height = image.height();
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return std::nullopt;  // out of memory for the conversion
    // Rows are packed without padding, 12,000 bytes for a width of 3000; copying by scan line
    // keeps that independent of the image's own row stride.
    const std::size_t rowBytes = std::size_t(cover.width) * 4;
    cover.rgba.resize(rowBytes * std::size_t(cover.height));
    for (int y = 0; y < cover.height; ++y)
        std::memcpy(cover.rgba.data() + rowBytes * std::size_t(y), rgba.constScanLine(y), rowBytes);
    QImage painting = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (painting.isNull()) return std::nullopt;
    cover.native = std::move(painting);
    return cover;
}

Async<HttpResponse> NetImportPort::fetchBytes(const std::string& url, Cancellation cancel) {
    HttpRequest request;
    request.url = url;
    request.maxBytes = kMaxCoverBytes;
    request.service = HttpService::Cover;
    request.deadline = deadline::kCover;
    request.bytesPerSecond = deadline::kTransferRate;  // a cover may be tens of megabytes
    return http_.fetch(std::move(request), std::move(cancel));
}

Async<std::optional<CoverImage>> NetImportPort::decodeImage(const HttpBytes& bytes) {
    // The worker reads the bytes while the caller holds them: it waits on the result.
    return onWorker([&bytes] { return decodeCover(bytes); });
}

}  // namespace murafel
