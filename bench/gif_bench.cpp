// GIF encoding of an export-sized animation: 20 frames of 1080 × 1080 of a template-like scene,
// on one thread and on several, and its hot pieces (quantizer, dithering, LZW) on one frame;
// then a whole export as the app runs it, drawing frames while the encoder streams them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "export/export_pipeline.h"
#include "export/gif_encoder.h"
#include "render/scenes.h"

using namespace murafel;

namespace {

// Builds one fixed set of frames on first use and shares it among all the benchmarks but the last.
// The encoder takes the whole set; the quantizer, dithering and LZW ones take frame 3 and run the
// stages before theirs ahead of the timed loop, so each figure covers a single stage. The export
// benchmark draws a project of its own and throws away the streamed bytes.
constexpr int kSide = 1080;
constexpr int kFrames = 20;
constexpr double kPi = 3.14159265358979323846;

struct Stop {
    double at;
    double r, g, b;
};

// A diagonal multi-stop gradient that slides along its axis, a pulsing disc, a title bar, two
// flat badges and a thin frame: smooth areas for the dithering and flat ones for the LZW runs.
GifFrame sceneFrame(int k) {
    // The stops must ascend from 0 to 1 with no two at the same place: the search below walks them
    // in order and the interpolation divides by the gap between neighbours.
    static constexpr std::array<Stop, 4> stops = {
        {{0.0, 38, 12, 74}, {0.35, 176, 38, 120}, {0.7, 246, 128, 56}, {1.0, 252, 226, 120}}};
    const double phase = double(k) / kFrames;
    // One full cycle over the 20 frames, between 120 and 240: frame 5 has phase 0.25 and radius
    // 240, frame 15 has radius 120.
    const double radius = 180 + 60 * std::sin(2 * kPi * phase);
    GifFrame frame;
    frame.delayMs = 100;
    frame.pixels.resize(std::size_t(kSide) * kSide * 4);
    std::uint8_t* p = frame.pixels.data();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x, p += 4) {
            // x + y reaches 2158 at the far corner, so the first term runs from 0 to 1. Dropping
            // the whole part then wraps the shifted value into the range of the stops; in frame 0
            // the far corner lands on exactly 1 and wraps to 0, the first colour.
            double t = (x + y) / (2.0 * (kSide - 1)) + 0.25 * phase;
            t -= std::floor(t);
            // Starts at 1 so that s - 1 is a valid stop. For t = 0.5 it ends at 2, between 0.35
            // and 0.7, with f about 0.43 and a red of about 206.
            std::size_t s = 1;
            while (s + 1 < stops.size() && t > stops[s].at) ++s;
            const Stop& a = stops[s - 1];
            const Stop& b = stops[s];
            const double f = (t - a.at) / (b.at - a.at);
            double r = a.r + (b.r - a.r) * f;
            double g = a.g + (b.g - a.g) * f;
            double bl = a.b + (b.b - a.b) * f;

            const double dx = x - kSide / 2.0;
            const double dy = y - kSide * 0.45;
            // Squared distances avoid a root per pixel. At its largest the disc spans y 246 to
            // 726, clear of the badges and the title bar.
            if (dx * dx + dy * dy < radius * radius) {
                r = 255, g = 236, bl = 200;
            }
            if (y > 860 && y < 960 && x > 140 && x < 940) r = 16, g = 16, bl = 24;  // title bar
            if (y > 120 && y < 200 && x > 80 && x < 330) r = 30, g = 215, bl = 96;  // badge
            if (y > 120 && y < 200 && x > 750 && x < 1000) r = 250, g = 250, bl = 250;
            if (x < 12 || y < 12 || x >= kSide - 12 || y >= kSide - 12) r = g = bl = 255;
            // The conversion drops the fraction; interpolated values stay between two stops, so
            // they fit a byte.
            p[0] = std::uint8_t(r);
            p[1] = std::uint8_t(g);
            p[2] = std::uint8_t(bl);
            p[3] = 255;
        }
    }
    return frame;
}

const std::vector<GifFrame>& scene() {
    // Built once, by the first caller and before its timed loop. The 20 frames then hold about 93
    // MB until the program ends.
    static const std::vector<GifFrame> frames = [] {
        std::vector<GifFrame> out;
        for (int k = 0; k < kFrames; ++k) out.push_back(sceneFrame(k));
        return out;
    }();
    return frames;
}

void BM_EncodeGif(benchmark::State& state) {
    const std::vector<GifFrame>& frames = scene();
    const GifOptions options{.width = kSide, .height = kSide, .threads = int(state.range(0))};
    std::size_t size = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = encodeGif(frames, options);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["gif_MB"] = double(size) / (1 << 20);
    // Items are frames here, so the rate reads as frames per second; the single-stage benchmarks
    // count pixels.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kFrames);
}
// Wall time, because the CPU time of the calling thread alone would leave out work done on other
// threads.
BENCHMARK(BM_EncodeGif)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Quantize(benchmark::State& state) {
    const GifFrame& frame = scene()[3];
    for (auto _ : state) {
        Palette palette = quantize(frame.pixels, 256);
        benchmark::DoNotOptimize(palette.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Quantize)->Unit(benchmark::kMillisecond);

void BM_FloydSteinberg(benchmark::State& state) {
    const GifFrame& frame = scene()[3];
    // Made outside the loop, so that only the dithering is timed.
    const Palette palette = quantize(frame.pixels, 256);
    for (auto _ : state) {
        std::vector<std::uint8_t> indices = floydSteinberg(frame.pixels, kSide, kSide, palette);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_FloydSteinberg)->Unit(benchmark::kMillisecond);

void BM_Lzw(benchmark::State& state) {
    const GifFrame& frame = scene()[3];
    const std::vector<std::uint8_t> indices =
        floydSteinberg(frame.pixels, kSide, kSide, quantize(frame.pixels, 256));
    std::size_t size = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = lzwEncode(indices, 8);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    // Encoded bytes per pixel index, at one byte an index: 0.25 means a quarter of the size.
    state.counters["ratio"] = double(size) / double(indices.size());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_Lzw)->Unit(benchmark::kMillisecond);

void BM_ExportGif1080(benchmark::State& state) {
    loadRenderEngine();
    const Project project = scenes::animatedRelease();
    ExportRequest request;
    request.ratio = {1, 1};
    request.format = "gif";
    request.longestSide = 1080;
    request.fps = 10;
    request.loopDurationMs = 2000;
    std::size_t size = 0;
    for (auto _ : state) {
        const ExportRun run = paintExport(project, *primaryArtboard(project), request, {}, {},
                                          [](std::span<const std::uint8_t>) {});
        size = run.size;
    }
    state.counters["gif_MB"] = double(size) / (1 << 20);
    // The 20 is 10 frames a second over 2000 ms; a change to either value in the request has to be
    // carried here by hand.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 20);
}
BENCHMARK(BM_ExportGif1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
