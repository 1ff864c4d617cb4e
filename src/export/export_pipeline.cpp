/*
 * Turns artboards into encoded stills, raw frames and small previews. Each picture follows one
 * path: a surface of the wanted size is allocated, paint() draws the artboard on it at an instant
 * of the loop, and the pixels are then encoded or read back. The thumbnail and preview functions
 * differ only in the artboard, long side and format they hand to renderThumbnail. paintExport
 * instead passes the painters to runExport as callbacks, which lets the export decide which frames
 * it needs.
 */
#include "export/export_pipeline.h"

#include <bit>
#include <cmath>

#include "model/error.h"
#include "render/draw_artboard.h"
#include "render/image_cache.h"
#include "render/image_codec.h"
#include "render/renderer.h"

namespace murafel {

namespace {

std::string sizeText(int width, int height) {
    return std::to_string(width) + "×" + std::to_string(height);
}

// Turns a failed allocation into an ExportError whose message ends in the size, such as
// "1920×1080", so callers always get a usable surface.
QImage surfaceOrFail(int width, int height, const std::string& failurePrefix) {
    auto surface = makeRasterSurface(width, height);
    if (!surface) throw MurafelError(failurePrefix + sizeText(width, height), "ExportError");
    return std::move(*surface);
}

// Flushes before returning, because callers read or encode the surface's pixels straight
// afterwards. The renderer lives only for this call, while the surface belongs to the caller.
void paint(const RenderEngine& engine, const Project& project, const Artboard& artboard,
           QImage& surface, double timeMs) {
    Renderer renderer(surface, RendererOptions{nullptr, engine.fontMgr});
    drawArtboard(project, artboard, renderer, timeMs);
    renderer.flush();
}

}  // namespace

EncodedBytes renderStill(const RenderEngine& engine, const Project& project,
                         const Artboard& artboard, const ExportPlan& plan) {
    QImage surface = surfaceOrFail(plan.width, plan.height, "No hay memoria para un lienzo de ");
    paint(engine, project, artboard, surface, 0);
    // PNG is the fallback: a format id other than "jpeg" or "webp" is encoded as PNG.
    ImageEncoding encoding = ImageEncoding::Png;
    if (plan.format.id == "jpeg") encoding = ImageEncoding::Jpeg;
    if (plan.format.id == "webp") encoding = ImageEncoding::WebP;
    // Converts a fractional quality to a whole percentage, rounding halves up: 0.926 gives 92.6,
    // then 93.1 after adding 0.5, and the floor is 93. A plan without a quality uses 100.
    const int quality =
        plan.quality ? static_cast<int>(std::floor(*plan.quality * 100 + 0.5)) : 100;
    auto bytes = encodeImage(surface, encoding, quality);
    if (!bytes) {
        throw MurafelError("Skia no pudo codificar a " + std::string(plan.format.label),
                           "ExportError");
    }
    return std::move(*bytes);
}

std::vector<std::uint8_t> renderFrame(const RenderEngine& engine, const Project& project,
                                      const Artboard& artboard, int width, int height,
                                      double timeMs) {
    QImage surface = surfaceOrFail(width, height, "No hay memoria para un lienzo de ");
    paint(engine, project, artboard, surface, timeMs);
    return readRgba(surface);
}

void renderVideoFrame(const RenderEngine& engine, const Project& project, const Artboard& artboard,
                      int width, int height, double timeMs, Yuv420& out) {
    QImage surface = surfaceOrFail(width, height, "No hay memoria para un lienzo de ");
    paint(engine, project, artboard, surface, timeMs);
    // The surface's 32-bit pixels lie in memory as B, G, R, A only on a little-endian machine, so
    // only there can they be converted in place. The stride comes from the image itself, as its
    // rows need not be assumed tightly packed.
    if constexpr (std::endian::native == std::endian::little) {
        // Premultiplied over nothing is the picture over black, which is what a video shows.
        toYuv420Bt709(surface.constBits(), width, height, static_cast<int>(surface.bytesPerLine()),
                      PixelLayout::BgraPremultiplied, out);
    } else {
        // On other byte orders the pixels go through an RGBA copy with a fixed channel order,
        // whose rows are exactly width * 4 bytes apart.
        const auto rgba = readRgba(surface);
        toYuv420Bt709(rgba.data(), width, height, width * 4, PixelLayout::Rgba, out);
    }
}

EncodedBytes renderPng(const RenderEngine& engine, const Project& project, const Artboard& artboard,
                       int longSide, double timeMs) {
    // The artboard's ratio and orientation fix the shape; longSide only sets the scale.
    const PixelSize size = pixelSize(artboard.ratio, artboard.orientation, longSide);
    QImage surface = surfaceOrFail(size.width, size.height, "No hay memoria para un lienzo de ");
    paint(engine, project, artboard, surface, timeMs);
    auto bytes = encodeImage(surface, ImageEncoding::Png, 100);
    if (!bytes) throw MurafelError("Skia no pudo codificar a PNG", "ExportError");
    return std::move(*bytes);
}

EncodedBytes renderThumbnail(const RenderEngine& engine, const Project& project,
                             const Artboard& artboard, int longSide, ThumbnailFormat format) {
    const PixelSize size = pixelSize(artboard.ratio, artboard.orientation, longSide);
    QImage surface =
        surfaceOrFail(size.width, size.height, "No hay memoria para una miniatura de ");
    paint(engine, project, artboard, surface, 0);
    // WebP trades some quality for size at 80; PNG is asked for at 100.
    auto bytes = format == ThumbnailFormat::WebP ? encodeImage(surface, ImageEncoding::WebP, 80)
                                                 : encodeImage(surface, ImageEncoding::Png, 100);
    if (!bytes) throw MurafelError("Skia no pudo codificar la miniatura", "ExportError");
    return std::move(*bytes);
}

EncodedBytes projectThumbnail(const Project& project) {
    return renderThumbnail(loadRenderEngine(), project, *primaryArtboard(project),
                           kProjectThumbnailSide, ThumbnailFormat::Png);
}

EncodedBytes versionPreview(const Project& project) {
    return renderThumbnail(loadRenderEngine(), project, *primaryArtboard(project),
                           kVersionPreviewSide, ThumbnailFormat::WebP);
}

ExportPreview exportPreview(const Project& project, Ratio ratio, Orientation orientation,
                            const std::string& label) {
    // Uses the same target selection as the real export, so the preview shows the artboard that
    // would be exported, and `temporary` tells the caller whether it was derived.
    const ExportTarget target = exportTarget(project, ratio, orientation, label);
    return {renderThumbnail(loadRenderEngine(), project, target.artboard, kExportPreviewSide,
                            ThumbnailFormat::Png),
            target.temporary};
}

EncodedBytes elementPreview(const Project& project, const Element& element) {
    // The element is drawn through a scene built for it, with its own project and artboard;
    // `scene` must stay alive until the thumbnail is encoded.
    const PreviewScene scene = elementPreviewScene(project, element);
    return renderThumbnail(loadRenderEngine(), scene.project, scene.artboard, kElementPreviewSide,
                           ThumbnailFormat::Png);
}

std::string elementPreviewImages(const Project& project, const Element& element) {
    std::string out;
    // Appends one "id:key;" pair per image, so asset "a1" with cache key 42 adds "a1:42;". The key
    // belongs to the cached image, so the text changes when that image is replaced even though the
    // asset id stays the same.
    const auto stamp = [&](const std::string& assetId) {
        out += assetId;
        out += ':';
        out += std::to_string(ImageCache::shared().get(assetId).cacheKey());
        out += ';';
    };
    if (const auto* image = element.as<ImageBody>()) stamp(image->assetId);
    // A missing primary artboard or a background that is not an image adds nothing; with no image
    // element either, the text is empty.
    if (const ArtboardPtr* primary = findArtboard(project, project.primaryArtboardId))
        if (const auto* bg = std::get_if<ImageBackground>(&(*primary)->background))
            stamp(bg->assetId);
    return out;
}

ExportRun paintExport(const Project& project, const Artboard& artboard,
                      const ExportRequest& request, const ExportProgressFn& onProgress,
                      const std::function<void()>& breathe, const ExportSink& write) {
    const RenderEngine& engine = loadRenderEngine();
    RunExportOptions options;
    options.onProgress = onProgress;
    options.breathe = breathe;
    options.write = write;
    // Frames of videos and animated WebPs are drawn on worker threads: the renderer's caches
    // are shared under locks, and each frame has its own surface.
    options.videoFrame = [&](const ExportPlan& plan, double timeMs, Yuv420& out) {
        renderVideoFrame(engine, project, artboard, plan.width, plan.height, timeMs, out);
    };
    // The callbacks borrow the engine, project and artboard by reference, so they may run only
    // while this call lasts. Still and frame painters return their pixels, whereas the video
    // painter set above fills a buffer supplied by its caller.
    return runExport(
        request,
        [&](const ExportPlan& plan) { return renderStill(engine, project, artboard, plan); },
        [&](const ExportPlan& plan, double timeMs) {
            return renderFrame(engine, project, artboard, plan.width, plan.height, timeMs);
        },
        options);
}

}  // namespace murafel
