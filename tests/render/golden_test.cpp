// Golden images: scenes covering every kind of painting, compared with committed references
// within a small per-channel tolerance. Set MURAFEL_UPDATE_GOLDEN=1 to rewrite the references
// (and look at every one of them before committing).

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "render/draw_artboard.h"
#include "render/image_codec.h"
#include "render/render_engine.h"
#include "scenes.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;
using namespace scenes;

// The reference folder is the parent of MURAFEL_TEST_DATA plus render/golden. The macro must not
// end in a slash: parent_path would then drop only the slash and keep the data directory itself in
// the path.
const fs::path kGoldenDir = fs::path(MURAFEL_TEST_DATA).parent_path() / "render" / "golden";

// Anti-aliased edges may move by a hair between library builds; anything more is a change.
void expectMatchesGolden(const QImage& actual, const std::string& name) {
    const fs::path path = kGoldenDir / (name + ".png");
    // Both pictures are brought to RGBA8888, so each pixel is four bytes in the order red, green,
    // blue, alpha and the loop below can compare plain bytes. A PNG may load in another layout,
    // which is why the reference is converted too.
    const QImage rgba = actual.convertToFormat(QImage::Format_RGBA8888);
    // Only the presence of the variable counts, so a value of 0 also rewrites the references. In
    // this mode nothing is compared.
    if (std::getenv("MURAFEL_UPDATE_GOLDEN")) {
        fs::create_directories(kGoldenDir);
        ASSERT_TRUE(rgba.save(QString::fromStdString(path.string()), "PNG"));
        return;
    }
    QImage expected(QString::fromStdString(path.string()));
    // A failed ASSERT returns from this helper only, so the test's loop still goes on to the next
    // scene.
    ASSERT_FALSE(expected.isNull()) << "no reference " << path;
    expected = expected.convertToFormat(QImage::Format_RGBA8888);
    // The sizes must agree before the loop, which walks the reference with the width and height of
    // the actual picture.
    ASSERT_EQ(expected.size(), rgba.size()) << name;
    constexpr int kTolerance = 6;
    long long off = 0, worst = 0;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* a = rgba.constScanLine(y);
        const uchar* e = expected.constScanLine(y);
        for (int x = 0; x < rgba.width() * 4; ++x) {
            const int d = std::abs(int(a[x]) - int(e[x]));
            // The largest difference is kept even when it is within the tolerance; it serves the
            // failure message and decides nothing.
            worst = std::max<long long>(worst, d);
            if (d > kTolerance) ++off;
        }
    }
    // One channel value in 500 may exceed the tolerance. A 320 × 320 picture has 409600 values, so
    // 819 may be off and the 820th fails the test. The count is of channel values, so one wrong
    // pixel can add up to four.
    const long long allowed = static_cast<long long>(rgba.width()) * rgba.height() * 4 / 500;
    if (off > allowed) {
        // The failing picture goes to the temporary directory under the case's name, so the
        // reference stays untouched and a later failure of the same case overwrites it.
        const fs::path failed = fs::temp_directory_path() / (name + "-actual.png");
        rgba.save(QString::fromStdString(failed.string()), "PNG");
        ADD_FAILURE() << name << ": " << off << " channel values differ by more than " << kTolerance
                      << " (worst " << worst << "); picture in " << failed;
    }
}

// Covers linear, radial and conic gradients as background and as shape fills. The same shift
// animation is set on the background and on one rectangle, so the frame time given in the case
// list affects both.
Project gradientsScene() {
    Animation shift;
    shift.kind = AnimationKind::GradientShift;
    shift.durationMs = 2000;
    Project project = emptyProject(GradientBackground{
        gradient(GradientKind::Linear, 30, {{"#0f2027", 0}, {"#2c5364", 0.6}, {"#ff8a00", 1}}),
        shift});
    Element rect = withBox(makeShapeElement(ShapeKind::Rect), {0.08, 0.08, 0.4, 0.35});
    auto& rectBody = std::get<ShapeBody>(rect.body);
    Gradient radial = gradient(GradientKind::Radial, 0, {{"#ffffff", 0}, {"#ff0066", 1}});
    radial.center = Point{0.3, 0.3};
    rectBody.fill = GradientPaint{radial};
    rectBody.stroke = TextStroke{"#ffffff", 0.01};
    rectBody.cornerRadius = 0.2;
    add(project, rect);
    Element ellipse = withBox(makeShapeElement(ShapeKind::Ellipse), {0.55, 0.1, 0.36, 0.36});
    // The first and last stops are the same red, so the colours meet without a jump where the
    // sweep closes.
    std::get<ShapeBody>(ellipse.body).fill = GradientPaint{
        gradient(GradientKind::Conic, 90,
                 {{"#ff0000", 0}, {"#00ff00", 0.33}, {"#0000ff", 0.66}, {"#ff0000", 1}})};
    add(project, ellipse);
    Element phased = withBox(makeShapeElement(ShapeKind::Rect), {0.08, 0.55, 0.84, 0.15});
    std::get<ShapeBody>(phased.body).fill =
        GradientPaint{gradient(GradientKind::Linear, 0, {{"#fde047", 0}, {"#db2777", 1}})};
    phased.animation = shift;
    add(project, phased);
    Element line = withBox(makeShapeElement(ShapeKind::Line), {0.1, 0.8, 0.8, 0.04});
    std::get<ShapeBody>(line.body).stroke = TextStroke{"#ffffff", 0.015};
    line.rotation = -8;
    add(project, line);
    return project;
}

