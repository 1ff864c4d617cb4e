// drawArtboard's rules, checked on the pixels: what is skipped, how opacity layers combine and
// what stands in for missing things.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/error.h"
#include "render/animation.h"
#include "render/draw_artboard.h"
#include "render/image_codec.h"
#include "render/path_data.h"
#include "render/pixel_cache.h"
#include "render/render_engine.h"
#include "scenes.h"

namespace murafel {
namespace {

using namespace scenes;

// RGBA8888 holds straight alpha, not premultiplied, so the tests can compare qRed of a
// half-transparent pixel directly with the colour that was painted.
QImage paint(const Project& project, int side = 100, double timeMs = 0) {
    return paintPrimary(project, side, timeMs).convertToFormat(QImage::Format_RGBA8888);
}

bool allTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// On the default 100 px canvas this box covers 20 to 80 px each way, so pixel (50, 50) lies well
// inside it. Without a stroke there is one flat, opaque fill, and the alpha read there comes from
// opacity and animation alone.
Element whiteSquare(Box box = {0.2, 0.2, 0.6, 0.6}) {
    Element e = withBox(makeShapeElement(ShapeKind::Rect), box);
    std::get<ShapeBody>(e.body).fill = SolidPaint{"#ffffff"};
    std::get<ShapeBody>(e.body).stroke.reset();
    return e;
}

TEST(DrawArtboard, SkippedElementsPaintNothing) {
    struct Case {
        const char* name;
        std::function<Element()> make;
    };
    const std::vector<Case> cases{
        {"hidden",
         [] {
             Element e = whiteSquare();
             e.visible = false;
             return e;
         }},
        {"zero width",
         [] {
             // Only the width is zero; the height stays at 0.6, so one empty side must be enough
             // to skip the element.
             return whiteSquare({0.2, 0.2, 0, 0.6});
         }},
        {"opacity 0",
         [] {
             Element e = whiteSquare();
             e.opacity = 0;
             return e;
         }},
        {"group",
         [] {
             // The box spans the whole canvas, so anything the group painted for itself would be
             // seen.
             return makeGroupElement({}, {0, 0, 1, 1});
         }},
        {"missing image",
         [] {
             // Again a box over the whole canvas: a placeholder drawn for the absent image would
             // fail the check.
             return withBox(makeImageElement("falta", 1, 1), {0, 0, 1, 1});
         }},
        {"empty text",
         [] {
             Element e = makeTextElement("");
             // The shadow is there on purpose: text with no characters must not leave a shadow
             // behind either.
             std::get<TextBody>(e.body).style.shadow = DropShadow{"#000000", 0.02, 0.01, 0.01};
             return e;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new transparent project for each case means that a pixel with any alpha can only come
        // from the element under test.
        Project project = emptyProject(TransparentBackground{});
        add(project, c.make());
        EXPECT_TRUE(allTransparent(paint(project)));
    }
}

TEST(DrawArtboard, OpacityAndAnimationAlphaMakeOneLayer) {
    Project project = emptyProject(TransparentBackground{});
    Element square = whiteSquare();
    square.opacity = 0.5;
    Animation breathe;
    breathe.kind = AnimationKind::Breathe;
    breathe.durationMs = 2000;
    breathe.intensity = 1;
    // The element gets its own copy; `breathe` stays at hand so that the test can evaluate the
    // same animation at the instant it paints.
    square.animation = breathe;
    add(project, square);
    // Find an instant at which breathe's alpha is 0.6, as painting sees it.
    double t = 0;
    // Steps of 1 ms through the 2000 ms duration. If no instant comes within 0.002 of 0.6, t ends
    // at 2000 and the assertion below stops the test before it paints.
    for (; t < 2000; t += 1)
        if (std::abs(evaluateAnimation(breathe, t).alpha - 0.6) < 0.002) break;
    ASSERT_LT(t, 2000);
    const QImage image = paint(project, 100, t);
    // The alpha is evaluated again at t because the search accepts values slightly off 0.6. The
    // two factors multiply: 0.5 × 0.6 = 0.3, about 76.5 of 255. Opacity alone would give about 127
    // and the animation alone about 153, both far outside the tolerance.
    const double alpha = 0.5 * evaluateAnimation(breathe, t).alpha;
    EXPECT_NEAR(qAlpha(image.pixel(50, 50)), alpha * 255, 1.5);
}

TEST(DrawArtboard, OverlappingPartsOfAFadedStickerDoNotDarkenEachOther) {
    // The "sombra" shadow is #00000066: one layer of 0.4 over the crown's overlapping shapes.
    Project project = emptyProject(TransparentBackground{});
    Element ring =
        withBox(makeStickerElement(stickerSpec("corona"), 1, 0.22, StickerFinish::Sombra),
                {0.1, 0.1, 0.8, 0.8});
    auto& body = std::get<StickerBody>(ring.body);
    body.shadow = DropShadow{"#00000066", 0, 0.5, 0};  // far to the side, unblurred
    // A white body over a black shadow lets the loop below tell them apart by the red channel.
    body.tint = "#ffffff";
    add(project, ring);
    const QImage image = paint(project, 200);
    // The shadow of the crown lands right of its body; where crown shapes overlap it is no
    // darker than anywhere else: 0x66 at most, and exactly that inside.
    int shadowPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Skips the empty canvas and the white body, whose soft edges keep a red above 0 in
            // straight alpha; what is left is shadow.
            if (qAlpha(p) == 0 || qRed(p) != 0) continue;
            // 0x66 is 102. Two overlapping shapes painted one by one at 0.4 would reach 1 − 0.6 ×
            // 0.6 = 0.64, about 163, so doubled coverage is caught easily. The extra 1 allows for
            // rounding.
            EXPECT_LE(qAlpha(p), 0x66 + 1) << x << "," << y;
            if (std::abs(qAlpha(p) - 0x66) <= 1) ++shadowPixels;
        }
    }
    // Without this count the loop would also pass on a picture with no shadow at all.
    EXPECT_GT(shadowPixels, 100);
}

TEST(DrawArtboard, AnUnknownStickerIsAGreyRoundedSquare) {
    Project project = emptyProject(TransparentBackground{});
    // At 200 px this box is 200 wide and 100 high and starts at y = 50. The square takes the
    // shorter side, hence the 100 px below.
    add(project, withBox(makeStickerElement(stickerSpec("no-existe"), 1), {0, 0.25, 1, 0.5}));
    const QImage image = paint(project, 200);
    // m = 100 px, centred: the outline runs along x = 50 from y = 50 to 150.
    const QRgb edge = image.pixel(50, 100);
    // The pixel need not be fully covered by the outline, so only a clear presence is asked for;
    // the colour is checked with a margin for the same reason.
    EXPECT_GT(qAlpha(edge), 100);
    EXPECT_NEAR(qRed(edge), 0x8a, 12);
    EXPECT_EQ(qAlpha(image.pixel(100, 100)), 0) << "stroked only";
    // (51, 51) is one pixel in from the corner of the square at (50, 50). A sharp corner would
    // paint it, a rounded one leaves it empty.
    EXPECT_EQ(qAlpha(image.pixel(51, 51)), 0) << "rounded corners";
}

TEST(DrawArtboard, APlatformWithoutALogoShowsItsName) {
    Project project = emptyProject(TransparentBackground{});
    Element badges = withBox(makeBadgesElement(), {0, 0, 1, 1});
    // With a single platform in the list, the white pixels counted below can only come from its
    // badge.
    std::get<BadgesBody>(badges.body).platforms = {Platform::Tidal};
    add(project, badges);
    const QImage image = paint(project, 200);
    int white = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (qAlpha(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) > 200) ++white;
    EXPECT_GT(white, 200) << "the name TIDAL is drawn in white";
}

TEST(DrawArtboard, StickerPathsAreParsedOncePerProcess) {
    Project project = emptyProject(TransparentBackground{});
    for (const char* id : {"guitarra", "corona", "forma-anillo"}) {
        add(project, withBox(makeStickerElement(stickerSpec(id), 1, 0.22, StickerFinish::Pegatina),
                             {0.1, 0.1, 0.5, 0.5}));
    }
    paint(project);
    // Read after the first paint, which has parsed whatever these stickers need. The count belongs
    // to the process and may include other tests' work, so only its change means anything.
    const std::size_t parsed = pathParseCount();
    // Both the size and the time differ from the first frame, so neither a new scale nor a new
    // animation instant may cause another parse.
    paint(project, 200, 500);
    paint(project, 80, 900);
    EXPECT_EQ(pathParseCount(), parsed) << "later frames draw from the parsed paths";
}

TEST(DrawArtboard, BackgroundsFillTheCanvas) {
    EXPECT_TRUE(allTransparent(paint(emptyProject(TransparentBackground{}))));
    const QImage solid = paint(emptyProject(SolidBackground{"#336699", std::nullopt}));
    // Opposite corners show that the fill reaches the edges. An opaque colour is blended with
    // nothing, so the match can be exact.
    EXPECT_EQ(solid.pixel(0, 0), qRgba(0x33, 0x66, 0x99, 255));
    EXPECT_EQ(solid.pixel(99, 99), qRgba(0x33, 0x66, 0x99, 255));
    // A background image whose asset is missing paints nothing.
    EXPECT_TRUE(allTransparent(paint(emptyProject(ImageBackground{"falta"}))));
}

TEST(DrawArtboard, OnlyAMissingPrimaryArtboardFails) {
    Project project = emptyProject(SolidBackground{"#000000", std::nullopt});
    add(project, whiteSquare());
    // A full copy with its own id and ratio, never added to the project: the artboard handed to
    // drawArtboard is complete in itself.
    Artboard other = *project.artboards[0];
    other.id = "otro";
    other.ratio = {16, 9};
    // This id matches no artboard of the project, which is the condition that must throw even
    // though `other` could be drawn.
    project.primaryArtboardId = "ninguno";
    QImage surface = *makeRasterSurface(16, 9);
    Renderer renderer(surface, RendererOptions{nullptr, loadRenderEngine().fontMgr});
    EXPECT_THROW(drawArtboard(project, other, renderer, 0), MurafelError);
}

namespace cached {

// The release layout at 540 px, drawing with `pixels` (the shared cache when null).
QImage draw(const Project& project, PixelCache* pixels = nullptr) {
    // Both dereferences rely on the project having a primary artboard and on the surface being
    // created; this helper is not for the failing cases.
    const Artboard& artboard = *primaryArtboard(project);
    QImage surface = *makeRasterSurface(540, 540);
    Renderer renderer(surface, RendererOptions{nullptr, loadRenderEngine().fontMgr, pixels});
    drawArtboard(project, artboard, renderer, 0);
    // The renderer draws into `surface`, so it is flushed before the picture is handed back for
    // comparison.
    renderer.flush();
    return surface;
}

// Edits a copy and puts a new pointer in its place, because a copied project may share the
// artboard with its source and `before` must stay as it was. The background has to be an image:
// std::get throws otherwise.
void editBackground(Project& project, const std::function<void(ImageEffects&)>& edit) {
    Artboard artboard = *project.artboards[0];
    edit(std::get<ImageBackground>(artboard.background).effects);
    project.artboards[0] = ArtboardPtr::make(std::move(artboard));
}

// Body must be the type the element at `index` holds, or std::get throws. It can't be deduced from
// a lambda, so callers name it. The list is replaced, not changed in place, which keeps earlier
// copies of the project intact.
template <class Body>
void editBody(Project& project, std::size_t index, const std::function<void(Body&)>& edit) {
    Element e = *project.elements[index];
    edit(std::get<Body>(e.body));
    project.elements = project.elements.replaced(index, share(std::move(e)));
}

// The same copy and replace for what lies outside the body, such as the box and the rotation.
void editElement(Project& project, std::size_t index, const std::function<void(Element&)>& edit) {
    Element e = *project.elements[index];
    edit(e);
    project.elements = project.elements.replaced(index, share(std::move(e)));
}

}  // namespace cached

// Masks, shadows and filtered images are kept between frames by everything that shapes them:
// after any edit, a frame drawn over the warm caches is, byte for byte, the frame drawn with
// nothing kept, and it shows the edit.
TEST(DrawArtboard, AFrameAfterAnEditNeverShowsAPictureKeptFromBefore) {
    using cached::editBackground;
    using cached::editBody;
    using cached::editElement;
    // In the release layout: 0 the cover, 1–3 the texts, 4 the badges, 5 and 6 the stickers.
    const std::vector<std::pair<const char*, std::function<void(Project&)>>> edits{
        {"sticker moved by a fraction of a pixel",
         [](Project& p) { editElement(p, 5, [](Element& e) { e.box.x += 0.0004; }); }},
        {"sticker resized",
         [](Project& p) { editElement(p, 5, [](Element& e) { e.box.width *= 1.1; }); }},
        {"sticker turned",
         [](Project& p) { editElement(p, 6, [](Element& e) { e.rotation = 9; }); }},
        {"another sticker",
         [](Project& p) {
             editBody<StickerBody>(p, 6, [](StickerBody& b) { b.stockId = "corona"; });
         }},
        {"sticker tinted",
         [](Project& p) {
             editBody<StickerBody>(p, 5, [](StickerBody& b) { b.tint = "#2255ff"; });
         }},
        {"outline wider",
         [](Project& p) {
             // The arrow relies on sticker 5 having an outline in the release layout. The shadow
             // edits below rely in the same way on sticker 6 and text 2 having a shadow.
             editBody<StickerBody>(p, 5, [](StickerBody& b) { b.outline->width *= 1.5; });
         }},
        {"outline recoloured",
         [](Project& p) {
             editBody<StickerBody>(p, 5, [](StickerBody& b) { b.outline->color = "#ff0000"; });
         }},
        {"sticker shadow softer",
         [](Project& p) {
             editBody<StickerBody>(p, 6, [](StickerBody& b) { b.shadow->blur *= 2; });
         }},
        {"sticker shadow moved",
         [](Project& p) {
             editBody<StickerBody>(p, 6, [](StickerBody& b) { b.shadow->dx += 0.01; });
         }},
        {"badges of other platforms",
         [](Project& p) {
             editBody<BadgesBody>(p, 4, [](BadgesBody& b) { b.platforms = {Platform::Tidal}; });
         }},
        {"badges in black",
         [](Project& p) {
             editBody<BadgesBody>(p, 4, [](BadgesBody& b) { b.iconVariant = IconVariant::Black; });
         }},
        {"title rewritten",
         [](Project& p) {
             editBody<TextBody>(p, 1, [](TextBody& b) { b.text = "Noches de Neon"; });
         }},
        {"title larger",
         [](Project& p) {
             editBody<TextBody>(p, 1, [](TextBody& b) { b.style.fontSize *= 1.05; });
         }},
        {"title shadow farther",
         [](Project& p) {
             editBody<TextBody>(p, 2, [](TextBody& b) { b.style.shadow->dy *= 3; });
         }},
        {"cover corners rounder",
         [](Project& p) { editBody<ImageBody>(p, 0, [](ImageBody& b) { b.cornerRadius = 0.2; }); }},
        {"background less blurred",
         [](Project& p) { editBackground(p, [](ImageEffects& e) { e.blur = 0.02; }); }},
        {"background darker",
         [](Project& p) { editBackground(p, [](ImageEffects& e) { e.brightness = 0.4; }); }},
        {"cover replaced under the same id",
         [](Project&) {
             // This edit leaves the project alone and changes the image behind the id, so a cache
             // that went by the id only would show the old cover. QImage shares its pixels until
             // written, so inverting the copy leaves the stored one untouched until set() replaces
             // it. The inverted cover stays in the shared cache afterwards.
             QImage other = ImageCache::shared().get("portada-escena");
             other.invertPixels();
             ImageCache::shared().set("portada-escena", other);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const Project before = releaseLayout();
        // No cache is passed, so this draws over the shared one, which lives on from case to case.
        const QImage old = cached::draw(before);
        cached::draw(before);  // kept for good: drawn twice
        Project after = before;
        edit(after);
        // A cache made for this case starts empty, so `fresh` can't contain a mask, shadow or
        // filtered image from an earlier frame.
        PixelCache nothingKept(qsizetype(64) << 20, qsizetype(64) << 20);
        const QImage fresh = cached::draw(after, &nothingKept);
        EXPECT_TRUE(cached::draw(after) == fresh) << "a kept picture of before shows";
        // An edit with no visible effect would make the comparison above pass without proving
        // anything.
        EXPECT_FALSE(fresh == old) << "the edit does not show";
    }
}

// Exports and previews draw off the interface thread while the canvas draws on it, over the
// same caches: frames drawn at once on several threads are each the frame drawn alone.
TEST(DrawArtboard, FramesDrawnOnSeveralThreadsAtOnceAreTheFrameDrawnAlone) {
    const Project project = releaseLayout();
    // The expected frame uses a cache of its own, so `shared` is still empty when the threads
    // start and they compete to fill it.
    PixelCache alone(qsizetype(64) << 20, qsizetype(64) << 20);
    const QImage expected = cached::draw(project, &alone);
    PixelCache shared(qsizetype(64) << 20, qsizetype(64) << 20);
    // Sized before the threads start: each writes to its own elements and the vector never
    // reallocates under them.
    std::vector<QImage> frames(12);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run. Thread t
    // draws frames t, t + 4 and t + 8, so thread 1 draws 1, 5 and 9 and no frame has two writers.
    for (std::size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t k = t; k < frames.size(); k += 4)
                frames[k] = cached::draw(project, &shared);
        });
    // The threads hold references to the locals here, and the frames may be read only once all of
    // them are done.
    for (auto& thread : threads) thread.join();
    for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_TRUE(frames[k] == expected) << k;
}

}  // namespace
}  // namespace murafel
