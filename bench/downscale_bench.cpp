// Images drawn much smaller than their pixels: a 3000 px zone plate and photo stand-in drawn in
// a 540 px box, as a cover or a sticker sheet is in exports, thumbnails and the canvas. Reports
// the PSNR against a Lanczos-3 reduction (the quality target is 35 dB) and the time of a draw
// at a size not yet cached (an image that scales every frame) and of the first draw of an
// image, which also makes its mip levels.

#include <benchmark/benchmark.h>

#include <QImage>

#include "render/downscale_images.h"  // tests/render
#include "render/image_cache.h"
#include "render/image_filters.h"
#include "render/renderer.h"

namespace murafel {
namespace {

constexpr int kSource = 3000;
constexpr int kBox = 540;

const QImage& source(int which) {
    static const QImage zone = downscale::zonePlate(kSource);
    static const QImage photo = downscale::photo(kSource);
    return which == 0 ? zone : photo;
}

QImage drawn(ImageCache& images, double box) {
    QImage canvas(kBox, kBox, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    Renderer renderer(canvas, RendererOptions{&images, nullptr});
    ImageDrawOptions options;
    options.source = {0, 0, double(kSource), double(kSource)};
    renderer.drawImage("picture", {0, 0, box, box}, options);
    renderer.flush();
    return canvas;
}

void BM_ShrinkImage(benchmark::State& state) {
    ImageCache images;
    images.set("picture", source(int(state.range(0))));
    const double db = downscale::psnr(drawn(images, kBox),
                                      downscale::lanczosReduce(source(int(state.range(0))), kBox));
    int k = 0;
    for (auto _ : state) {
        // A slightly different size every time: nothing comes from the pixel cache.
        QImage canvas = drawn(images, kBox - 0.25 * (++k % 64));
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["dB_vs_lanczos"] = db;
    state.SetLabel(state.range(0) == 0 ? "zone plate" : "photo");
}
BENCHMARK(BM_ShrinkImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FirstDrawOfAnImage(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ImageCache images;
        QImage copy = source(1).copy();  // a new image: no mip levels yet
        images.set("picture", copy);
        state.ResumeTiming();
        QImage canvas = drawn(images, kBox);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_FirstDrawOfAnImage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace murafel