// Each text varies something different: the title has transform, stroke, shadow and gradient paint
// together, and the others cover alignment, line breaks, letter spacing and fitting. The ñ in the
// title takes the uppercase transform beyond ASCII.
Project textScene() {
    Project project = emptyProject(SolidBackground{"#1b1b3a", std::nullopt});
    Element title = text("mañana sale", {0.05, 0.05, 0.9, 0.25}, 0.11, 800);
    auto& style = std::get<TextBody>(title.body).style;
    style.transform = TextTransform::Uppercase;
    style.stroke = TextStroke{"#000000", 0.012};
    // Eight digits carry alpha in the last pair, as the colour tests spell out: 0xcc / 255 is an
    // opacity of 0.8.
    style.shadow = DropShadow{"#ff00ffcc", 0.01, 0.01, 0.01};
    style.paint =
        GradientPaint{gradient(GradientKind::Linear, 90, {{"#fff176", 0}, {"#ff7043", 1}})};
    add(project, title);
    Element left = text("Izquierda\nen dos líneas", {0.05, 0.35, 0.6, 0.2}, 0.05, 400);
    std::get<TextBody>(left.body).style.align = TextAlign::Left;
    std::get<TextBody>(left.body).style.autoFit = false;
    add(project, left);
    Element right = text("Derecha", {0.35, 0.55, 0.6, 0.1}, 0.06, 500);
    std::get<TextBody>(right.body).style.align = TextAlign::Right;
    std::get<TextBody>(right.body).style.letterSpacing = 0.2;
    add(project, right);
    // Too narrow for its longest word: shrinks to fit.
    Element narrow = text("Supercalifragilístico", {0.05, 0.75, 0.3, 0.2}, 0.08, 700);
    add(project, narrow);
    return project;
}

Project imageScene() {
    const Asset cover = coverAsset("portada-imagen", 400, 300);
    ImageEffects effects;
    effects.blur = 0.04;
    effects.tint = ColorVeil{"#003366", 0.35};
    Project project = emptyProject(ImageBackground{cover.id, ImageFit::Contain, effects, {}});
    // The background and both elements hold only the cover's id, so the asset itself has to be in
    // the project for them to find its pixels.
    addAsset(project, cover);
    Element rounded = withBox(makeImageElement(cover.id, 4.0 / 3, 1), {0.1, 0.1, 0.5, 0.4});
    std::get<ImageBody>(rounded.body).cornerRadius = 0.25;
    add(project, rounded);
    Element gray = withBox(makeImageElement(cover.id, 4.0 / 3, 1), {0.55, 0.55, 0.35, 0.35});
    std::get<ImageBody>(gray.body).effects.grayscale = 1;
    std::get<ImageBody>(gray.body).effects.brightness = 1.2;
    add(project, gray);
    // A missing asset draws nothing.
    add(project, withBox(makeImageElement("no-existe", 1, 1), {0.1, 0.6, 0.3, 0.3}));
    return project;
}

Project stickerScene() {
    Project project = emptyProject(SolidBackground{"#5b8def", std::nullopt});
    const std::vector<std::pair<std::string, StickerFinish>> row{
        {"corona", StickerFinish::Plano},
        {"corona", StickerFinish::Pegatina},
        {"corona", StickerFinish::Sombra}};
    // With steps of 0.32 and a width of 0.28, the three stickers start at 0.04, 0.36 and 0.68. The
    // last ends at 0.96, so the margins and the gaps are all 0.04. Only the finish differs between
    // them.
    double x = 0.04;
    for (const auto& [id, finish] : row) {
        add(project,
            withBox(makeStickerElement(stickerSpec(id), 1, 0.22, finish), {x, 0.06, 0.28, 0.28}));
        x += 0.32;
    }
    Element ring =
        withBox(makeStickerElement(stickerSpec("forma-anillo"), 1, 0.22, StickerFinish::Pegatina),
                {0.06, 0.45, 0.25, 0.25});
    std::get<StickerBody>(ring.body).tint = "#ffcc00";
    add(project, ring);
    add(project,
        withBox(makeStickerElement(stickerSpec("forma-rafaga"), 1, 0.22, StickerFinish::Sombra),
                {0.38, 0.45, 0.25, 0.25}));
    // An unknown id takes the same path as the real ones, so the scene also shows that a sticker
    // without a known picture does not stop the painting of the one added after it.
    add(project,
        withBox(makeStickerElement(stickerSpec("no-existe"), 1, 0.22, StickerFinish::Plano),
                {0.7, 0.45, 0.25, 0.25}));
    add(project,
        withBox(makeStickerElement(stickerSpec("guitarra"), 1, 0.22, StickerFinish::Pegatina),
                {0.3, 0.72, 0.4, 0.26}));
    return project;
}

