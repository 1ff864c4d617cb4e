/*
 * Paints an artboard through a Renderer: placements are resolved for the whole project, the
 * background goes first, and the elements follow in project order, later ones over earlier ones.
 * paintElement turns an element's placement, rotation and animation at `timeMs` into a renderer
 * transform, then passes its body to the painter for that type. Those painters share an
 * ElementFrame and work in local pixels from (0, 0) to (w, h), so they need not know where the
 * element sits. Placement i belongs to element i, and renderer state pushed for one element must
 * be popped before the next.
 */
#include "render/draw_artboard.h"

#include <algorithm>

#include "model/labels.h"
#include "model/placement.h"
#include "render/animation.h"
#include "render/catalog.h"

namespace murafel {

namespace {

// What every part of one element's painting needs to know.
struct ElementFrame {
    // Both references are borrowed for a single paintElement call, so a frame must not outlive it.
    Renderer& renderer;
    const Project& project;
    double w = 0, h = 0;  // the box in pixels; painting happens in (0, 0, w, h)
    double canvasHeight = 0;
    double scale = 1;  // the placement's scale
    // Strokes, outlines and shadow offsets are fractions of this, so they do not change with the
    // element's box. With an artboard 1080 high and a scale of 0.5 it is 540, and a stroke width
    // of 0.01 comes to 5.4 pixels.
    double unit = 0;   // U: the artboard height times the placement's scale
    double phase = 0;  // gradient phase of the element's animation
    Rect local() const { return {0, 0, w, h}; }
};

// Gives null for an unknown id, and both callers then draw nothing. The pointer is borrowed from
// the project.
const Asset* findAsset(const Project& project, const std::string& id) {
    const auto& assets = *project.assets;
    const auto it = assets.find(id);
    return it == assets.end() ? nullptr : &*it->second;
}

void paintBackground(const Project& project, const Artboard& artboard, Renderer& renderer,
                     double timeMs) {
    const double W = renderer.width(), H = renderer.height();
    const Rect canvas{0, 0, W, H};
    std::visit(
        [&](const auto& background) {
            using T = std::decay_t<decltype(background)>;
            if constexpr (std::is_same_v<T, SolidBackground>) {
                renderer.drawRect(canvas, SolidFill{background.color});
            } else if constexpr (std::is_same_v<T, GradientBackground>) {
                // Only the gradient phase of the animation state is used for a background; its
                // offset, rotation, scale and alpha have no effect here.
                const auto state = evaluateAnimation(background.animation, timeMs);
                renderer.drawRect(
                    canvas, resolveGradient(background.gradient, canvas, state.gradientPhase));
            } else if constexpr (std::is_same_v<T, ImageBackground>) {
                const Asset* asset = findAsset(project, background.assetId);
                if (!asset) return;
                const auto fitted = fitImage(asset->width, asset->height, canvas, background.fit);
                ImageDrawOptions options;
                options.source = fitted.source;
                // Blur is a fraction of the shorter side, so it looks alike at any output size:
                // 0.01 on 1920 × 1080 is 10.8 pixels.
                options.blur = background.effects.blur * std::min(W, H);
                options.grayscale = background.effects.grayscale;
                options.brightness = background.effects.brightness;
                options.tint = background.effects.tint;
                renderer.drawImage(background.assetId, fitted.dest, options);
            }
        },
        artboard.background);
}

void paintText(const ElementFrame& f, const TextBody& text) {
    const Rect local = f.local();
    // The paint is resolved against the whole box, before any fitting, so a gradient does not
    // depend on the size the text ends up with.
    const auto fill = resolvePaint(text.style.paint, local, f.phase);
    TextSpec spec = textSpecFor(text.text, text.style, f.canvasHeight, f.scale, fill);
    if (text.style.autoFit) spec = fitText(f.renderer, spec, local);
    f.renderer.drawText(local, spec);
}

void paintImage(const ElementFrame& f, const ImageBody& image) {
    const Asset* asset = findAsset(f.project, image.assetId);
    if (!asset) return;
    // Corner radius and blur are fractions of the box's shorter side: in a 400 × 200 box, a radius
    // of 0.1 is 20 pixels.
    const double m = std::min(f.w, f.h);
    const auto fitted = fitImage(asset->width, asset->height, f.local(), ImageFit::Cover);
    ImageDrawOptions options;
    options.source = fitted.source;
    options.cornerRadius = image.cornerRadius * m;
    options.blur = image.effects.blur * m;
    options.grayscale = image.effects.grayscale;
    options.brightness = image.effects.brightness;
    options.tint = image.effects.tint;
    f.renderer.drawImage(image.assetId, fitted.dest, options);
}

// The corner radius follows the box while the stroke width follows `unit`, so resizing a shape
// changes its rounding but not its line thickness. Where both are present, the stroke is drawn
// after the fill and lies on top.
void paintShape(const ElementFrame& f, const ShapeBody& shape) {
    const Rect local = f.local();
    const double radius = shape.cornerRadius * std::min(f.w, f.h);
    const double strokeWidth = shape.stroke ? shape.stroke->width * f.unit : 0;
    switch (shape.shape) {
        // A line runs across the middle of its box and ignores any fill; its slope comes from the
        // element's rotation. Without a stroke nothing is drawn.
        case ShapeKind::Line:
            if (shape.stroke) {
                f.renderer.drawLine({0, f.h / 2}, {f.w, f.h / 2}, shape.stroke->color, strokeWidth);
            }
            break;
        case ShapeKind::Rect:
            if (shape.fill)
                f.renderer.drawRect(local, resolvePaint(*shape.fill, local, f.phase), radius);
            if (shape.stroke) {
                f.renderer.drawStroke(local, shape.stroke->color, strokeWidth, radius, false);
            }
            break;
        case ShapeKind::Ellipse:
            if (shape.fill)
                f.renderer.drawEllipse(local, resolvePaint(*shape.fill, local, f.phase));
            if (shape.stroke)
                f.renderer.drawStroke(local, shape.stroke->color, strokeWidth, 0, true);
            break;
    }
}

// Stands in for a sticker whose id is not in the catalogue: a rounded square as wide as the
// shorter side, centred in the box. In 300 × 200 it starts at (50, 0), is 200 wide and has a 4
// pixel stroke. The stroke never gets thinner than one pixel.
void paintStickerPlaceholder(const ElementFrame& f) {
    const double m = std::min(f.w, f.h);
    f.renderer.drawStroke({(f.w - m) / 2, (f.h - m) / 2, m, m}, "#8a8a8a", std::max(1.0, 0.02 * m),
                          0.12 * m, false);
}

// One layer of a sticker: every shape in `color`, through an opacity layer when the colour
// carries an alpha of its own.
void paintStickerLayer(Renderer& renderer, const StickerDef& sticker, const std::string& color,
                       const PathPlacement& placement, double strokeWidth, double blur) {
    const LayerColor layer = splitLayerColor(color);
    if (layer.alpha <= 0) return;
    const bool faded = layer.alpha < 1;
    // The alpha is applied once to the finished layer. Drawn at 0.5 each, two overlapping shapes
    // would reach 0.75 where they cross.
    if (faded) renderer.pushOpacity(layer.alpha);
    for (const auto& shape : sticker.shapes) {
        renderer.drawPath(shape.d, placement, {layer.color, shape.evenOdd, strokeWidth, blur});
    }
    if (faded) renderer.popOpacity();
}

// Paints from back to front: shadow, outline, then the body, which hides the inner half of the
// outline.
void paintSticker(const ElementFrame& f, const StickerBody& body) {
    const StickerDef* sticker = stickerById(body.stockId);
    if (!sticker) {
        paintStickerPlaceholder(f);
        return;
    }
    const PathPlacement placement =
        containPlacement(sticker->viewBox.width, sticker->viewBox.height, f.w, f.h);
    // Must come before toViewBox is used, since that divides by this scale.
    if (placement.scale <= 0) return;
    // Element measures in the viewBox's units.
    auto toViewBox = [&](double v) { return v * f.unit / placement.scale; };
    // Centred on the edge: the body covers the inner half, so the visible outline is `width`.
    const double outlineWidth = body.outline ? 2 * toViewBox(body.outline->width) : 0;

    if (body.shadow) {
        PathPlacement moved = placement;
        // The offset of a placement is in pixels, unlike the blur, so it is not divided by the
        // scale. Passing outlineWidth as well makes the shadow as wide as the outlined sticker.
        moved.dx += body.shadow->dx * f.unit;
        moved.dy += body.shadow->dy * f.unit;
        paintStickerLayer(f.renderer, *sticker, body.shadow->color, moved, outlineWidth,
                          toViewBox(body.shadow->blur));
    }
    if (body.outline && outlineWidth > 0) {
        paintStickerLayer(f.renderer, *sticker, body.outline->color, placement, outlineWidth, 0);
    }
    for (const auto& shape : sticker->shapes) {
        // A tint replaces the colour of every shape, so a sticker of several colours becomes a
        // single-coloured silhouette.
        const std::string color = body.tint ? *body.tint : std::string(shape.color);
        f.renderer.drawPath(shape.d, placement, {color, shape.evenOdd, 0, 0});
    }
}

// Takes one of three routes: the platform's name as text when there is no logo, paths for a vector
// logo, or an image for a raster one. The text fills the whole cell, while both kinds of logo stay
// inside `cell.icon`.
void paintBadgeIcon(const ElementFrame& f, const BadgesBody& badges, const BadgeCell& cell) {
    const PlatformLogo* logo = logoOf(cell.platform);
    if (!logo) {
        // No artwork: the platform's name stands in for it, fitted to the whole cell.
        TextSpec spec;
        spec.text = std::string(platformName(cell.platform));
        spec.fontFamily = badges.labelStyle ? badges.labelStyle->fontFamily : "Inter";
        spec.fontWeight = badges.labelStyle ? badges.labelStyle->fontWeight : 700;
        spec.italic = false;
        // Starting size for fitText below: 30 pixels in a cell 100 high.
        spec.fontSize = 0.3 * cell.cell.height;
        spec.letterSpacing = 0;
        spec.lineHeight = 1.05;
        spec.align = TextAlign::Center;
        // Same white or black choice as vectorShapeColor makes, so the name matches logos drawn
        // without a brand colour. The label style lends only its family and weight.
        spec.fill = SolidFill{badges.iconVariant == IconVariant::White ? "#ffffff" : "#000000"};
        f.renderer.drawText(cell.cell, fitText(f.renderer, spec, cell.cell));
        return;
    }
    if (logo->kind == LogoKind::Vector) {
        PathPlacement placement = containPlacement(logo->viewBox.width, logo->viewBox.height,
                                                   cell.icon.width, cell.icon.height);
        // containPlacement is given only the icon's size, so its result is relative to the icon's
        // corner and has to be moved to where the icon sits in the box.
        placement.dx += cell.icon.x;
        placement.dy += cell.icon.y;
        const IconVariant variant = logoVariant(*logo, badges.iconVariant);
        for (const auto& shape : logo->shapes) {
            f.renderer.drawPath(
                shape.d, placement,
                {std::string(vectorShapeColor(shape, variant)), shape.evenOdd, 0, 0});
        }
        return;
    }
    const auto choice = rasterFile(*logo, badges.iconVariant, badges.iconTint);
    // Empty when a raster logo lists no files; the icon is then left out.
    if (!choice) return;
    const auto fitted =
        fitImage(choice->file.width, choice->file.height, cell.icon, ImageFit::Contain);
    ImageDrawOptions options;
    options.source = fitted.source;
    options.recolor = choice->recolor;
    f.renderer.drawImage("@icon/" + std::string(choice->file.file), fitted.dest, options);
}

void paintBadges(const ElementFrame& f, const BadgesBody& badges) {
    const auto cells =
        layoutBadges(f.local(), badges.platforms, badges.layout, badges.gap, badges.showNames);
    for (const auto& cell : cells) {
        paintBadgeIcon(f, badges, cell);
        if (!cell.label || !badges.labelStyle) continue;
        const auto& style = *badges.labelStyle;
        // Resolved against each label's own rectangle, so a gradient starts afresh for each badge
        // instead of running across the row.
        const auto fill = resolvePaint(style.paint, *cell.label, f.phase);
        TextSpec spec = textSpecFor(std::string(platformName(cell.platform)), style, f.canvasHeight,
                                    f.scale, fill);
        if (style.autoFit) spec = fitText(f.renderer, spec, *cell.label);
        f.renderer.drawText(*cell.label, spec);
    }
}

void paintElement(const Project& project, const Element& element,
                  const ResolvedPlacement& placement, Renderer& renderer, double timeMs) {
    // Groups paint nothing themselves. Leaving here, before any save or pushOpacity, keeps the
    // renderer's state balanced.
    if (element.type() == ElementType::Group || !placement.visible || element.opacity <= 0) {
        return;
    }
    const double W = renderer.width(), H = renderer.height();
    const Rect box = toPixels(placement.box, W, H);
    if (box.width <= 0 || box.height <= 0) return;
    const AnimationState state = evaluateAnimation(element.animation, timeMs);
    // The two multiply: an element at 0.5 whose animation is at 0.5 is painted at 0.25.
    const double opacity = element.opacity * state.alpha;
    if (opacity <= 0) return;

    const double w = box.width, h = box.height;
    renderer.save();
    // Moves the origin to the box's centre, turns and scales there, then steps back by half the
    // box, so both happen around the centre. Animation offsets are fractions of the box and come
    // before the rotation, so they follow the artboard's axes. A 200 × 100 box at (100, 50) has
    // its centre at (200, 100); an offsetX of 0.1 moves that to (220, 100).
    renderer.translate(box.x + w / 2 + state.offsetX * w, box.y + h / 2 + state.offsetY * h);
    renderer.rotate(element.rotation + state.rotation);
    renderer.scale(state.scale, state.scale);
    renderer.translate(-w / 2, -h / 2);
    // One layer for the whole element, so its parts fade together without showing overlaps.
    const bool faded = opacity < 1;
    if (faded) renderer.pushOpacity(opacity);

    // Filled by position, so the order must match the fields of ElementFrame.
    const ElementFrame frame{
        renderer, project, w, h, H, placement.scale, H * placement.scale, state.gradientPhase};
    std::visit(
        [&](const auto& body) {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, TextBody>)
                paintText(frame, body);
            else if constexpr (std::is_same_v<T, ImageBody>)
                paintImage(frame, body);
            else if constexpr (std::is_same_v<T, ShapeBody>)
                paintShape(frame, body);
            else if constexpr (std::is_same_v<T, StickerBody>)
                paintSticker(frame, body);
            else if constexpr (std::is_same_v<T, BadgesBody>)
                paintBadges(frame, body);
        },
        element.body);

