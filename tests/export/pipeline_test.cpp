// Pictures of artboards as files: sizes, encodings, frames and the failures of each.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

#include "export/export_pipeline.h"
#include "model/error.h"
#include "render/image_codec.h"
#include "render/scenes.h"

namespace murafel {
namespace {

using namespace scenes;

// QByteArray copies the bytes and fromData picks the decoder from their header. Bytes it can't
// read give a null image of size 0×0, so the size checks in the tests also catch a broken
// encoding.
QImage decoded(const EncodedBytes& bytes) {
    return QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size())));
}

// Reads count bytes from offset from as text. Nothing checks the range, so from + count must not
// pass the end of bytes.
std::string magic(const EncodedBytes& bytes, std::size_t from, std::size_t count) {
    return std::string(bytes.begin() + from, bytes.begin() + from + count);
}

TEST(RenderThumbnail, SizeFollowsTheArtboardAtTheLongSide) {
    struct Case {
        Ratio ratio;
        Orientation orientation;
        int longSide;
        ThumbnailFormat format;
        QSize size;
    };
    // The ratio names the long side first and the orientation decides which edge gets it: 16:9
    // vertical at 360 is 360 × 9 / 16 = 202.5 wide. The second case rounds the other way, 360 ×
    // 100 / 191 = 188.5 less a little, giving 188.
    const std::vector<Case> cases{
        {{16, 9}, Orientation::Vertical, 360, ThumbnailFormat::Png, {203, 360}},  // 202.5 up
        {{191, 100}, Orientation::Horizontal, 360, ThumbnailFormat::Png, {360, 188}},
        {{5, 4}, Orientation::Vertical, 320, ThumbnailFormat::WebP, {256, 320}},
    };
    for (const auto& c : cases) {
        Project project =
            emptyProject(SolidBackground{"#ff0000", std::nullopt}, c.ratio, c.orientation);
        const auto bytes = renderThumbnail(loadRenderEngine(), project, *primaryArtboard(project),
                                           c.longSide, c.format);
        // WebP is a RIFF container, so its name comes after the 4-byte "RIFF" tag and a 4-byte
        // length. A PNG starts with one non-ASCII byte, hence offset 1 in the other branch.
        if (c.format == ThumbnailFormat::WebP) {
            EXPECT_EQ(magic(bytes, 8, 4), "WEBP");
        } else {
            EXPECT_EQ(magic(bytes, 1, 3), "PNG");
        }
        const QImage image = decoded(bytes);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(QColor(image.pixel(c.size.width() / 2, c.size.height() / 2)).red(), 255);
    }
}

TEST(RenderThumbnail, ReadsBackAsThePixelsDrawn) {
    // Over a transparent background the PNG keeps its alpha; over a solid one it is RGB.
    for (const Background& background : std::vector<Background>{
             TransparentBackground{}, SolidBackground{"#203040", std::nullopt}}) {
        Project project = emptyProject(background, {5, 4}, Orientation::Vertical);
        Element square = withBox(makeShapeElement(ShapeKind::Ellipse), {0.1, 0.2, 0.7, 0.5});
        std::get<ShapeBody>(square.body).fill = SolidPaint{"#ff8000"};
        // Partial opacity gives pixels that are neither clear nor solid over the transparent
        // background, so a lost or premultiplied alpha would show up in the comparison.
        square.opacity = 0.6;
        add(project, square);
        const Artboard& artboard = *primaryArtboard(project);
        const auto png = renderThumbnail(loadRenderEngine(), project, artboard);
        const QImage image = decoded(png);
        // No long side is passed, so this also pins the default of 360: 360 × 4 / 5 = 288. The
        // renderFrame call below must use the same size.
        ASSERT_EQ(image.size(), QSize(288, 360));
        // This format is unpremultiplied with bytes in R, G, B, A order on any machine, the layout
        // renderFrame returns. An image without alpha gets 255 there.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < rgba.height(); ++y)
            pixels.insert(pixels.end(), rgba.constScanLine(y),
                          rgba.constScanLine(y) + rgba.width() * 4);
        // Exact equality is fair because PNG is lossless; a lossy format would need a tolerance.
        EXPECT_EQ(pixels, renderFrame(loadRenderEngine(), project, artboard, 288, 360, 0));
    }
}

TEST(RenderThumbnail, FailsWithoutAPrimaryArtboardOrMemory) {
    Project project = emptyProject(SolidBackground{"#000000", std::nullopt});
    // A plain copy of the artboard; the size that can't be allocated comes from the long side
    // passed below. At 4 bytes a pixel, 1000000 × 1000000 needs 4 TB.
    Artboard huge = *primaryArtboard(project);
    try {
        renderThumbnail(loadRenderEngine(), project, huge, 1'000'000);
        FAIL();
    } catch (const MurafelError& e) {
        EXPECT_EQ(std::string(e.what()), "No hay memoria para una miniatura de 1000000×1000000");
    }
    // Changed only now, since the lookup of the primary artboard above needs the valid id.
    project.primaryArtboardId = "ninguno";
    EXPECT_THROW(versionPreview(project), MurafelError);
}

