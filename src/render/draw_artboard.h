#pragma once

// The single painting path of the system: one artboard of a project at one instant of the loop,
// as drawing calls on a Renderer. The live canvas, exports, thumbnails and previews all call it.

#include "model/artboard.h"
#include "model/project.h"
#include "render/paint_geometry.h"
#include "render/renderer.h"

namespace murafel {

// Clears the target and paints the background and every element in order. Missing images,
// stickers or logos draw their fallbacks; it only fails with "Proyecto {id} sin artboard
// principal" when a placement needs a primary artboard the project lacks.
void drawArtboard(const Project& project, const Artboard& artboard, Renderer& renderer,
                  double timeMs = 0);

// Part of that painting, without clearing the target: the background when asked, then the
// elements whose indices are in [from, to), in order. The live canvas keeps the parts that do not
// change from one frame to the next as layers of their own and repaints only the rest.
void drawArtboardPart(const Project& project, const Artboard& artboard, Renderer& renderer,
                      double timeMs, bool background, std::size_t from, std::size_t to);

// fitText measuring with the renderer's text layout.
TextSpec fitText(Renderer& renderer, const TextSpec& spec, const Rect& rect);

}  // namespace murafel
