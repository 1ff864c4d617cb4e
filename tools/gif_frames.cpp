// Frames for comparing GIF encoders on equal input:
//   gif_frames render OUT.rgba                          20 RGBA frames, 1080×1080, of a scene
//   gif_frames render-project FILE.murafel SIDE FPS OUT.rgba [ARTBOARD]
//                                                       the frames a GIF export of the project's
//                                                       primary artboard (or ARTBOARD) draws over
//                                                       one loop; prints W H N
//   gif_frames encode IN.rgba W H FPS OUT.gif           our encoder over such raw frames
//   gif_frames export FILE.murafel SIDE FPS LOOP_MS OUT.gif
//                                                       a whole GIF export of the primary
//                                                       artboard over a loop of LOOP_MS, as the
//                                                       app runs it (for time and peak memory)
//   gif_frames psnr IN.rgba W H FPS FILE.gif            mean PSNR (RGB, dB) of the GIF's (or an
//                                                       animated WebP's) frames,
//                                                       decoded by Qt and laid out on the FPS
//                                                       grid, against the raw frames; then the
//                                                       worst frame's
// Other encoders read the same raw file (ImageMagick: rgba:, ffmpeg: -f rawvideo).

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "document/op.h"
#include "export/export_pipeline.h"
#include "export/gif_encoder.h"
#include "render/image_cache.h"
#include "render/image_codec.h"
#include "render/scenes.h"
#include "storage/container.h"
#include "storage/file_io.h"

using namespace murafel;

