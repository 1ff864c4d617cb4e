// Draws tools/example-cover.png, the cover of the example project: «Luces de neón», a night
// skyline under neon rings, 1600 × 1600, our own drawing. Deterministic: the stars come from a
// fixed sequence, so the file only changes when this program does.
//
//   make_cover OUT.png

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "render/image_codec.h"

namespace {

constexpr int kSide = 1600;

// A ring that glows: wide faint strokes under a narrow bright one.
void neonRing(QPainter& p, QPointF centre, double radius, QColor colour) {
    for (int pass = 6; pass >= 0; --pass) {
        QColor c = colour;
        c.setAlphaF(pass == 0 ? 1.0 : 0.10);
        const double width = pass == 0 ? 10 : 10 + pass * 14;
        p.setPen(QPen(c, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, radius, radius);
    }
    p.setPen(QPen(QColor(255, 255, 255, 200), 3));
    p.drawEllipse(centre, radius, radius);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "uso: make_cover SALIDA.png\n";
        return 2;
    }
    QImage image(kSide, kSide, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Night sky: deep violet at the top to a warm magenta haze over the horizon.
    QLinearGradient sky(0, 0, 0, kSide);
    sky.setColorAt(0.0, QColor(12, 6, 38));
    sky.setColorAt(0.55, QColor(58, 14, 92));
    sky.setColorAt(0.78, QColor(168, 40, 128));
    sky.setColorAt(1.0, QColor(40, 8, 44));
    p.fillRect(image.rect(), sky);

    // Stars from a fixed sequence.
    std::uint32_t seed = 20251206;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        const double x = next() * kSide, y = next() * kSide * 0.6, r = 1 + next() * 3;
        p.setBrush(QColor(255, 240, 255, int(120 + next() * 135)));
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // A low moon with a soft halo.
    QRadialGradient halo(QPointF(kSide * 0.5, kSide * 0.46), kSide * 0.36);
    halo.setColorAt(0.0, QColor(255, 190, 230, 150));
    halo.setColorAt(0.45, QColor(255, 110, 200, 60));
    halo.setColorAt(1.0, QColor(255, 110, 200, 0));
    p.setBrush(halo);
    p.drawEllipse(QPointF(kSide * 0.5, kSide * 0.46), kSide * 0.36, kSide * 0.36);
    QRadialGradient moon(QPointF(kSide * 0.46, kSide * 0.42), kSide * 0.2);
    moon.setColorAt(0.0, QColor(255, 246, 236));
    moon.setColorAt(1.0, QColor(255, 170, 210));
    p.setBrush(moon);
    p.drawEllipse(QPointF(kSide * 0.5, kSide * 0.46), kSide * 0.17, kSide * 0.17);

    // Neon rings around it.
    neonRing(p, {kSide * 0.5, kSide * 0.46}, kSide * 0.24, QColor(0, 240, 255));
    neonRing(p, {kSide * 0.5, kSide * 0.46}, kSide * 0.31, QColor(255, 40, 200));

    // Skyline: blocks of varying height with lit windows.
    p.setPen(Qt::NoPen);
    double x = 0;
    while (x < kSide) {
        const double width = 70 + next() * 150;
        const double height = kSide * (0.16 + next() * 0.22);
        const QRectF block(x, kSide - height, width, height);
        p.setBrush(QColor(14, 4, 26));
        p.drawRect(block);
        for (double wy = block.top() + 24; wy < kSide - 30; wy += 34)
            for (double wx = block.left() + 14; wx < block.right() - 20; wx += 28)
                if (next() < 0.35) {
                    p.setBrush(next() < 0.5 ? QColor(255, 214, 120) : QColor(120, 230, 255));
                    p.drawRect(QRectF(wx, wy, 12, 16));
                }
        x += width + 4;
    }

    // A neon sign line over the street.
    QPainterPath wave;
    wave.moveTo(kSide * 0.12, kSide * 0.9);
    for (int i = 1; i <= 40; ++i) {
        const double t = i / 40.0;
        wave.lineTo(kSide * (0.12 + 0.76 * t), kSide * (0.9 + 0.02 * std::sin(t * 6 * 3.14159)));
    }
    for (int pass = 4; pass >= 0; --pass) {
        p.setPen(QPen(QColor(255, 60, 210, pass == 0 ? 255 : 40), 8 + pass * 12, Qt::SolidLine,
                      Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    }
    p.end();
    // Through the application's own PNG writer, as every PNG it makes.
    const auto png = murafel::encodeImage(image, murafel::ImageEncoding::Png, 100);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!png || !file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(png->data()), qint64(png->size())) !=
            qint64(png->size())) {
        std::cerr << "no se pudo escribir " << argv[1] << "\n";
        return 1;
    }
    std::cout << argv[1] << "\n";
    return 0;
}
