// The drawing layer's primitives and a typical 1080 × 1080 frame, which must stay within one
// display refresh (16 ms).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <random>

#include "render/blur.h"
#include "render/image_cache.h"
#include "render/image_codec.h"
#include "render/render_engine.h"
#include "render/renderer.h"

namespace murafel {
namespace {

// A photograph stand-in: smooth colour fields, hard shapes and sensor-like noise, so that
// resampling, blurring and compression see realistic content.
QImage photo(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so timings and encoded sizes can be
    // compared between runs.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < size; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            double u = double(x) / size, v = double(y) / size;
            // Sine swing plus noise keeps red within 22 to 234, green within 14 to 206 and blue
            // within 54 to 226. The clamps matter only if these amplitudes grow: qRgb keeps the
            // low eight bits, so an unclamped 260 would wrap round to 4.
            int r = int(128 + 100 * std::sin(u * 7 + v * 3)) + noise(random);
            int g = int(110 + 90 * std::sin(v * 5 - u * 2)) + noise(random);
            int b = int(140 + 80 * std::cos((u + v) * 4)) + noise(random);
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 220, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size * 0.3, size * 0.25, size * 0.4, size * 0.4));
    return image;
}

QImage logo() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels, so the ground outside the disc has
    // to be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(16, 16, 224, 224));
    return image;
}

// The points span 2 to 98 across and 0 to 91 down, in a box of 100 units; sticker divides by 100
// for that reason.
const char* kStar = "M50 0 L61 35 L98 35 L68 57 L79 91 L50 70 L21 91 L32 57 L2 35 L39 35 Z";

struct Scene {
    Scene() {
        // The sizes here must agree with the source rectangles below, which are written out as
        // 1600 and 256.
        ImageCache::shared().set("bench-cover", photo(1600));
        ImageCache::shared().set("bench-logo", logo());
    }
};

const RenderEngine& engine() {
    // The local static registers both images on the first call only. A benchmark that draws
    // "bench-cover" or "bench-logo" has to call engine() before it draws.
    static Scene scene;
    return loadRenderEngine();
}

TextSpec text(const std::string& words, double size, int weight) {
    TextSpec spec;
    spec.text = words;
    spec.fontSize = size;
    spec.fontWeight = weight;
    spec.lineHeight = 1.1;
    spec.align = TextAlign::Center;
    spec.fill = SolidFill{"#ffffff"};
    // Shadow lengths follow the font size, so the text keeps its look at any canvas size: at 75.6
    // they are about 6.0 and 3.8.
    spec.shadow = TextShadowSpec{"#000000aa", size * 0.08, 0, size * 0.05};
    return spec;
}

// Draws the star three times from back to front: a faded black copy shifted by 3% and 4% of the
// size, a white one, then the yellow one on top. The opacity is popped before the white pass, so
// only the shadow is faded. A size of 172.8 gives a scale of 1.728.
void sticker(Renderer& r, double x, double y, double size) {
    const PathPlacement at{size / 100, x, y};
    r.pushOpacity(0.6);
    r.drawPath(kStar, {at.scale, x + size * 0.03, y + size * 0.04}, {"#000000", false, 8, 10});
    r.popOpacity();
    r.drawPath(kStar, at, {"#ffffff", false, 8, 0});
    r.drawPath(kStar, at, {"#ffcc00", false, 0, 0});
}

// Background photo blurred over the whole canvas, the cover with rounded corners, title,
// artist and date with shadows, a strip of six recoloured badges, two stickers.
void typicalFrame(Renderer& r) {
    // Positions and sizes below are fractions of the canvas, so the same layout serves 1080 and
    // 3000 pixels.
    const double w = r.width(), h = r.height();
    r.clear();
    ImageDrawOptions background;
    background.source = {0, 0, 1600, 1600};
    // Taken from the shorter side: 64.8 on a 1080 canvas, 180 on a 3000 one.
    background.blur = 0.06 * std::min(w, h);
    background.brightness = 0.7;
    background.tint = ColorVeil{"#000000", 0.2};
    r.drawImage("bench-cover", {0, 0, w, h}, background);

    ImageDrawOptions cover;
    // Leaves out 100 pixels on each side of the photo. At 1080 the 1400 that remain shrink to
    // about 605, so this draw also measures resampling.
    cover.source = {100, 100, 1400, 1400};
    cover.cornerRadius = 0.04 * w;
    r.drawImage("bench-cover", {w * 0.22, h * 0.08, w * 0.56, h * 0.56}, cover);

    r.drawText({0, h * 0.66, w, h * 0.1}, text("NUEVO SINGLE", h * 0.07, 800));
    r.drawText({0, h * 0.76, w, h * 0.06}, text("Luna Marea", h * 0.045, 500));
    r.drawText({0, h * 0.82, w, h * 0.05}, text("Disponible el 14 de marzo", h * 0.03, 400));

    r.save();
    // Badge positions are relative to this origin. At 1080 they start at x = 172.8 and step by
    // 129.6, so the sixth ends at 896.4, inside the canvas.
    r.translate(w * 0.16, h * 0.9);
    r.pushOpacity(0.9);
    for (int i = 0; i < 6; ++i) {
        ImageDrawOptions badge;
        badge.source = {0, 0, 256, 256};
        badge.recolor = "#ffffff";
        r.drawImage("bench-logo", {i * w * 0.12, 0, h * 0.07, h * 0.07}, badge);
    }
    r.popOpacity();
    r.restore();

    r.save();
    // Moving the origin first and drawing at 0, 0 makes the sticker turn about its own corner. The
    // restore that follows leaves the second sticker upright.
    r.translate(w * 0.8, h * 0.1);
    r.rotate(12);
    sticker(r, 0, 0, w * 0.16);
    r.restore();
    sticker(r, w * 0.04, h * 0.5, w * 0.12);
    // Part of the timed call, so whatever work flush does counts towards the frame.
    r.flush();
}

