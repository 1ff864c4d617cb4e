// Video export pieces at the size of a Reel (1080 × 1920): the BT.709 4:2:0 conversion of one
// frame from the renderer's premultiplied surface, H.264 encoding of one loop, and a whole
// 15 s export drawn on worker threads (bench/video_compare.sh times it beside FFmpeg).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "export/export_pipeline.h"
#include "export/h264_encoder.h"
#include "export/yuv.h"
#include "render/scenes.h"

using namespace murafel;

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

Project reel() {
    Project project = scenes::animatedRelease();
    Artboard tall = *primaryArtboard(project);
    tall.ratio = {16, 9};
    // Replaces the whole list, so the tall copy is the only artboard left for primaryArtboard to
    // find.
    project.artboards = {ArtboardPtr::make(tall)};
    return project;
}

void BM_Yuv420Bt709(benchmark::State& state) {
    // A drawn frame: every pixel different, some transparent.
    std::vector<std::uint8_t> bgra(std::size_t(kWidth) * kHeight * 4);
    // The product is shifted before the cast keeps its low eight bits: i = 1, 2, 3 give 4, 9, 13.
    for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<std::uint8_t>(i * 37 >> 3);
    Yuv420 out;
    for (auto _ : state) {
        toYuv420Bt709(bgra.data(), kWidth, kHeight, kWidth * 4, PixelLayout::BgraPremultiplied,
                      out);
        benchmark::DoNotOptimize(out.y.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Yuv420Bt709)->Unit(benchmark::kMillisecond);

void BM_H264Loop(benchmark::State& state) {
    const Project project = reel();
    const RenderEngine& engine = loadRenderEngine();
    std::vector<Yuv420> frames(60);
    // Sixty frames over 2000 ms are 33.3 ms apart, matching the encoder's 30 per second. The last
    // is at 1966.7 ms, since 2000 would repeat the first. Drawing them here keeps rendering out of
    // the time.
    for (int k = 0; k < 60; ++k)
        renderVideoFrame(engine, project, *primaryArtboard(project), kWidth, kHeight,
                         k * 2000 / 60.0, frames[std::size_t(k)]);
    for (auto _ : state) {
        // A new encoder for each pass, so no pass continues the previous stream; its setup is
        // timed as well.
        H264Encoder encoder({kWidth, kHeight, 30, videoBitRate(kWidth, kHeight, 30),
                             static_cast<int>(state.range(0))});
        std::size_t bytes = 0;
        for (const auto& frame : frames) bytes += encoder.encode(frame).data.size();
        state.counters["KB"] = double(bytes) / 1024;
    }
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_H264Loop)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReelExport15s(benchmark::State& state) {
    const Project project = reel();
    ExportRequest request;
    request.format = "mp4";
    request.ratio = {16, 9};
    // The height is the longer side, so the export comes out at 1920 high.
    request.longestSide = kHeight;
    request.loopDurationMs = project.loopDurationMs;
    request.durationMs = 15000;
    for (auto _ : state) {
        const ExportRun run = paintExport(project, *primaryArtboard(project), request, {});
        state.counters["MB"] = double(run.size) / (1 << 20);
    }
}
// Wall clock, because drawing happens on worker threads whose CPU time the main thread's would not
// show. Three iterations are fixed, as each one is a whole export.
BENCHMARK(BM_ReelExport15s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
