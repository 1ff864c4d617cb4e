#pragma once

// Paragraph layout over the built-in faces: line breaking at a width, alignment, letter spacing,
// an explicit line pitch, and the glyph outlines to paint. Text is shaped once at a fixed
// reference size and scaled, so any floating-point font size lays out exactly and the result
// never depends on a screen's resolution or on hinting.

#include <QPainterPath>

#include "render/render_engine.h"
#include "render/render_types.h"

namespace murafel {

struct TextLayoutResult {
    // Glyph outlines with the paragraph's top-left corner at (0, 0), in pixels; empty when not
    // asked for.
    QPainterPath glyphs;
    double width = 0;   // the longest line
    double height = 0;  // line count × line pitch
    int lineCount = 0;
};

// Lays a text block out at `width` pixels. Only its text, weight, italic, size, letter
// spacing, line height and alignment matter here. Results are cached, so asking again is cheap.
TextLayoutResult layoutText(const FontManager& fonts, const TextSpec& spec, double width,
                            bool withGlyphs);

}  // namespace murafel