void BM_TypicalFrame1080(benchmark::State& state) {
    const RenderEngine& e = engine();
    QImage target = *makeRasterSurface(1080, 1080);
    {
        Renderer warm(target, {nullptr, e.fontMgr});  // first frame fills the caches
        typicalFrame(warm);
    }
    for (auto _ : state) {
        // Building and destroying the renderer is timed too, as part of the cost of a frame.
        Renderer r(target, {nullptr, e.fontMgr});
        typicalFrame(r);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TypicalFrame1080)->Unit(benchmark::kMillisecond);

// A frame whose caches miss, as when the background's blur is being dragged.
void BM_TypicalFrame1080Uncached(benchmark::State& state) {
    const RenderEngine& e = engine();
    QImage target = *makeRasterSurface(1080, 1080);
    int frame = 0;
    for (auto _ : state) {
        Renderer r(target, {nullptr, e.fontMgr});
        // Shifts run from 0.001 to 0.999 of a unit, then 0, and repeat after 1000 frames. They
        // stay below one unit, so the amount of drawing hardly changes.
        r.translate(0, (++frame % 1000) * 1e-3);  // a new background position every frame
        typicalFrame(r);
    }
}
BENCHMARK(BM_TypicalFrame1080Uncached)->Unit(benchmark::kMillisecond);

void BM_BlurImage1080(benchmark::State& state) {
    const QImage source = photo(1080).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double sigma = double(state.range(0));
    for (auto _ : state) {
        QImage image = source;
        // Copies of a QImage share their pixels. Detaching gives each pass its own copy of the
        // sharp photo, and that copy is included in the time.
        image.detach();
        gaussianBlur(image, sigma, sigma, BlurEdge::Clamp);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlurImage1080)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_DrawTextWithStrokeAndShadow(benchmark::State& state) {
    const RenderEngine& e = engine();
    QImage target = *makeRasterSurface(1080, 1080);
    // Built once outside the loop, so the time covers drawing and not the making of the spec.
    TextSpec spec = text("Vamos a la playa\noh oh oh oh", 90, 800);
    spec.stroke = TextStrokeSpec{"#000000", 6};
    for (auto _ : state) {
        Renderer r(target, {nullptr, e.fontMgr});
        r.drawText({40, 300, 1000, 400}, spec);
        r.flush();
    }
}
BENCHMARK(BM_DrawTextWithStrokeAndShadow)->Unit(benchmark::kMillisecond);

void BM_DrawRoundedImage(benchmark::State& state) {
    const RenderEngine& e = engine();
    QImage target = *makeRasterSurface(1080, 1080);
    ImageDrawOptions options;
    // The whole photo at half size, with rounded corners as the one option set besides the source.
    options.source = {0, 0, 1600, 1600};
    options.cornerRadius = 40;
    for (auto _ : state) {
        Renderer r(target, {nullptr, e.fontMgr});
        r.drawImage("bench-cover", {140, 140, 800, 800}, options);
        r.flush();
    }
}
BENCHMARK(BM_DrawRoundedImage)->Unit(benchmark::kMillisecond);

// The typical frame at 3000 × 3000, the cover export's size.
const QImage& frame3000() {
    // Drawn once, on the first call, and shared by both PNG benchmarks. Each calls it before its
    // loop, so the drawing is not timed.
    static const QImage target = [] {
        const RenderEngine& e = engine();
        QImage image = *makeRasterSurface(3000, 3000);
        Renderer r(image, {nullptr, e.fontMgr});
        typicalFrame(r);
        return image;
    }();
    return target;
}

void BM_EncodePng3000(benchmark::State& state) {
    const QImage& target = frame3000();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = encodeImage(target, ImageEncoding::Png, 100)->size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePng3000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// ImageMagick writing the same pixels (raw RGBA in, PNG out) as a yardstick. The Debian
// package's program: another "convert" earlier on the PATH may be something else.
void BM_ImageMagickPng3000(benchmark::State& state) {
    const char* tool = std::system("command -v magick >/dev/null 2>&1") == 0 ? "magick"
                       : QFile::exists("/usr/bin/convert")                   ? "/usr/bin/convert"
                                                                             : nullptr;
    if (!tool)
        return state.SkipWithError("ImageMagick not installed (apt-get install imagemagick)");
    const QString raw = QDir::temp().filePath("murafel-bench-3000.rgba");
    const QString png = QDir::temp().filePath("murafel-bench-3000-im.png");
    {
        // The inner scope closes the file, and so writes out its buffer, before ImageMagick reads
        // it. It also frees the 36,000,000 bytes of pixels.
        const std::vector<std::uint8_t> rgba = readRgba(frame3000());
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(rgba.data()), qint64(rgba.size())) !=
                qint64(rgba.size()))
            return state.SkipWithError("could not write the raw pixels");
    }
    // Raw RGBA has no header, so size and depth must be stated, and the size must match frame3000.
    const std::string command = std::string(tool) + " -size 3000x3000 -depth 8 rgba:'" +
                                raw.toStdString() + "' '" + png.toStdString() + "'";
    // Includes starting the process, reading the raw file and writing the PNG, which
    // BM_EncodePng3000 does not do.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ImageMagick failed");
    state.counters["bytes"] = double(QFileInfo(png).size());
    QFile::remove(raw);
    QFile::remove(png);
}
// Wall clock is needed because the work happens in a child process, whose CPU time the benchmark's
// own does not include.
BENCHMARK(BM_ImageMagickPng3000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace murafel
