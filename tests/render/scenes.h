/*
 * Builds small projects in memory and paints them onto a QImage through the render engine. A scene
 * starts from emptyProject, registers its assets, then appends finished elements; paintPrimary
 * draws the result at a chosen size and instant. Pictures take two routes that meet at the asset
 * id: coverAsset puts the pixels in the shared ImageCache, while addAsset puts the description in
 * the project. A scene with a cover needs both. The cache is process-wide, so building a cover
 * again under the same id sets that entry again.
 */
#pragma once

// Small projects that exercise every kind of painting, shared by the golden-image tests and the
// painting benchmarks. Images are drawn procedurally so no test file is needed.

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "model/project.h"
#include "render/catalog.h"
#include "render/draw_artboard.h"
#include "render/image_cache.h"
#include "render/image_codec.h"
#include "render/render_engine.h"

namespace murafel::scenes {

// The primary artboard at a long side and an instant, as exports draw it.
inline QImage paintPrimary(const Project& project, int longSide, double timeMs = 0) {
    const RenderEngine& engine = loadRenderEngine();
    // Both the artboard and the surface below are dereferenced directly, so the project must have
    // a primary artboard and longSide must give a size that a surface can be made for.
    const Artboard& artboard = *primaryArtboard(project);
    const PixelSize size = pixelSize(artboard.ratio, artboard.orientation, longSide);
    QImage surface = *makeRasterSurface(size.width, size.height);
    Renderer renderer(surface, RendererOptions{nullptr, engine.fontMgr});
    drawArtboard(project, artboard, renderer, timeMs);
    // The renderer paints into surface, so its work is flushed before the image is handed back.
    renderer.flush();
    return surface;
}

// A cover-like picture: a diagonal gradient with a few discs, put in the shared cache.
inline Asset coverAsset(const std::string& id, int width = 600, int height = 600) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor("#ff6a3d"));
    g.setColorAt(0.5, QColor("#9a1750"));
    g.setColorAt(1, QColor("#1a1a40"));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#ffd166"));
    // Both radii come from the width, so the disc stays round when the picture is not square. At
    // 600 by 600 it is centred on (180, 210) with radius 108.
    p.drawEllipse(QPointF(width * 0.3, height * 0.35), width * 0.18, width * 0.18);
    p.setBrush(QColor("#06d6a0"));
    p.drawEllipse(QPointF(width * 0.72, height * 0.7), width * 0.12, width * 0.12);
    // Painting ends before the image is shared with the cache, so no painter is active on pixels
    // that two QImage objects hold.
    p.end();
    ImageCache::shared().set(id, image);
    Asset asset;
    asset.id = id;
    // Nothing is written at this path: the pixels exist just in the cache, and the asset carries
    // the metadata.
    asset.path = "assets/" + id;
    asset.mimeType = "image/png";
    asset.width = width;
    asset.height = height;
    asset.source = UserFileSource{"portada.png"};
    return asset;
}

inline Project emptyProject(Background background, Ratio ratio = {1, 1},
                            Orientation orientation = Orientation::Vertical) {
    NewProjectOptions options;
    options.ratio = ratio;
    options.orientation = orientation;
    options.background = std::move(background);
    options.name = "Escena";
    return newProject(options);
}

// Copies the map, changes the copy and swaps it in, so another Project that shares the old map
// does not see the new asset. An asset with an id already present replaces the earlier one.
inline void addAsset(Project& project, const Asset& asset) {
    AssetMap assets = *project.assets;
    assets[asset.id] = AssetPtr::make(asset);
    project.assets = Shared<AssetMap>::make(std::move(assets));
}

inline void add(Project& project, Element element) {
    // Inserting at size() appends, so the elements keep the order of the add calls.
    project.elements =
        project.elements.inserted(project.elements.size(), share(std::move(element)));
}

inline Element withBox(Element e, Box box) {
    e.box = box;
    return e;
}

inline StickerSpec stickerSpec(std::string_view id) {
    const StickerDef* def = stickerById(id);
    // An id missing from the catalogue still gives a spec, with the id in both text fields and 36
    // for both numbers, so the scene builds without reading a null definition.
    return def ? stickerSpecOf(*def) : StickerSpec{std::string(id), std::string(id), 36, 36, false};
}

