// Frames for comparing GIF encoders on equal input:
//   gif_frames render OUT.rgba          20 RGBA frames, 1080×1080, of an animated release scene
//   gif_frames encode IN.rgba W H FPS OUT.gif   our encoder over such raw frames
// Other encoders read the same raw file (ImageMagick: rgba:, ffmpeg: -f rawvideo).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "export/export_pipeline.h"
#include "export/gif_encoder.h"
#include "render/scenes.h"

using namespace murafel;

namespace {

Project animatedScene() {
    Animation shift;
    shift.kind = AnimationKind::GradientShift;
    shift.durationMs = 2000;
    Project project = scenes::emptyProject(GradientBackground{
        scenes::gradient(GradientKind::Linear, 35,
                         {{"#12c2e9", 0}, {"#c471ed", 0.5}, {"#f64f59", 1}}),
        shift});
    Animation pulse;
    pulse.kind = AnimationKind::Pulse;
    pulse.durationMs = 1000;
    Element title = scenes::text("YA DISPONIBLE", {0.1, 0.4, 0.8, 0.2}, 0.1, 800);
    title.animation = pulse;
    scenes::add(project, title);
    Element star = scenes::withBox(
        makeStickerElement(scenes::stickerSpec("estrella"), 1, 0.22, StickerFinish::Pegatina),
        {0.4, 0.1, 0.2, 0.2});
    star.animation = pulse;
    scenes::add(project, star);
    return project;
}

int render(const std::string& out) {
    const Project project = animatedScene();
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

int encode(const std::string& in, int width, int height, double fps, const std::string& out) {
    std::ifstream file(in, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(file)), {});
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    std::vector<GifFrame> frames;
    for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        frames.push_back({std::vector<std::uint8_t>(raw.begin() + at, raw.begin() + at + frameBytes),
                          1000 / fps});
    }
    GifOptions options;
    options.width = width;
    options.height = height;
    const auto bytes = encodeGif(frames, options);
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "render") return render(args[1]);
    if (args.size() == 6 && args[0] == "encode") {
        return encode(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                      std::atof(args[4].c_str()), args[5]);
    }
    std::cerr << "uso: gif_frames render OUT.rgba | encode IN.rgba W H FPS OUT.gif\n";
    return 2;
}
