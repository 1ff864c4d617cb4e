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

// fitText measuring with the renderer's text layout.
TextSpec fitText(Renderer& renderer, const TextSpec& spec, const Rect& rect);

}  // namespace murafel