Project badgesScene() {
    Project project = emptyProject(SolidBackground{"#808080", std::nullopt});
    const std::vector<Platform> all{Platform::Spotify, Platform::AppleMusic, Platform::YouTube,
                                    Platform::AmazonMusic};
    // The row never sets a layout, so it shows the one makeBadgesElement gives; the column and the
    // grid below set theirs.
    Element row = withBox(makeBadgesElement(), {0.05, 0.04, 0.9, 0.2});
    auto& rowBody = std::get<BadgesBody>(row.body);
    rowBody.platforms = all;
    rowBody.showNames = true;
    // The label style is reached through -> on the next line, so it must hold a TextStyle before
    // its font size can be written.
    rowBody.labelStyle = TextStyle{};
    rowBody.labelStyle->fontSize = 0.025;
    add(project, row);
    Element column = withBox(makeBadgesElement(), {0.05, 0.3, 0.2, 0.65});
    auto& columnBody = std::get<BadgesBody>(column.body);
    columnBody.platforms = {Platform::YtMusic, Platform::Deezer, Platform::Bandcamp};
    columnBody.layout = BadgeLayout::Column;
    columnBody.iconVariant = IconVariant::Black;
    add(project, column);
    Element grid = withBox(makeBadgesElement(), {0.35, 0.3, 0.6, 0.65});
    auto& gridBody = std::get<BadgesBody>(grid.body);
    gridBody.platforms = {Platform::Tidal, Platform::SoundCloud, Platform::Bandcamp};
    gridBody.layout = BadgeLayout::Grid;
    gridBody.iconTint = "#FF5500";
    add(project, grid);
    return project;
}

// The four squares share size, fill, duration and intensity, so apart from their place any
// difference between them comes from the kind of animation.
Project animatedScene() {
    Project project = emptyProject(SolidBackground{"#101014", std::nullopt});
    const std::vector<std::pair<AnimationKind, Box>> kinds{
        {AnimationKind::Pulse, {0.05, 0.05, 0.4, 0.4}},
        {AnimationKind::Float, {0.55, 0.05, 0.4, 0.4}},
        {AnimationKind::Rotate, {0.05, 0.55, 0.4, 0.4}},
        {AnimationKind::Breathe, {0.55, 0.55, 0.4, 0.4}}};
    for (const auto& [kind, box] : kinds) {
        Element shape = withBox(makeShapeElement(ShapeKind::Rect), box);
        std::get<ShapeBody>(shape.body).fill = SolidPaint{"#e4572e"};
        std::get<ShapeBody>(shape.body).cornerRadius = 0.1;
        Animation animation;
        animation.kind = kind;
        animation.durationMs = 2000;
        animation.intensity = 0.8;
        shape.animation = animation;
        add(project, shape);
    }
    return project;
}

TEST(Golden, EveryKindOfPaintingMatchesItsReference) {
    struct Case {
        const char* name;
        std::function<Project()> scene;
        double timeMs;
        Ratio ratio{1, 1};
    };
    // The name is also the reference's file name, so renaming a case means renaming its PNG. The
    // time picks the frame: 500 of 2000 ms is a quarter of the gradient shift, and 700 of 2000 ms
    // is 0.35 of the animated shapes' duration.
    const std::vector<Case> cases{
        {"gradients-phase", gradientsScene, 500},
        {"text-stroke-shadow", textScene, 0},
        {"images", imageScene, 0},
        {"stickers-finishes", stickerScene, 0},
        {"badges-layouts", badgesScene, 0},
        {"animated-frame", animatedScene, 700},
        {"release-layout", releaseLayout, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing the 320 makes every reference fail the size check until all are rewritten.
        expectMatchesGolden(paintPrimary(c.scene(), 320, c.timeMs), c.name);
    }
}

}  // namespace
}  // namespace murafel
