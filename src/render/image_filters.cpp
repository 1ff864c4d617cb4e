#include "render/image_filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/vector_state.h"

namespace murafel {

namespace {

// x · a / 255 on the four 8-bit channels of a packed pixel, rounded.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// a · (256 − t) + b · t over 256, per channel.
inline quint32 lerp(quint32 a, quint32 b, quint32 t) {
    quint32 rb = (((a & 0xff00ff) * (256 - t) + (b & 0xff00ff) * t) >> 8) & 0xff00ff;
    quint32 ag = (((a >> 8) & 0xff00ff) * (256 - t) + ((b >> 8) & 0xff00ff) * t) & 0xff00ff00;
    return rb | ag;
}

struct Tap {
    int i0, i1;
    quint32 t;  // weight of i1, 0 to 256
};

// Sample positions along one axis, clamped to pixel centres inside [lo, hi).
std::vector<Tap> taps(int count, double a, double b, double lo, double hi, int size) {
    std::vector<Tap> out(count);
    double first = lo, last = hi - 1;
    if (last < first) first = last = (lo + hi) / 2 - 0.5;
    int maxIndex = size - 1;
    for (int i = 0; i < count; ++i) {
        double u = std::clamp(a * (i + 0.5) + b - 0.5, first, last);
        double f = std::floor(u);
        int i0 = std::clamp(int(f), 0, maxIndex);
        int i1 = std::clamp(int(f) + 1, 0, maxIndex);
        quint32 t = quint32(std::lround((u - f) * 256));
        if (t >= 256) {
            i0 = i1;
            t = 0;
        }
        out[i] = {i0, i1, t};
    }
    return out;
}

}  // namespace

void resampleStrict(const QImage& source, const QRectF& sourceRect, QImage& out, double ax,
                    double bx, double ay, double by) {
    QImage src = source;
    if (src.format() != QImage::Format_ARGB32_Premultiplied &&
        src.format() != QImage::Format_RGB32)
        src = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || out.isNull()) return;
    clearUpperVectorState();
    const std::vector<Tap> xs = taps(out.width(), ax, bx, sourceRect.left(), sourceRect.right(),
                                     src.width());
    const std::vector<Tap> ys = taps(out.height(), ay, by, sourceRect.top(), sourceRect.bottom(),
                                     src.height());
    const quint32 opaque = src.format() == QImage::Format_RGB32 ? 0xff000000u : 0;
    // Each output row first blends its two source rows over the columns the taps use, then
    // blends neighbouring columns of that: one pass vectorises, the other is one blend a pixel.
    int first = src.width(), last = -1;
    for (const Tap& t : xs) {
        first = std::min(first, t.i0);
        last = std::max(last, t.i1);
    }
    std::vector<quint32> blended(std::size_t(last - first + 1));
    uchar* bits = out.bits();
    for (int j = 0; j < out.height(); ++j) {
        const Tap& ty = ys[j];
        const quint32* row0 = reinterpret_cast<const quint32*>(src.constScanLine(ty.i0)) + first;
        const quint32* row1 = reinterpret_cast<const quint32*>(src.constScanLine(ty.i1)) + first;
        quint32* mixed = blended.data();
        for (std::size_t i = 0; i < blended.size(); ++i) mixed[i] = lerp(row0[i], row1[i], ty.t);
        quint32* dst = reinterpret_cast<quint32*>(bits + j * out.bytesPerLine());
        for (int i = 0; i < out.width(); ++i) {
            const Tap& tx = xs[i];
            dst[i] = lerp(mixed[tx.i0 - first], mixed[tx.i1 - first], tx.t) | opaque;
        }
    }
}

std::optional<ColorMatrix> grayscaleBrightnessMatrix(double grayscale, double brightness) {
    const double s = std::isfinite(grayscale) ? std::clamp(grayscale, 0.0, 1.0) : 0.0;
    if (s == 0 && brightness == 1) return std::nullopt;
    const double wr = 0.2126, wg = 0.7152, wb = 0.0722;
    ColorMatrix m = {
        float(1 - s + s * wr), float(s * wg), float(s * wb), 0, 0,
        float(s * wr), float(1 - s + s * wg), float(s * wb), 0, 0,
        float(s * wr), float(s * wg), float(1 - s + s * wb), 0, 0,
        0, 0, 0, 1, 0,
    };
    if (brightness != 1)
        for (int i = 0; i < 15; ++i) m[i] = float(m[i] * brightness);
    return m;
}

void applyColorMatrix(QImage& image, const ColorMatrix& m) {
    clearUpperVectorState();
    // 255 / alpha for every alpha: unpremultiplying is then a multiplication.
    static const std::array<float, 256> inverse = [] {
        std::array<float, 256> table{};
        for (int a = 1; a < 256; ++a) table[a] = 1.0f / float(a);
        return table;
    }();
    const int width = image.width(), height = image.height();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        quint32* row = reinterpret_cast<quint32*>(bits + y * stride);
        for (int x = 0; x < width; ++x) {
            const quint32 p = row[x];
            const quint32 a8 = p >> 24;
            if (a8 == 0) continue;  // the alpha row keeps alpha: transparent stays transparent
            const float inv = inverse[a8];
            const float r = float((p >> 16) & 0xff) * inv, g = float((p >> 8) & 0xff) * inv,
                        b = float(p & 0xff) * inv, a = float(a8) * (1.0f / 255.0f);
            float out[4];
            for (int k = 0; k < 4; ++k) {
                const float* row4 = &m[k * 5];
                const float v = row4[0] * r + row4[1] * g + row4[2] * b + row4[3] * a + row4[4];
                out[k] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            }
            const float scale = out[3] * 255.0f;
            row[x] = quint32(out[3] * 255.0f + 0.5f) << 24 |
                     quint32(out[0] * scale + 0.5f) << 16 | quint32(out[1] * scale + 0.5f) << 8 |
                     quint32(out[2] * scale + 0.5f);
        }
    }
}

void recolor(QImage& image, const QColor& color) {
    clearUpperVectorState();
    const quint32 premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < image.height(); ++y) {
        quint32* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = byteMul(premultiplied, qAlpha(row[x]));
    }
}

void paintThroughMask(QImage& target, const QRect& area, const QImage& mask, QPoint at,
                      const QColor& color) {
    const QRect part = area & target.rect() & QRect(at, mask.size());
    if (part.isEmpty()) return;
    clearUpperVectorState();
    const quint32 premultiplied = qPremultiply(color.rgba());
    uchar* bits = target.bits();  // once: scanLine() would check for sharing on every row
    const qsizetype stride = target.bytesPerLine();
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uchar* coverage = mask.constScanLine(y - at.y()) + (part.left() - at.x());
        quint32* dst = reinterpret_cast<quint32*>(bits + y * stride) + part.left();
        for (int x = 0; x < part.width(); ++x) {
            const quint32 c = coverage[x];
            if (c == 0) continue;
            const quint32 src = byteMul(premultiplied, c);
            dst[x] = src + byteMul(dst[x], 255 - qAlpha(src));
        }
    }
}

}  // namespace murafel
