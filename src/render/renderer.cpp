#include "render/renderer.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

#include "render/blur.h"
#include "render/fill_brush.h"
#include "render/image_filters.h"
#include "render/path_data.h"
#include "render/pixel_cache.h"
#include "render/text_layout.h"

namespace murafel {

namespace {

// Miter joins are cut off beyond four times the stroke width, as in SVG.
constexpr double kMiterLimit = 4;

bool finite(double v) { return std::isfinite(v); }

// A negative size is turned round instead of rejected: x 100 with width -40 becomes x 60 with
// width 40.
QRectF normalised(const Rect& r) { return QRectF(r.x, r.y, r.width, r.height).normalized(); }

bool hasArea(const QRectF& r) {
    return finite(r.x()) && finite(r.y()) && r.width() > 0 && r.height() > 0 && finite(r.width()) &&
           finite(r.height());
}

// A rounded rectangle with the same radius on both axes of every corner; radii that do not fit
// shrink to half the shorter side.
QPainterPath shapePath(const QRectF& r, double radius) {
    QPainterPath path;
    // A radius of 50 on an 80 × 40 rectangle shrinks to 20; a radius of zero or less gives plain
    // corners.
    double fit = std::min(radius, std::min(r.width(), r.height()) / 2);
    if (fit > 0)
        path.addRoundedRect(r, fit, fit);
    else
        path.addRect(r);
    return path;
}

// How the transform scales each local axis.
QPointF axisScales(const QTransform& m) {
    // The rows (m11, m12) and (m21, m22) are the images of the unit x and y vectors, so their
    // lengths give the scale whatever the rotation. A scale of 2 turned by 90 degrees has m11 = 0
    // and m12 = 2, and still yields 2.
    return {std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22())};
}

// The scale a length undergoes on average: the geometric mean of the axis scales.
double lengthScale(const QTransform& m) {
    QPointF s = axisScales(m);
    // Scales of 4 and 1 average to 2, which keeps the area factor of 4.
    return std::sqrt(s.x() * s.y());
}

// Layer buffers, kept for reuse between frames and renderers. Every pooled buffer is fully
// transparent: a released buffer is cleared where it was drawn on.
class LayerPool {
  public:
    // Hands over a free buffer of exactly this size, or allocates one outside the lock. The result
    // is null when allocation fails, and the caller has to cope with that.
    QImage acquire(QSize size) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->size() == size) {
                    QImage image = std::move(*it);
                    free_.erase(it);
                    return image;
                }
            }
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) image.fill(Qt::transparent);
        return image;
    }

    // Takes the buffer back once its painter has ended. dirty must cover the pixels that were
    // drawn, because whatever lies outside it would show up in the next layer that gets this
    // buffer. An empty dirty area clears nothing.
    void release(QImage image, const QRect& dirty) {
        if (image.isNull()) return;
        QRect area = dirty & image.rect();
        uchar* bits = image.bits();
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(bits + y * image.bytesPerLine() + area.left() * 4, 0,
                        std::size_t(area.width()) * 4);
        std::lock_guard lock(mutex_);
        free_.push_front(std::move(image));
        qsizetype bytes = 0;
        for (auto it = free_.begin(); it != free_.end();) {
            // The newest buffers come first, so the oldest are dropped. At 3840 × 2160 a buffer
            // takes about 31.6 MiB: two fit in the 80 MiB, and a third brings the sum to about 95
            // and is freed.
            bytes += it->sizeInBytes();
            // Elements nest layers two deep at most (an element's opacity, a sticker layer's).
            if (std::distance(free_.begin(), it) >= kKept || bytes > kKeptBytes)
                it = free_.erase(it);
            else
                ++it;
        }
    }

  private:
    static constexpr std::ptrdiff_t kKept = 3;
    static constexpr qsizetype kKeptBytes = qsizetype(80) << 20;
    std::mutex mutex_;
    std::list<QImage> free_;
};