namespace {

Bytes readAll(const std::string& path) {
    auto bytes = readWholeFile(path);
    if (!bytes) throw std::runtime_error("no existe " + path);
    return std::move(*bytes);
}

int render(const std::string& out) {
    const Project project = scenes::animatedRelease();
    const RenderEngine& engine = loadRenderEngine();
    std::ofstream file(out, std::ios::binary);
    for (int k = 0; k < 20; ++k) {
        const auto pixels =
            renderFrame(engine, project, *primaryArtboard(project), 1080, 1080, k * 100.0);
        file.write(reinterpret_cast<const char*>(pixels.data()),
                   static_cast<std::streamsize>(pixels.size()));
    }
    return file ? 0 : 1;
}

// The project with every stored edit applied and its images decoded into the shared cache.
Project loadProject(const std::string& path) {
    ProjectBundle bundle = unpack(readAll(path));
    const Project project =
        replayHistory(bundle.document, bundle.history, bundle.manifest.snapshotSeq);
    loadRenderEngine();
    for (const auto& file : bundle.assets)
        if (auto image = decodeImage(file.read()))
            ImageCache::shared().set(file.name(), std::move(*image));
    return project;
}

ExportRequest gifRequest(const Artboard& artboard, double side, double fps, double loopMs) {
    ExportRequest request;
    request.ratio = artboard.ratio;
    request.orientation = artboard.orientation;
    request.format = "gif";
    request.longestSide = side;
    request.fps = fps;
    request.loopDurationMs = loopMs;
    return request;
}

int exportGif(const std::string& in, double side, double fps, double loopMs,
              const std::string& out) {
    const Project project = loadProject(in);
    const Artboard& artboard = *primaryArtboard(project);
    FileReplacer file(out, out + ".tmp");
    const ExportRun run =
        paintExport(project, artboard, gifRequest(artboard, side, fps, loopMs), {}, {},
                    [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
    file.commit();
    std::cout << run.plan.width << "x" << run.plan.height << " " << run.plan.frameCount
              << " fotogramas, " << run.size << " bytes\n";
    return 0;
}

int renderProject(const std::string& in, double side, double fps, const std::string& out,
                  const std::string& artboardId) {
    const Project project = loadProject(in);
    const RenderEngine& engine = loadRenderEngine();
    const ArtboardPtr* chosen = artboardId.empty() ? nullptr : findArtboard(project, artboardId);
    if (!artboardId.empty() && !chosen) throw std::runtime_error("no existe " + artboardId);
    const Artboard& artboard = chosen ? **chosen : *primaryArtboard(project);
    const ExportPlan plan = planExport(gifRequest(artboard, side, fps, project.loopDurationMs));
    std::ofstream file(out, std::ios::binary);
    for (double t : plan.frameTimes) {
        const auto pixels = renderFrame(engine, project, artboard, plan.width, plan.height, t);
        file.write(reinterpret_cast<const char*>(pixels.data()),
                   static_cast<std::streamsize>(pixels.size()));
    }
    std::cout << plan.width << " " << plan.height << " " << plan.frameCount << "\n";
    return file ? 0 : 1;
}

int encode(const std::string& in, int width, int height, double fps, const std::string& out) {
    const Bytes raw = readAll(in);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    std::vector<GifFrame> frames;
    for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        frames.push_back(
            {std::vector<std::uint8_t>(raw.begin() + at, raw.begin() + at + frameBytes),
             1000 / fps});
    }
    GifOptions options;
    options.width = width;
    options.height = height;
    const auto bytes = encodeGif(frames, options);
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return 0;
}

int psnr(const std::string& in, int width, int height, double fps, const std::string& gif) {
    const Bytes raw = readAll(in);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    const std::size_t count = raw.size() / frameBytes;
    // The format from the content: GIF, or an animated WebP to compare with.
    QImageReader reader(QString::fromStdString(gif));
    reader.setDecideFormatFromContent(true);
    std::vector<QImage> shown;  // one per instant of the FPS grid
    double clockMs = 0;
    const double periodMs = 1000 / fps;
    while (shown.size() < count) {
        const QImage image = reader.read();
        if (image.isNull()) break;
        clockMs += reader.nextImageDelay();
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        // Every instant before the end of this frame's delay shows it.
        while (shown.size() < count && double(shown.size()) * periodMs < clockMs - 1e-6)
            shown.push_back(rgba);
    }
    if (shown.size() != count) {
        std::cerr << "el GIF da " << shown.size() << " fotogramas y se esperaban " << count << "\n";
        return 1;
    }
    double sum = 0, worst = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < count; ++k) {
        const auto* want = reinterpret_cast<const unsigned char*>(raw.data() + k * frameBytes);
        double squared = 0;
        for (int y = 0; y < height; ++y) {
            const uchar* got = shown[k].constScanLine(y);
            const unsigned char* row = want + std::size_t(y) * width * 4;
            for (int x = 0; x < width * 4; x += 4)
                for (int c = 0; c < 3; ++c) {
                    const double d = double(got[x + c]) - double(row[x + c]);
                    squared += d * d;
                }
        }
        const double mse = squared / (3.0 * width * height);
        const double db = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
        sum += db;
        worst = std::min(worst, db);
    }
    std::printf("%.2f %.2f\n", sum / double(count), worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "render") return render(args[1]);
    if ((args.size() == 5 || args.size() == 6) && args[0] == "render-project")
        return renderProject(args[1], std::atof(args[2].c_str()), std::atof(args[3].c_str()),
                             args[4], args.size() == 6 ? args[5] : std::string());
    if (args.size() == 6 && args[0] == "encode") {
        return encode(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                      std::atof(args[4].c_str()), args[5]);
    }
    if (args.size() == 6 && args[0] == "export") {
        return exportGif(args[1], std::atof(args[2].c_str()), std::atof(args[3].c_str()),
                         std::atof(args[4].c_str()), args[5]);
    }
    if (args.size() == 6 && args[0] == "psnr") {
        return psnr(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                    std::atof(args[4].c_str()), args[5]);
    }
    std::cerr << "uso: gif_frames render OUT.rgba | render-project PROYECTO.murafel LADO FPS "
                 "OUT.rgba [ARTBOARD] | encode IN.rgba W H FPS OUT.gif | export PROYECTO.murafel "
                 "LADO FPS BUCLE_MS "
                 "OUT.gif | psnr IN.rgba W H FPS GIF\n";
    return 2;
}
