// drawArtboard of a typical release layout at the canvas's and the exports' sizes.

#include <benchmark/benchmark.h>

#include "render/draw_artboard.h"
#include "render/image_codec.h"
#include "render/render_engine.h"
#include "render/scenes.h"

namespace murafel {
namespace {

// Times the painting of one layout onto a raster surface, still at three sizes and then animated
// at 1080 pixels. The engine, the project and the surface are prepared once; each pass builds a
// new renderer over the same surface, draws and flushes, so the renderer's own set-up is part of
// the figure.
void BM_DrawReleaseLayout(benchmark::State& state) {
    const RenderEngine& engine = loadRenderEngine();
    const Project project = scenes::releaseLayout();
    const Artboard& artboard = *primaryArtboard(project);
    const int side = static_cast<int>(state.range(0));
    QImage surface = *makeRasterSurface(side, side);
    for (auto _ : state) {
        Renderer renderer(surface, RendererOptions{nullptr, engine.fontMgr});
        drawArtboard(project, artboard, renderer, 0);
        renderer.flush();
        benchmark::DoNotOptimize(surface.constBits());
    }
    state.counters["px"] = static_cast<double>(side) * side;
}
BENCHMARK(BM_DrawReleaseLayout)->Arg(540)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

// The first frame at a size not drawn before (a new format, an export at another size), as far
// as the pixel cache goes: each iteration a few pixels smaller, over more sizes than the cache
// keeps frames of. The text layouts and an image's halvings do not depend on the size and stay.
void BM_DrawReleaseLayoutNewSize(benchmark::State& state) {
    const RenderEngine& engine = loadRenderEngine();
    const Project project = scenes::releaseLayout();
    const Artboard& artboard = *primaryArtboard(project);
    const int side = static_cast<int>(state.range(0));
    int step = 0;
    for (auto _ : state) {
        const int s = side - 2 * (step++ % 32);
        QImage surface = *makeRasterSurface(s, s);
        Renderer renderer(surface, RendererOptions{nullptr, engine.fontMgr});
        drawArtboard(project, artboard, renderer, 0);
        renderer.flush();
        benchmark::DoNotOptimize(surface.constBits());
    }
}
BENCHMARK(BM_DrawReleaseLayoutNewSize)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

// The same at successive instants of an animated loop: nothing can be reused between frames.
void BM_DrawReleaseLayoutAnimated(benchmark::State& state) {
    const RenderEngine& engine = loadRenderEngine();
    Project project = scenes::releaseLayout();
    Animation pulse;
    pulse.kind = AnimationKind::Pulse;
    ElementList elements = project.elements;
    // Elements are shared, so each is copied, given the pulse and put back at its own index, which
    // keeps the painting order.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Element e = *elements[i];
        e.animation = pulse;
        elements = elements.replaced(i, share(std::move(e)));
    }
    project.elements = elements;
    const Artboard& artboard = *primaryArtboard(project);
    QImage surface = *makeRasterSurface(1080, 1080);
    double t = 0;
    for (auto _ : state) {
        Renderer renderer(surface, RendererOptions{nullptr, engine.fontMgr});
        drawArtboard(project, artboard, renderer, t);
        renderer.flush();
        // Passes draw at 0, 100, 200 and so on, so no two ask for the same instant.
        t += 100;
    }
}
BENCHMARK(BM_DrawReleaseLayoutAnimated)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace murafel