// A transparent coverage surface the canvas's size, one per drawing thread, on which unblurred
// masks are rasterised before their part is copied out; it is cleared where it was drawn on.
QImage& scratchMask(QSize size) {
    thread_local QImage scratch;
    if (scratch.size() != size) {
        scratch = QImage(size, QImage::Format_Alpha8);
        if (!scratch.isNull()) scratch.fill(0);
    }
    return scratch;
}

LayerPool& layerPool() {
    static LayerPool* pool = new LayerPool;
    return *pool;
}

// The comma after each number keeps neighbours apart in a key: 1 and 23 cannot read as 12 and 3.
// Nine significant digits tell floats apart, while doubles that differ only beyond them share a
// key.
std::string numbers(std::initializer_list<double> values) {
    std::string out;
    char buffer[32];
    for (double v : values) {
        std::snprintf(buffer, sizeof buffer, "%.9g,", v);
        out += buffer;
    }
    return out;
}

}  // namespace

struct Renderer::Impl {
    struct Layer {
        double alpha = 1;
        QImage image;
        // Declared after image so that it is destroyed first; a painter must not outlive the image
        // it paints on.
        std::unique_ptr<QPainter> painter;
        QRect dirty;  // where anything was drawn, in device pixels
    };

    QImage& target;
    ImageCache* images;
    PixelCache* pixels;
    // May be empty until the first text call, which then takes the manager of the process-wide
    // engine.
    std::shared_ptr<const FontManager> fonts;
    std::unique_ptr<QPainter> basePainter;
    std::vector<double> opacities;
    std::vector<std::unique_ptr<Layer>> layers;  // parallel to opacities
    QTransform xform;
    std::vector<QTransform> saved;
    int hidden = 0;  // layers of opacity 0 in force: nothing drawn shows

    Impl(QImage& t, RendererOptions options)
        : target(t),
          images(options.images ? options.images : &ImageCache::shared()),
          pixels(options.pixels ? options.pixels : &PixelCache::shared()),
          fonts(std::move(options.fontMgr)) {}

    bool skip() const { return hidden > 0 || target.isNull(); }

    // The innermost layer that has pixels (one whose buffer could not be allocated draws
    // straight into the layer below).
    Layer* topLayer() {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            if ((*it)->painter) return it->get();
        return nullptr;
    }

    QImage& surface() {
        Layer* top = topLayer();
        return top ? top->image : target;
    }