inline Gradient gradient(GradientKind kind, double angle, std::vector<GradientStop> stops) {
    Gradient g;
    g.kind = kind;
    g.angle = angle;
    g.stops = std::move(stops);
    return g;
}

inline Element text(const std::string& content, Box box, double fontSize, int weight) {
    Element e = withBox(makeTextElement(content), box);
    auto& style = std::get<TextBody>(e.body).style;
    // The size is stored as given. The scenes pass fractions such as 0.065, not pixels.
    style.fontSize = fontSize;
    style.fontWeight = weight;
    return e;
}

// A typical release layout: blurred cover background, the cover with rounded corners, three
// texts with shadow, a strip of badges and two stickers with the "pegatina" finish.
inline Project releaseLayout() {
    // The cover comes first because the background and the image element both refer to it by id.
    const Asset cover = coverAsset("portada-escena");
    ImageEffects blurred;
    blurred.blur = 0.06;
    blurred.brightness = 0.7;
    Project project = emptyProject(ImageBackground{cover.id, ImageFit::Cover, blurred, {}});
    addAsset(project, cover);

    Element image = withBox(makeImageElement(cover.id, 1, 1), {0.2, 0.12, 0.6, 0.6});
    std::get<ImageBody>(image.body).cornerRadius = 0.06;
    add(project, image);

    const DropShadow shadow{"#00000099", 0.012, 0, 0.004};
    Element title = text("Noches de Neón", {0.08, 0.73, 0.84, 0.08}, 0.065, 800);
    std::get<TextBody>(title.body).style.shadow = shadow;
    add(project, title);
    Element artist = text("Lucía Marea", {0.1, 0.81, 0.8, 0.05}, 0.04, 500);
    std::get<TextBody>(artist.body).style.shadow = shadow;
    add(project, artist);
    Element outNow = text("YA DISPONIBLE", {0.3, 0.03, 0.4, 0.05}, 0.032, 700);
    std::get<TextBody>(outNow.body).style.shadow = shadow;
    std::get<TextBody>(outNow.body).style.letterSpacing = 0.12;
    add(project, outNow);

    Element badges = withBox(makeBadgesElement(), {0.2, 0.88, 0.6, 0.07});
    std::get<BadgesBody>(badges.body).platforms = {Platform::Spotify, Platform::AppleMusic,
                                                   Platform::YouTube, Platform::SoundCloud};
    add(project, badges);

    add(project, withBox(makeStickerElement(stickerSpec("fuego"), 1, 0.22, StickerFinish::Pegatina),
                         {0.7, 0.05, 0.2, 0.2}));
    add(project,
        withBox(makeStickerElement(stickerSpec("estrella"), 1, 0.22, StickerFinish::Pegatina),
                {0.08, 0.55, 0.15, 0.15}));
    return project;
}

// An animation where every frame changes a lot, the worst case for GIF differencing: a
// gradient that shifts, a pulsing title and a pulsing sticker (loop 2000 ms).
inline Project animatedRelease() {
    Animation shift;
    shift.kind = AnimationKind::GradientShift;
    shift.durationMs = 2000;
    Project project = emptyProject(GradientBackground{
        gradient(GradientKind::Linear, 35, {{"#12c2e9", 0}, {"#c471ed", 0.5}, {"#f64f59", 1}}),
        shift});
    Animation pulse;
    pulse.kind = AnimationKind::Pulse;
    // Half the length of the gradient shift: two pulses of 1000 ms fill one shift of 2000 ms, so
    // both animations end together and the loop closes.
    pulse.durationMs = 1000;
    Element title = text("YA DISPONIBLE", {0.1, 0.4, 0.8, 0.2}, 0.1, 800);
    // Set before add, which stores its own copy of the element; a later change to title would not
    // reach the project.
    title.animation = pulse;
    add(project, title);
    Element star =
        withBox(makeStickerElement(stickerSpec("estrella"), 1, 0.22, StickerFinish::Pegatina),
                {0.4, 0.1, 0.2, 0.2});
    star.animation = pulse;
    add(project, star);
    return project;
}

}  // namespace murafel::scenes
