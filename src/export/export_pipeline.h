#pragma once

// Pictures of artboards: the still and frame painters of an export, and the thumbnails and
// previews the rest of the system keeps or shows. Everything is drawn by drawArtboard on an
// offscreen surface, so files look exactly like the canvas.

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_plan.h"
#include "export/export_run.h"
#include "render/render_engine.h"

namespace murafel {

// The plan's size at time 0, encoded as its format asks. Fails with "No hay memoria para un
// lienzo de {width}×{height}" or "Skia no pudo codificar a {label}".
EncodedBytes renderStill(const RenderEngine& engine, const Project& project,
                         const Artboard& artboard, const ExportPlan& plan);
// RGBA, not premultiplied, of one instant of the loop.
std::vector<std::uint8_t> renderFrame(const RenderEngine& engine, const Project& project,
                                      const Artboard& artboard, int width, int height,
                                      double timeMs);

// One instant as Y'CbCr 4:2:0 (BT.709), over black: a video's frame, without an RGBA read-back.
void renderVideoFrame(const RenderEngine& engine, const Project& project, const Artboard& artboard,
                      int width, int height, double timeMs, Yuv420& out);

// One artboard at a long side and an instant of the loop, as PNG: a preview by script.
EncodedBytes renderPng(const RenderEngine& engine, const Project& project, const Artboard& artboard,
                       int longSide, double timeMs);

enum class ThumbnailFormat { Png, WebP };
// A small picture at time 0: PNG, or WebP at quality 80.
EncodedBytes renderThumbnail(const RenderEngine& engine, const Project& project,
                             const Artboard& artboard, int longSide = 360,
                             ThumbnailFormat format = ThumbnailFormat::Png);

inline constexpr int kProjectThumbnailSide = 360;
inline constexpr int kVersionPreviewSide = 320;
inline constexpr int kExportPreviewSide = 320;
inline constexpr int kElementPreviewSide = 128;

// The working copy's thumbnail: the primary artboard, PNG, long side 360.
EncodedBytes projectThumbnail(const Project& project);
// A saved version's preview: the primary artboard, WebP, long side 320.
EncodedBytes versionPreview(const Project& project);
// The export dialog's preview: the artboard the export would draw, PNG, long side 320.
struct ExportPreview {
    EncodedBytes png;
    bool temporary = false;  // drawn on an artboard derived from the primary one
};
ExportPreview exportPreview(const Project& project, Ratio ratio, Orientation orientation,
                            const std::string& label);
// A gallery item's or an image's small preview, PNG, long side 128.
EncodedBytes elementPreview(const Project& project, const Element& element);
// The decoded images that preview draws (the element's own, the background's), as a text that
// changes whenever one of them is decoded or replaced, as a quick picture is by its whole image:
// a preview kept by its caller is drawn again when it changes.
std::string elementPreviewImages(const Project& project, const Element& element);

// Draws every frame of the request and encodes them, handing the file to `write` as it is made
// (kept in the run's bytes without one); `breathe` runs between frames, so the window stays
// alive.
ExportRun paintExport(const Project& project, const Artboard& artboard,
                      const ExportRequest& request, const ExportProgressFn& onProgress,
                      const std::function<void()>& breathe = {}, const ExportSink& write = {});

}  // namespace murafel