    // The painter of the surface drawn on, in the current transform, anti-aliased.
    QPainter& painter() {
        QPainter* p = nullptr;
        if (Layer* top = topLayer()) {
            p = top->painter.get();
        } else {
            if (!basePainter) basePainter = std::make_unique<QPainter>(&target);
            p = basePainter.get();
        }
        // State left by the previous call is reset here, so a caller may change the pen, opacity
        // or transform without restoring them. Clipping is not reset: whoever sets a clip must
        // undo it.
        p->setTransform(xform);
        p->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p->setOpacity(1);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::NoBrush);
        return *p;
    }

    // Records that device area `r` may have changed, so the layer composites and clears it.
    void touch(const QRectF& r) {
        Layer* top = topLayer();
        if (!top) return;
        // An area that is not finite counts as the whole canvas. The two extra pixels on each side
        // leave room for anti-aliased edges; recording too much costs time, recording too little
        // leaves stale pixels in the pool.
        QRect area = finite(r.x()) && finite(r.y()) && finite(r.width()) && finite(r.height())
                         ? r.toAlignedRect().adjusted(-2, -2, 2, 2)
                         : target.rect();
        top->dirty |= area & target.rect();
    }

    void touchLocal(const QRectF& local, double pad, const QTransform& m) {
        // The pad is in local units and is added before mapping, so it grows with the transform.
        touch(m.mapRect(local.adjusted(-pad, -pad, pad, pad)));
    }

    void fill(const QPainterPath& path, const QBrush& brush, const QTransform& m) {
        QPainter& p = painter();
        p.setTransform(m);
        p.fillPath(path, brush);
        // controlPointRect encloses the curves and is cheaper than their exact bounds; it may be
        // larger, which does no harm here.
        touchLocal(path.controlPointRect(), 0, m);
    }

    void stroke(const QPainterPath& path, const QPen& pen, const QTransform& m) {
        QPainter& p = painter();
        p.setTransform(m);
        p.strokePath(path, pen);
        // Miter tips reach beyond half the stroke width, hence the wider pad: a width of 3 adds 3
        // × 4 / 2 + 1 = 7 units.
        touchLocal(path.controlPointRect(), pen.widthF() * kMiterLimit / 2 + 1, m);
    }

    // Paints `color` through the coverage of `path` (filled, or stroked with `pen`) under
    // transform `m`, blurred with a Gaussian of `sigma` device pixels when sigma > 0 (outside the
    // shape fades to transparent). `shape`, when given, names the path and pen for the cache of
    // masks: a shape that stays put is rasterised (and blurred) once, not every frame.
    void paintMask(const QPainterPath& path, const QPen* pen, const QTransform& m,
                   const QColor& color, double sigma, const std::string* shape) {
        if (color.alpha() == 0) return;
        const QRect canvas = target.rect();
        std::string key;
        CachedPixels mask;
        if (shape) {
            key = *shape;
            key += numbers({m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy(), sigma,
                            pen ? pen->widthF() : -1.0, double(canvas.width()),
                            double(canvas.height())});
            mask = pixels->find(key);
        }
        if (mask.image.isNull()) {
            mask = coverage(path, pen, m, sigma);
            if (mask.image.isNull()) return;
            if (shape) pixels->put(key, mask);
        }
        painter();  // makes sure the surface is being painted and owns its pixels
        const QRect visible = QRect(mask.origin, mask.image.size()) & canvas;
        paintThroughMask(surface(), visible, mask.image, mask.origin, color);
        touch(visible);
    }

    CachedPixels coverage(const QPainterPath& path, const QPen* pen, const QTransform& m,
                          double sigma) const {
        const double pad = pen ? pen->widthF() * kMiterLimit / 2 : 0;
        const QRectF device = m.mapRect(path.controlPointRect().adjusted(-pad, -pad, pad, pad));
        if (!finite(device.width()) || !finite(device.height())) return {};
        const int margin = sigma > 0 ? int(std::ceil(3 * std::min(sigma, 1000.0))) + 2 : 2;
        const QRect canvas = target.rect();
        // Shapes farther than the blur's reach from the canvas cannot show.
        const QRect area = device.toAlignedRect().adjusted(-margin, -margin, margin, margin) &
                           canvas.adjusted(-margin, -margin, margin, margin);
        if (area.isEmpty()) return {};
        const auto rasterise = [&](QImage& surface, const QTransform& at, const QRect& clip) {
            QPainter mp(&surface);
            mp.setClipRect(clip);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.setTransform(at);
            if (pen) {
                QPen black = *pen;
                black.setColor(Qt::black);
                mp.strokePath(path, black);
            } else {
                mp.fillPath(path, Qt::black);
            }
        };
        if (sigma > 0) {
            QImage mask(area.size(), QImage::Format_Alpha8);
            if (mask.isNull()) return {};
            mask.fill(0);
            rasterise(mask, m * QTransform::fromTranslate(-area.x(), -area.y()), mask.rect());
            gaussianBlur(mask, sigma, sigma, BlurEdge::Transparent);
            return {mask, area.topLeft()};
        }
        // Unblurred, the path is rasterised where it lies on the canvas, not moved to the
        // mask's corner: moved, the rasteriser's rounding of a rare edge pixel could differ
        // by one from painting it directly.
        const QRect inside = area & canvas;
        if (inside.isEmpty()) return {};
        QImage& scratch = scratchMask(canvas.size());
        if (scratch.isNull()) return {};
        rasterise(scratch, m, inside);  // so it is clean again once that part is cleared
        QImage mask = scratch.copy(inside);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            std::memset(scratch.scanLine(y) + inside.left(), 0, std::size_t(inside.width()));
        if (mask.isNull()) return {};
        return {mask, inside.topLeft()};
    }

    void drawPrepared(QPainter& p, const std::string& key, const QImage& image,
                      const QRectF& source, const QRectF& dest, const std::optional<QColor>& tone,
                      const std::optional<ColorMatrix>& matrix, double blur, bool clipped);
};