    // Undone in reverse order: the opacity layer was opened inside the saved state, so it closes
    // before restore.
    if (faded) renderer.popOpacity();
    renderer.restore();
}

}  // namespace

// Wraps the renderer's measureText as the callback that the general fitText expects, so text is
// fitted with the measurements of the renderer that draws it.
TextSpec fitText(Renderer& renderer, const TextSpec& spec, const Rect& rect) {
    return fitText(
        [&renderer](const TextSpec& s, double width) { return renderer.measureText(s, width); },
        spec, rect);
}

// Paints elements from `from` up to but not including `to`, without clearing, so successive parts
// can build up one picture. `to` is clamped to the element count: with 5 elements, 3 to 10 paints
// indices 3 and 4. Placements are still resolved for the whole project, which keeps index i valid
// for both lists.
void drawArtboardPart(const Project& project, const Artboard& artboard, Renderer& renderer,
                      double timeMs, bool background, std::size_t from, std::size_t to) {
    const auto placements = resolveAll(project, artboard);
    if (background) paintBackground(project, artboard, renderer, timeMs);
    to = std::min(to, project.elements.size());
    for (std::size_t i = from; i < to; ++i)
        paintElement(project, *project.elements[i], placements[i], renderer, timeMs);
}

// Clears first, so nothing from an earlier frame shows through a background that is transparent or
// whose image is missing.
void drawArtboard(const Project& project, const Artboard& artboard, Renderer& renderer,
                  double timeMs) {
    const auto placements = resolveAll(project, artboard);
    renderer.clear();
    paintBackground(project, artboard, renderer, timeMs);
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        paintElement(project, *project.elements[i], placements[i], renderer, timeMs);
    }
}

}  // namespace murafel
