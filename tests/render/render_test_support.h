#pragma once

// Helpers for the drawing-layer tests: blank canvases, unpremultiplied pixel reads, a renderer
// over the built-in fonts.

#include <QColor>
#include <QImage>
#include <memory>

#include "render/render_engine.h"
#include "render/renderer.h"

namespace murafel::testing_support {

inline QImage blankCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The pixel as straight (not premultiplied) 8-bit RGBA.
inline QColor pixelAt(const QImage& image, int x, int y) {
    return QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
}

inline int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

inline RendererOptions engineOptions() {
    return RendererOptions{nullptr, loadRenderEngine().fontMgr};
}

}  // namespace murafel::testing_support