Renderer::Renderer(QImage& target, RendererOptions options)
    : impl_(std::make_unique<Impl>(target, std::move(options))) {}

Renderer::~Renderer() { flush(); }

int Renderer::width() const { return impl_->target.width(); }
int Renderer::height() const { return impl_->target.height(); }
const std::vector<double>& Renderer::opacities() const { return impl_->opacities; }

// Saves the transform alone; opacity layers are closed by popOpacity, independently of save and
// restore.
void Renderer::save() { impl_->saved.push_back(impl_->xform); }

void Renderer::restore() {
    if (impl_->saved.empty()) return;
    impl_->xform = impl_->saved.back();
    impl_->saved.pop_back();
}

// Later calls act inside earlier ones: translate(10, 0) followed by scale(2, 2) sends x = 5 to 10
// + 2 × 5 = 20.
void Renderer::translate(double dx, double dy) { impl_->xform.translate(dx, dy); }
void Renderer::rotate(double degrees) { impl_->xform.rotate(degrees); }
void Renderer::scale(double sx, double sy) { impl_->xform.scale(sx, sy); }

// Opens a group that is blended as a whole, so overlapping shapes inside it do not show through
// one another. An entry is pushed even when no buffer is needed, which keeps opacities and layers
// in step for popOpacity. The list keeps alpha as given, while the layer clamps it to 0..1 and
// treats a value that is not finite as 0.
void Renderer::pushOpacity(double alpha) {
    impl_->opacities.push_back(alpha);
    auto layer = std::make_unique<Impl::Layer>();
    layer->alpha = finite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
    if (layer->alpha <= 0) {
        ++impl_->hidden;
    } else if (!impl_->skip()) {
        layer->image = layerPool().acquire(impl_->target.size());
        if (!layer->image.isNull()) layer->painter = std::make_unique<QPainter>(&layer->image);
    }
    impl_->layers.push_back(std::move(layer));
}

void Renderer::popOpacity() {
    if (impl_->opacities.empty()) return;
    impl_->opacities.pop_back();
    // The layer leaves the stack before the blending below, so that painter() and touch() refer to
    // the surface underneath it.
    std::unique_ptr<Impl::Layer> layer = std::move(impl_->layers.back());
    impl_->layers.pop_back();
    if (layer->alpha <= 0) {
        --impl_->hidden;
        return;
    }
    // No buffer was obtained, either inside a hidden group or because allocation failed, so there
    // is nothing to blend or give back.
    if (!layer->painter) return;
    layer->painter->end();
    if (!layer->dirty.isEmpty() && !impl_->skip()) {
        QPainter& p = impl_->painter();
        // The layer already holds device pixels; applying the current transform would place them
        // twice.
        p.setTransform(QTransform());
        p.setOpacity(layer->alpha);
        p.drawImage(layer->dirty.topLeft(), layer->image, layer->dirty);
        p.setOpacity(1);
        // The surface below has now changed in the same area. If it is a layer itself, it must
        // know this to blend and clear those pixels in its turn.
        impl_->touch(layer->dirty);
    }
    layerPool().release(std::move(layer->image), layer->dirty);
}

