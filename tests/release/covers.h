#pragma once

// Cover images for the release tests, made in memory.

#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <string>
#include <vector>

namespace murafel::testing {

inline std::vector<std::uint8_t> encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

// A synthetic cover: a warm diagonal gradient, a dark disc and a bright bar, so its palette
// has a vibrant and a dark swatch.
inline QImage syntheticCover(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, QColor(230, 90, 40));
    g.setColorAt(1, QColor(150, 20, 90));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 20, 35));
    p.drawEllipse(QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6));
    p.setBrush(QColor(250, 220, 60));
    p.drawRect(QRectF(side * 0.1, side * 0.82, side * 0.8, side * 0.06));
    p.end();
    return image;
}

inline std::vector<std::uint8_t> solidPng(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return encoded(image, "PNG");
}

// A PNG whose header claims width × height pixels, followed by a few bytes of data: what a
// hostile server would send to make a decoder allocate gigabytes.
inline std::vector<std::uint8_t> claimedHugePng(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        v.insert(v.end(), {std::uint8_t(x >> 24), std::uint8_t(x >> 16), std::uint8_t(x >> 8),
                           std::uint8_t(x)});
    };
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(out, std::uint32_t(data.size()));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    std::vector<std::uint8_t> ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk("IHDR", ihdr);
    std::vector<std::uint8_t> raw(4096, 0);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> idat(size);
    compress(idat.data(), &size, raw.data(), uLong(raw.size()));
    idat.resize(size);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return out;
}

}  // namespace murafel::testing
