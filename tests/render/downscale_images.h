#pragma once

// Pictures that show how images are shrunk, and the reference they are held to: a zone plate
// (rings whose frequency climbs to the pixel limit at the edge, where any aliasing shows as
// moiré) and a photograph stand-in (smooth colour fields, fine texture, hard edges), reduced by
// a plain Lanczos-3 filter computed in double precision straight from the full image.

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace murafel::downscale {

inline QImage zonePlate(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    const double centre = size / 2.0, pi = 3.14159265358979323846;
    for (int y = 0; y < size; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            // Local frequency r / size cycles a pixel: half a cycle (the limit) at the edge.
            const int v =
                int(std::lround(127.5 + 127.5 * std::cos(pi * (dx * dx + dy * dy) / size)));
            row[x] = qRgb(v, v, v);
        }
    }
    return image;
}

inline QImage photo(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    std::uint32_t seed = 99;
    const auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 28) - 8;
    };
    for (int y = 0; y < size; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double u = double(x) / size, v = double(y) / size;
            // Colour fields, a fabric-like texture a few pixels across, and grain.
            const double weave = 18 * std::sin(x * 0.9) * std::sin(y * 0.7);
            const int r = int(128 + 90 * std::sin(u * 7 + v * 3) + weave) + noise();
            const int g = int(110 + 80 * std::sin(v * 5 - u * 2) + weave) + noise();
            const int b = int(140 + 70 * std::cos((u + v) * 4) - weave) + noise();
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 30), size / 150.0));
    p.setBrush(QColor(240, 220, 60));
    p.drawEllipse(QRectF(size * 0.3, size * 0.25, size * 0.4, size * 0.4));
    p.drawLine(QPointF(0, size * 0.8), QPointF(size, size * 0.75));
    return image;
}

// The whole image reduced to out × out by a separable Lanczos-3 filter widened to the factor.
inline QImage lanczosReduce(const QImage& source, int out) {
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    const int in = src.width();
    const double scale = double(in) / out, radius = 3 * scale, pi = 3.14159265358979323846;
    const auto kernel = [&](double x) {
        x = std::abs(x) / scale;
        if (x < 1e-12) return 1.0;
        if (x >= 3) return 0.0;
        return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
    };
    struct Tap {
        int index;
        double weight;
    };
    std::vector<std::vector<Tap>> taps{std::size_t(out)};
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        double total = 0;
        for (int s = int(std::floor(centre - radius)); s <= int(std::ceil(centre + radius)); ++s) {
            const double w = kernel(s + 0.5 - centre);
            if (w == 0) continue;
            taps[std::size_t(i)].push_back({std::clamp(s, 0, in - 1), w});
            total += w;
        }
        for (Tap& t : taps[std::size_t(i)]) t.weight /= total;
    }
    std::vector<double> rows(std::size_t(in) * out * 3);  // horizontal pass: in rows × out
    for (int y = 0; y < in; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int i = 0; i < out; ++i) {
            double c[3] = {0, 0, 0};
            for (const Tap& t : taps[std::size_t(i)]) {
                c[0] += t.weight * qRed(line[t.index]);
                c[1] += t.weight * qGreen(line[t.index]);
                c[2] += t.weight * qBlue(line[t.index]);
            }
            for (int k = 0; k < 3; ++k) rows[(std::size_t(y) * out + i) * 3 + k] = c[k];
        }
    }
    QImage result(out, out, QImage::Format_RGB32);
    for (int j = 0; j < out; ++j) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(j));
        for (int i = 0; i < out; ++i) {
            double c[3] = {0, 0, 0};
            for (const Tap& t : taps[std::size_t(j)])
                for (int k = 0; k < 3; ++k)
                    c[k] += t.weight * rows[(std::size_t(t.index) * out + i) * 3 + k];
            const auto level = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
            line[i] = qRgb(level(c[0]), level(c[1]), level(c[2]));
        }
    }
    return result;
}

// PSNR in dB over the RGB channels of two images of one size.
inline double psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double squared = 0;
    for (int j = 0; j < x.height(); ++j) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i) {
            const double d[3] = {double(qRed(p[i]) - qRed(q[i])),
                                 double(qGreen(p[i]) - qGreen(q[i])),
                                 double(qBlue(p[i]) - qBlue(q[i]))};
            squared += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    }
    const double mse = squared / (3.0 * x.width() * x.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace murafel::downscale