void Renderer::clear() {
    if (impl_->skip()) return;
    if (Impl::Layer* top = impl_->topLayer()) {
        // Wiping the dirty area is enough, because a layer starts out transparent and drawing
        // records where it went. Layers below keep their content.
        QRect area = top->dirty;
        QImage& image = top->image;
        uchar* bits = image.bits();
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(bits + y * image.bytesPerLine() + area.left() * 4, 0,
                        std::size_t(area.width()) * 4);
        top->dirty = QRect();
        return;
    }
    impl_->painter();
    std::memset(impl_->target.bits(), 0, std::size_t(impl_->target.sizeInBytes()));
}

void Renderer::drawRect(const Rect& rect, const ResolvedFill& fill, double radius) {
    QRectF r = normalised(rect);
    if (impl_->skip() || !hasArea(r)) return;
    std::optional<QBrush> brush = brushFor(fill);
    if (!brush) return;
    if (radius > 0) {
        impl_->fill(shapePath(r, radius), *brush, impl_->xform);
        return;
    }
    // Rectangles take Qt's faster rectangle rasteriser.
    QPainter& p = impl_->painter();
    // Works in the current transform, which painter() has just set.
    p.fillRect(r, *brush);
    impl_->touchLocal(r, 0, impl_->xform);
}

void Renderer::drawEllipse(const Rect& rect, const ResolvedFill& fill) {
    QRectF r = normalised(rect);
    if (impl_->skip() || !hasArea(r)) return;
    std::optional<QBrush> brush = brushFor(fill);
    if (!brush) return;
    QPainterPath path;
    path.addEllipse(r);
    impl_->fill(path, *brush, impl_->xform);
}

