#pragma once

// The drawing context every picture of an artboard goes through, on screen and in files. A
// Renderer is cheap: make one per frame over the target image; it keeps no engine object
// between calls beyond the painter it draws with.

#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/image_cache.h"
#include "render/render_engine.h"
#include "render/render_types.h"

namespace murafel {

class PixelCache;

struct RendererOptions {
    ImageCache* images = nullptr;  // the shared cache when null
    std::shared_ptr<const FontManager> fontMgr;
    PixelCache* pixels = nullptr;  // the masks and filtered images kept; the shared cache when null
};

class Renderer {
  public:
    // Draws into `target`, which must be ARGB32 premultiplied and outlive the renderer.
    Renderer(QImage& target, RendererOptions options);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int width() const;
    int height() const;
    const std::vector<double>& opacities() const;

    void save();
    void restore();
    void translate(double dx, double dy);
    void rotate(double degrees);  // clockwise for positive angles
    void scale(double sx, double sy);

    // Everything drawn until the matching popOpacity is composited source-over at `alpha`.
    void pushOpacity(double alpha);
    void popOpacity();

    void clear();
    void drawRect(const Rect& rect, const ResolvedFill& fill, double radius = 0);
    void drawEllipse(const Rect& rect, const ResolvedFill& fill);
    void drawPath(std::string_view d, const PathPlacement& placement, const PathPaint& paint);
    void drawLine(Point p1, Point p2, const std::string& color, double width);
    void drawStroke(const Rect& rect, const std::string& color, double width, double radius,
                    bool isEllipse);
    void drawImage(const std::string& key, const Rect& dest, const ImageDrawOptions& options);
    void drawText(const Rect& rect, const TextSpec& spec);
    TextMeasure measureText(const TextSpec& spec, double width);

    // Finishes every pending layer so the target holds the picture.
    void flush();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace murafel