TEST(RenderStill, EncodesAsThePlanAsks) {
    Project project = emptyProject(SolidBackground{"#00ff00", std::nullopt});
    const Artboard& artboard = *primaryArtboard(project);
    struct Case {
        std::string format;
        std::size_t at;
        std::string magic;
    };
    // In a JFIF file the name follows the 2-byte start marker, the 2-byte segment marker and the
    // 2-byte length, so it sits at offset 6.
    for (const Case& c :
         std::vector<Case>{{"png", 1, "PNG"}, {"jpeg", 6, "JFIF"}, {"webp", 8, "WEBP"}}) {
        SCOPED_TRACE(c.format);
        ExportRequest request;
        request.format = c.format;
        request.longestSide = 40;
        request.ratio = {16, 9};
        request.orientation = Orientation::Horizontal;
        const auto bytes = renderStill(loadRenderEngine(), project, artboard, planExport(request));
        EXPECT_EQ(magic(bytes, c.at, c.magic.size()), c.magic);
        // The size comes from the request's ratio, not the artboard's: 40 × 9 / 16 = 22.5, rounded
        // up to 23.
        EXPECT_EQ(decoded(bytes).size(), QSize(40, 23));
    }
    ExportRequest request;
    request.format = "png";
    ExportPlan plan = planExport(request);
    // Set on the finished plan, so renderStill meets this size directly: 200000 × 200000 × 4 bytes
    // is 160 GB.
    plan.width = 200'000;
    plan.height = 200'000;
    try {
        renderStill(loadRenderEngine(), project, artboard, plan);
        FAIL();
    } catch (const MurafelError& e) {
        EXPECT_EQ(std::string(e.what()), "No hay memoria para un lienzo de 200000×200000");
    }
}

TEST(RenderFrame, GivesUnpremultipliedRgbaOfThatInstant) {
    Project project = emptyProject(TransparentBackground{});
    Element square = withBox(makeShapeElement(ShapeKind::Rect), {0, 0, 1, 1});
    std::get<ShapeBody>(square.body).fill = SolidPaint{"#ff8000"};
    // Without a stroke, the first pixel holds nothing but the fill, so its four bytes can be
    // predicted.
    std::get<ShapeBody>(square.body).stroke.reset();
    square.opacity = 0.5;
    Animation breathe;
    breathe.kind = AnimationKind::Breathe;
    breathe.durationMs = 1000;
    square.animation = breathe;
    add(project, square);
    const auto still = renderFrame(loadRenderEngine(), project, *primaryArtboard(project), 4, 4, 0);
    ASSERT_EQ(still.size(), 4u * 4 * 4);
    EXPECT_NEAR(still[0], 255, 1);
    // Green is 0x80 = 128 in the fill; premultiplied by the 0.5 opacity it would read about 64.
    EXPECT_NEAR(still[1], 128, 2) << "colour kept at full strength, not premultiplied";
    EXPECT_NEAR(still[2], 0, 1);
    EXPECT_NEAR(still[3], 128, 2);
    const auto later =
        renderFrame(loadRenderEngine(), project, *primaryArtboard(project), 4, 4, 500);
    EXPECT_LT(later[3], still[3]) << "breathing fades it half a cycle later";
}

TEST(PaintExport, AGifHasEveryFrameOfTheLoop) {
    Project project = releaseLayout();
    project.loopDurationMs = 1000;
    ExportRequest request;
    request.format = "gif";
    request.longestSide = 48;
    request.fps = 20;
    request.loopDurationMs = project.loopDurationMs;
    int reports = 0;
    const ExportRun run = paintExport(project, *primaryArtboard(project), request,
                                      [&](const ExportProgress&) { ++reports; });
    EXPECT_EQ(run.plan.frameCount, 20);
    // One report more than the 20 frames, which are 20 fps over 1000 ms.
    EXPECT_EQ(reports, 21);
    EXPECT_EQ(magic(run.bytes, 0, 6), "GIF89a");
    EXPECT_EQ(decoded(run.bytes).size(), QSize(48, 48));
}

TEST(ExportPreview, DrawsTheArtboardTheExportWouldDraw) {
    const Project project = releaseLayout();
    const auto own = exportPreview(project, {1, 1}, Orientation::Vertical, "Portada 3000×3000");
    EXPECT_FALSE(own.temporary);
    EXPECT_EQ(decoded(own.png).size(), QSize(320, 320));
    // The layout's own artboard is square, so 5:4 needs a temporary one; its preview is 320 × 4 /
    // 5 = 256 wide.
    const auto feed = exportPreview(project, {5, 4}, Orientation::Vertical, "Feed 1080×1350");
    EXPECT_TRUE(feed.temporary);
    EXPECT_EQ(decoded(feed.png).size(), QSize(256, 320));
}

TEST(ElementPreview, DrawsTheElementAloneAt128) {
    Project project = releaseLayout();
    // Relies on releaseLayout putting the title second.
    const Element& title = *project.elements[1];
    const QImage image = decoded(elementPreview(project, title));
    // The title box is 0.84 × 0.08 of a square: aspect 10.5, clamped to 2.5.
    EXPECT_EQ(image.size(), QSize(128, 51));
}

}  // namespace
}  // namespace murafel