void Renderer::drawPath(std::string_view d, const PathPlacement& placement,
                        const PathPaint& paint) {
    if (impl_->skip()) return;
    const QPainterPath* path = cachedPath(d, paint.evenOdd);
    if (!path || path->isEmpty()) return;
    const QTransform m = QTransform::fromScale(placement.scale, placement.scale) *
                         QTransform::fromTranslate(placement.dx, placement.dy) * impl_->xform;
    const QColor color = toQColor(paint.color);
    const bool stroked = paint.strokeWidth > 0 && finite(paint.strokeWidth);
    QPen pen(color, stroked ? paint.strokeWidth : 0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    // Sigma is half the blur, in path units: it follows the placement and the transform.
    const double sigma = paint.blur > 0 && finite(paint.blur) ? paint.blur / 2 * lengthScale(m) : 0;
    // Through masks kept in the pixel cache, blurred or not: a sticker that stays put is
    // rasterised (and its wide outline stroked) once, then only blended. The mask holds the
    // coverage Qt's rasteriser gives the path where it lies, blended as Qt blends a solid
    // colour, so the pixels are those of filling and stroking it directly.
    std::string shape = paint.evenOdd ? "pe|" : "pn|";
    shape += d;
    shape += '|';
    impl_->paintMask(*path, nullptr, m, color, sigma, &shape);
    if (stroked) impl_->paintMask(*path, &pen, m, color, sigma, &shape);
}

void Renderer::drawLine(Point p1, Point p2, const std::string& color, double width) {
    if (impl_->skip()) return;
    // A width that is not positive and finite becomes Qt's zero-width pen, which draws a one-pixel
    // line whatever the transform.
    QPen pen(toQColor(color), width > 0 && finite(width) ? width : 0, Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    QPainter& p = impl_->painter();
    p.setPen(pen);
    p.drawLine(QPointF(p1.x, p1.y), QPointF(p2.x, p2.y));
    impl_->touchLocal(QRectF(QPointF(p1.x, p1.y), QPointF(p2.x, p2.y)).normalized(),
                      pen.widthF() / 2 + 1, impl_->xform);
}

void Renderer::drawStroke(const Rect& rect, const std::string& color, double width, double radius,
                          bool isEllipse) {
    QRectF r = normalised(rect);
    // Unlike drawRect, a rectangle flat in one direction is accepted, as its outline is still a
    // visible line; one flat in both directions is skipped.
    if (impl_->skip() || !finite(r.width()) || !finite(r.height()) ||
        (r.width() <= 0 && r.height() <= 0))
        return;
    QPainterPath path;
    if (isEllipse)
        path.addEllipse(r);
    else
        path = shapePath(r, radius);
    QPen pen(toQColor(color), width > 0 && finite(width) ? width : 0, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    impl_->stroke(path, pen, impl_->xform);
}

void Renderer::Impl::drawPrepared(QPainter& p, const std::string& key, const QImage& image,
                                  const QRectF& source, const QRectF& dest,
                                  const std::optional<QColor>& tone,
                                  const std::optional<ColorMatrix>& matrix, double blur,
                                  bool clipped) {
    std::string filters;
    if (tone) {
        filters += 'r';
        filters += std::to_string(tone->rgba());
    }
    if (matrix)
        for (float v : *matrix) filters += numbers({v});
    const std::string common =
        key + '|' + std::to_string(image.cacheKey()) + '|' +
        numbers({source.x(), source.y(), source.width(), source.height(), blur}) + filters;
    auto prepare = [&](QSize size, double ax, double bx, double ay, double by, double sigmaX,
                       double sigmaY) {
        QImage buffer(size, QImage::Format_ARGB32_Premultiplied);
        if (buffer.isNull()) return buffer;
        resampleStrict(image, source, buffer, ax, bx, ay, by);
        if (tone) recolor(buffer, *tone);
        if (matrix) applyColorMatrix(buffer, *matrix);
        if (blur > 0) gaussianBlur(buffer, sigmaX, sigmaY, BlurEdge::Clamp);
        return buffer;
    };

    const QRect canvas = target.rect();
    if (xform.type() <= QTransform::TxScale && xform.m11() > 0 && xform.m22() > 0) {
        // Axis-aligned: filter on the device pixel grid itself.
        const QRectF device = xform.mapRect(dest);
        const double sigmaX = blur / 2 * xform.m11(), sigmaY = blur / 2 * xform.m22();
        const int margin = blur > 0 ? int(std::ceil(3 * std::max(sigmaX, sigmaY))) + 2 : 0;
        const QRect area =
            device.toAlignedRect() & canvas.adjusted(-margin, -margin, margin, margin);
        if (area.isEmpty()) return;
        std::string cacheKey = "a|";
        cacheKey += common;
        cacheKey += numbers({device.x(), device.y(), device.width(), device.height(),
                             double(area.x()), double(area.y()), double(area.width()),
                             double(area.height()), sigmaX, sigmaY});
        QImage buffer = pixels->find(cacheKey).image;
        if (buffer.isNull()) {
            const double ax = source.width() / device.width();
            const double ay = source.height() / device.height();
            buffer = prepare(area.size(), ax, source.x() + (area.x() - device.x()) * ax, ay,
                             source.y() + (area.y() - device.y()) * ay, sigmaX, sigmaY);
            if (buffer.isNull()) return;
            pixels->put(cacheKey, {buffer, area.topLeft()});
        }
        p.setTransform(QTransform());
        if (clipped || device == QRectF(area)) {
            p.drawImage(area.topLeft(), buffer);
        } else {
            QBrush brush(buffer);
            brush.setTransform(QTransform::fromTranslate(area.x(), area.y()));
            p.fillRect(device, brush);
        }
        return;
    }

    // Rotated or mirrored: filter in the destination's own axes at device resolution, with a
    // one-pixel border so that smooth sampling at its edges stays inside the filtered pixels.
    QPointF scales = axisScales(xform);
    double sx = scales.x(), sy = scales.y();
    const double limit = 4096;  // beyond this the picture is filtered at a lower resolution
    if (dest.width() * sx > limit) sx = limit / dest.width();
    if (dest.height() * sy > limit) sy = limit / dest.height();
    if (!(sx > 0 && sy > 0)) return;
    const QSize size(int(std::ceil(dest.width() * sx)) + 2, int(std::ceil(dest.height() * sy)) + 2);
    const double sigmaX = blur / 2 * sx, sigmaY = blur / 2 * sy;
    std::string cacheKey = "g|";
    cacheKey += common;
    cacheKey += numbers({dest.width(), dest.height(), sx, sy});
    QImage buffer = pixels->find(cacheKey).image;
    if (buffer.isNull()) {
        const double ax = source.width() / (dest.width() * sx);
        const double ay = source.height() / (dest.height() * sy);
        buffer = prepare(size, ax, source.x() - ax, ay, source.y() - ay, sigmaX, sigmaY);
        if (buffer.isNull()) return;
        pixels->put(cacheKey, {buffer, QPoint()});
    }
    QBrush brush(buffer);
    brush.setTransform(QTransform::fromTranslate(-1, -1) * QTransform::fromScale(1 / sx, 1 / sy) *
                       QTransform::fromTranslate(dest.x(), dest.y()));
    p.setTransform(xform);
    p.fillRect(dest, brush);
}

void Renderer::drawImage(const std::string& key, const Rect& destRect,
                         const ImageDrawOptions& options) {
    if (impl_->skip()) return;
    const CachedImage cached = impl_->images->find(key);
    const QImage& image = cached.image;
    if (image.isNull()) return;
    QRectF dest = normalised(destRect);
    QRectF source = normalised(options.source);
    if (!hasArea(dest) || !hasArea(source)) return;
    // Sources are measured on the whole image: a smaller picture standing in for it takes the
    // same part of itself.
    if (cached.size != image.size() && !cached.size.isEmpty()) {
        const double kx = double(image.width()) / cached.size.width();
        const double ky = double(image.height()) / cached.size.height();
        source =
            QRectF(source.x() * kx, source.y() * ky, source.width() * kx, source.height() * ky);
    }
    // A source reaching outside the image draws only its inside part, where it would have been.
    const QRectF inside = source & QRectF(image.rect());
    if (inside.isEmpty()) return;
    if (inside != source) {
        const double kx = dest.width() / source.width(), ky = dest.height() / source.height();
        dest = QRectF(dest.x() + (inside.x() - source.x()) * kx,
                      dest.y() + (inside.y() - source.y()) * ky, inside.width() * kx,
                      inside.height() * ky);
        source = inside;
    }

    std::optional<QColor> tone;
    std::optional<ColorMatrix> matrix;
    if (options.recolor)
        tone = toQColor(*options.recolor);
    else
        matrix = grayscaleBrightnessMatrix(options.grayscale, options.brightness);
    const double blur = options.blur > 0 && finite(options.blur) ? options.blur : 0;
    const bool clipped = options.cornerRadius > 0 && finite(options.cornerRadius);

    QPainter& p = impl_->painter();
    p.save();
    if (clipped) p.setClipPath(shapePath(dest, options.cornerRadius), Qt::IntersectClip);
    // Filtered images, and plain ones on the pixel grid, are resampled once into the pixel
    // cache and then only copied; a plain image turned at an angle at about its own size goes
    // straight to Qt.
    // Qt samples without a prefilter, so an image shrunk at an angle goes the filtered way too.
    const QTransform& m = impl_->xform;
    const bool aligned = m.type() <= QTransform::TxScale && m.m11() > 0 && m.m22() > 0;
    const QPointF scales = axisScales(m);
    const bool shrunk = source.width() > 1.5 * dest.width() * scales.x() ||
                        source.height() > 1.5 * dest.height() * scales.y();
    if (!tone && !matrix && blur == 0 && !aligned && !shrunk)
        p.drawImage(dest, image, source);
    else
        impl_->drawPrepared(p, key, image, source, dest, tone, matrix, blur, clipped);
    if (options.tint && options.tint->opacity > 0) {
        QColor veil = toQColor(options.tint->color);
        veil.setAlphaF(float(std::min(1.0, options.tint->opacity)));
        p.setTransform(impl_->xform);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(dest, veil);
    }
    p.restore();
    impl_->touchLocal(dest, 0, impl_->xform);
}

void Renderer::drawText(const Rect& rect, const TextSpec& spec) {
    if (spec.text.empty() || impl_->skip()) return;
    if (!impl_->fonts) impl_->fonts = loadRenderEngine().fontMgr;
    TextLayoutResult layout = layoutText(*impl_->fonts, spec, rect.width, true);
    if (layout.glyphs.isEmpty()) return;
    // Centres the block vertically: 40 high in a rectangle of 100 starts 30 down. Text taller than
    // the rectangle starts at its top and runs over the bottom.
    const double top = rect.y + std::max(0.0, (rect.height - layout.height) / 2);
    const QPainterPath glyphs = layout.glyphs.translated(rect.x, top);
    const QTransform& m = impl_->xform;
    // Everything that places the glyphs: it names their masks in the pixel cache, so a text
    // that stays put is rasterised once. Gradient fills are painted directly.
    std::string geometry = "t|" + std::to_string(impl_->fonts->serial()) + '|';
    geometry += spec.text;
    geometry += '|';
    geometry += numbers({double(spec.fontWeight), spec.italic ? 1.0 : 0.0, spec.fontSize,
                         spec.letterSpacing, spec.lineHeight, double(int(spec.align)), rect.x,
                         rect.y, rect.width, rect.height});

    // Painted before the fill because the pen is centred on the outline: an opaque fill covers the
    // inner half, so a width of 4 shows 2 outside the glyphs.
    if (spec.stroke && spec.stroke->width > 0 && finite(spec.stroke->width)) {
        QPen pen(Qt::black, spec.stroke->width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(kMiterLimit);
        impl_->paintMask(glyphs, &pen, m, toQColor(spec.stroke->color), 0, &geometry);
    }
    // The shadow belongs to the fill pass: over the stroke, under the filled glyphs. Its blur is
    // the Gaussian sigma itself, in device pixels whatever the transform.
    if (spec.shadow && (spec.shadow->dx != 0 || spec.shadow->dy != 0 || spec.shadow->blur > 0)) {
        const double sigma =
            spec.shadow->blur > 0 && finite(spec.shadow->blur) ? spec.shadow->blur : 0;
        std::string shape = geometry;
        // The shifted glyphs make a different mask, so the offset joins the key. It is in local
        // units and scales with the transform, unlike sigma.
        shape += numbers({spec.shadow->dx, spec.shadow->dy});
        impl_->paintMask(glyphs.translated(spec.shadow->dx, spec.shadow->dy), nullptr, m,
                         toQColor(spec.shadow->color), sigma, &shape);
    }
    if (const auto* solid = std::get_if<SolidFill>(&spec.fill))
        impl_->paintMask(glyphs, nullptr, m, toQColor(solid->color), 0, &geometry);
    else if (std::optional<QBrush> brush = brushFor(spec.fill))
        impl_->fill(glyphs, *brush, m);
}

// Uses the same layout as drawText, so the sizes agree with what is drawn; it touches no pixels
// and also works while a hidden layer is open.
TextMeasure Renderer::measureText(const TextSpec& spec, double width) {
    if (!impl_->fonts) impl_->fonts = loadRenderEngine().fontMgr;
    TextLayoutResult layout = layoutText(*impl_->fonts, spec, width, false);
    return {layout.width, layout.height, layout.lineCount};
}

// Blends the layers still open, innermost first, and then ends the painter on the target so the
// caller can use the image. Drawing may go on afterwards: painter() opens a new one, and the
// current transform is kept.
void Renderer::flush() {
    while (!impl_->opacities.empty()) popOpacity();
    if (impl_->basePainter) {
        impl_->basePainter->end();
        impl_->basePainter.reset();
    }
}

}  // namespace murafel
