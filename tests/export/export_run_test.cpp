// The export run without pixels: checks before drawing, frames and progress, the GIF streamed to
// its sink, failures on the way, the file name rule, the artboard an export draws and the
// element preview's scene.

#include "export/export_run.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/placement.h"

namespace murafel {
namespace {

// Sets only the format, ratio and orientation. Size, loop length and frame rate stay at the
// defaults of ExportRequest, so a test that needs a small or short run must set those itself.
ExportRequest requestFor(std::string format, Ratio ratio = {1, 1},
                         Orientation orientation = Orientation::Vertical) {
    ExportRequest request;
    request.format = std::move(format);
    request.ratio = ratio;
    request.orientation = orientation;
    return request;
}

// The plan is checked before either callback runs, so a refused request costs no drawing. Both
// callbacks raise the same counter, and its zero at the end covers the still and the animated path
// alike.
TEST(RunExport, ABlockedPlanFailsBeforeDrawingAnything) {
    auto request = requestFor("gif");
    request.longestSide = 8192;
    int drawn = 0;
    try {
        runExport(
            request,
            [&](const ExportPlan&) {
                ++drawn;
                return EncodedBytes{};
            },
            [&](const ExportPlan&, double) {
                ++drawn;
                return std::vector<std::uint8_t>{};
            });
        FAIL() << "a 8192 px GIF is refused";
    } catch (const MurafelError& e) {
        // The figure in the message is width × height × 4 bytes × frames: 8192 × 8192 × 4 is 256
        // MB, and 20 frames make 5120 MB. The 20 frames come from the request's default loop and
        // rate, so changing either default changes this text.
        EXPECT_EQ(std::string(e.what()),
                  "Un animado de 8192×8192 necesita 5120 MB en crudo para sus 20 fotogramas y se "
                  "queda sin memoria en el móvil. Baja el lado mayor a 1440 px o menos.");
    }
    EXPECT_EQ(drawn, 0);
}

TEST(RunExport, AStillIsDrawnOnceWithTheWarningsOfItsPlan) {
    int stills = 0;
    const auto run = runExport(
        requestFor("jpeg"),
        [&](const ExportPlan& plan) {
            ++stills;
            // No longest side was set, so 3000 px is the default for this format, and with the 1:1
            // ratio it is the width too.
            EXPECT_EQ(plan.width, 3000);
            return EncodedBytes{1, 2, 3};
        },
        [](const ExportPlan&, double) -> std::vector<std::uint8_t> {
            // ADD_FAILURE and not FAIL: FAIL returns without a value, which does not compile in a
            // lambda that returns a vector.
            ADD_FAILURE() << "a still draws no frames";
            return {};
        });
    EXPECT_EQ(stills, 1);
    EXPECT_EQ(run.bytes, (EncodedBytes{1, 2, 3}));
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_TRUE(run.warnings[0].starts_with("JPEG no guarda transparencia"));
}

// One second at 5 frames a second gives five frames, 1000 / 5 = 200 ms apart. The sink, the
// progress callback and the breathing callback only record, and the records are compared once the
// run has ended.
TEST(RunExport, AnAnimationIsDrawnInOrderAndStreamedToTheSink) {
    auto request = requestFor("gif");
    request.longestSide = 16;
    request.loopDurationMs = 1000;
    request.fps = 5;
    std::vector<double> times;
    std::vector<ExportProgress> reports;
    std::vector<std::size_t> pieces;
    EncodedBytes file;
    int breaths = 0;
    RunExportOptions options;
    options.onProgress = [&](const ExportProgress& p) { reports.push_back(p); };
    options.breathe = [&] { ++breaths; };
    options.write = [&](std::span<const std::uint8_t> bytes) {
        pieces.push_back(bytes.size());
        file.insert(file.end(), bytes.begin(), bytes.end());
    };
    const auto run = runExport(
        request, [](const ExportPlan&) { return EncodedBytes{}; },
        [&](const ExportPlan& plan, double t) {
            // Pushed before the pixels are made, so size() runs from 1 to 5 and the byte set to 0
            // is the red of pixels 1 to 5 in turn. Without that change equal frames would be
            // merged into one and the sink would get fewer pieces.
            times.push_back(t);
            // A square that moves: every frame differs from the one before.
            std::vector<std::uint8_t> pixels(plan.width * plan.height * 4, 255);
            pixels[4 * times.size()] = 0;
            return pixels;
        },
        options);
    // The times start at 0 and stop before 1000, the moment where the loop begins again and frame
    // 0 is shown.
    EXPECT_EQ(times, (std::vector<double>{0, 200, 400, 600, 800}));
    using K = ExportProgress::Kind;
    // Progress counts from 1 up to the total, and the encoding step comes last, once, with both
    // numbers 0. The order matters, as whole vectors are compared.
    const std::vector<ExportProgress> expected{{K::Pintando, 1, 5}, {K::Pintando, 2, 5},
                                               {K::Pintando, 3, 5}, {K::Pintando, 4, 5},
                                               {K::Pintando, 5, 5}, {K::Codificando, 0, 0}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(breaths, 5);
    // The file went to the sink in pieces, none of it kept in the run.
    EXPECT_TRUE(run.bytes.empty());
    EXPECT_GT(pieces.size(), 2u);
    EXPECT_EQ(run.size, file.size());
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(file.back(), 0x3B);
}

TEST(RunExport, WithoutASinkTheFileIsKeptInTheRun) {
    auto request = requestFor("gif");
    request.longestSide = 16;
    const auto run = runExport(
        request, [](const ExportPlan&) { return EncodedBytes{}; },
        [](const ExportPlan& plan, double) {
            return std::vector<std::uint8_t>(plan.width * plan.height * 4, 255);
        });
    ASSERT_GE(run.bytes.size(), 6u);
    EXPECT_EQ(run.size, run.bytes.size());
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.begin() + 6), "GIF89a");
}

// Drawing can fail by throwing or by returning a frame of the wrong length, and both must end the
// run with their own message. Each case runs with one and with two GIF threads, since the outcome
// must not depend on how the encoding is shared out.
TEST(RunExport, AFailureWhileDrawingOrEncodingStopsTheRunWithItsMessage) {
    struct Case {
        const char* name;
        int failAt;      // the frame whose drawing fails
        bool wrongSize;  // or that comes out of the wrong size
        std::string message;
    };
    // The size message counts from 0, like failAt: frame 2 is the third one drawn, and 1024 is 16
    // × 16 × 4 bytes.
    const std::vector<Case> cases = {
        {"drawing fails", 3, false, "No hay memoria para un lienzo de 16×16"},
        {"a frame of the wrong size", 2, true, "el fotograma 2 tiene 3 bytes y se esperaban 1024"},
        {"the first frame fails", 0, false, "No hay memoria para un lienzo de 16×16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int threads : {1, 2}) {
            auto request = requestFor("gif");
            request.longestSide = 16;
            RunExportOptions options;
            options.gifThreads = threads;
            int drawn = 0;
            EncodedBytes written;
            options.write = [&](std::span<const std::uint8_t> b) {
                written.insert(written.end(), b.begin(), b.end());
            };
            try {
                runExport(
                    request, [](const ExportPlan&) { return EncodedBytes{}; },
                    [&](const ExportPlan& plan, double) {
                        // The counter goes up before the failure, so the failing call is included
                        // and drawn ends at failAt + 1.
                        if (drawn++ == c.failAt) {
                            if (c.wrongSize) return std::vector<std::uint8_t>(3);
                            throw MurafelError("No hay memoria para un lienzo de 16×16");
                        }
                        return std::vector<std::uint8_t>(plan.width * plan.height * 4,
                                                         std::uint8_t(drawn * 10));
                    },
                    options);
                ADD_FAILURE() << "the run goes on";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            EXPECT_EQ(drawn, c.failAt + 1) << "nothing is drawn after the failure";
        }
    }
}

TEST(RunExport, AFailingSinkStopsTheRunWithItsError) {
    // The file fills the disk halfway: the write's own error comes out, from whichever thread
    // wrote, and nothing waits forever.
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        auto request = requestFor("gif");
        request.longestSide = 32;
        request.loopDurationMs = 3000;
        RunExportOptions options;
        options.gifThreads = threads;
        int pieces = 0;
        options.write = [&](std::span<const std::uint8_t>) {
            // Throws on the third write and on no other, so the error has to be kept from that one
            // call. A run that lost it would go on to the end without failing.
            if (++pieces == 3) throw std::runtime_error("No queda espacio en el disco");
        };
        int drawn = 0;
        try {
            runExport(
                request, [](const ExportPlan&) { return EncodedBytes{}; },
                [&](const ExportPlan& plan, double) {
                    ++drawn;
                    return std::vector<std::uint8_t>(plan.width * plan.height * 4,
                                                     std::uint8_t(drawn * 7));
                },
                options);
            ADD_FAILURE() << "the run goes on";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "No queda espacio en el disco");
        }
        EXPECT_LT(drawn, 30) << "drawing stops soon after the failure";
    }
}

// Characters that file systems refuse become hyphens, runs of white space become one space, and
// the ends are trimmed. A name that is missing, blank or made only of such characters becomes Sin
// título.
TEST(ExportFileName, MakesTheProjectNameSafeAndAppendsTheSize) {
    struct Case {
        std::optional<std::string> name;
        std::string suffix, extension, expected;
    };
    const std::string hundred(100, 'a');
    std::string hundredEnye;
    // ñ takes two bytes in UTF-8, so this is 200 bytes, of which 80 characters or 160 bytes must
    // survive. A cut after 80 bytes would keep only 40 of them.
    for (int i = 0; i < 100; ++i) hundredEnye += "ñ";
    std::string eightyEnye;
    for (int i = 0; i < 80; ++i) eightyEnye += "ñ";
    const std::vector<Case> cases{
        {"Gira 2025: Madrid / Barcelona", "1080x1920", "png",
         "Gira 2025- Madrid - Barcelona 1080x1920.png"},
        {std::nullopt, "1080x1920", "png", "Sin título 1080x1920.png"},
        {"***", "3000x3000", "jpg", "Sin título 3000x3000.jpg"},
        {"  ", "1x1", "gif", "Sin título 1x1.gif"},
        {"a\\b*c?d\"e<f>g|h", "", "webp", "a-b-c-d-e-f-g-h.webp"},
        {"  Nuevo \t\n  single  ", "1200x628", "png", "Nuevo single 1200x628.png"},
        {"2025", "1x1", "png", "2025 1x1.png"},
        {"東京", "1x1", "png", "東京 1x1.png"},
        {hundred, "1x1", "png", std::string(80, 'a') + " 1x1.png"},
        {hundredEnye, "1x1", "png", eightyEnye + " 1x1.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(exportFileName(c.name, c.suffix, c.extension), c.expected);
    }
    // From a plan: its size as the suffix and its format's extension.
    ExportRequest story = requestFor("jpeg", {16, 9}, Orientation::Vertical);
    // In a 16:9 vertical format the longest side is the height: 1920 × 9 / 16 gives a width of
    // 1080. The format jpeg also turns into the extension jpg.
    story.longestSide = 1920;
    EXPECT_EQ(exportFileName(std::string("Gira"), planExport(story)), "Gira 1080x1920.jpg");
}

// The 1:1 ratio is what the export target test matches against, and the preview cases rely on it
// too: on a square artboard a box's width over its height is its true aspect.
Project squareProject() {
    NewProjectOptions options;
    options.ratio = Ratio{1, 1};
    options.background = SolidBackground{"#224466", std::nullopt};
    return newProject(options);
}

TEST(ExportTarget, ThePresetsFormatOrATemporaryArtboardFromThePrimary) {
    Project project = squareProject();
    const auto square = exportTarget(project, {1, 1}, Orientation::Vertical, "Portada");
    EXPECT_FALSE(square.temporary);
    EXPECT_EQ(square.artboard.id, project.primaryArtboardId);

    const auto feed = exportTarget(project, {5, 4}, Orientation::Vertical, "Feed 1080×1350");
    EXPECT_TRUE(feed.temporary);
    EXPECT_TRUE(feed.artboard.id.starts_with("temporal-"));
    EXPECT_EQ(feed.artboard.name, "Feed 1080×1350");
    EXPECT_EQ(feed.artboard.ratio, (Ratio{5, 4}));
    EXPECT_EQ(feed.artboard.background, project.artboards[0]->background);
    EXPECT_TRUE(feed.artboard.overrides.empty());

    // Same ratio, other orientation: not the same format.
    EXPECT_TRUE(exportTarget(project, {5, 4}, Orientation::Horizontal, "x").temporary);
}

// The preview takes its shape from the element, with the aspect held between 0.4 and 2.5, and the
// element fills 92 % of whichever side it reaches first.
TEST(ElementPreviewScene, TheElementAloneCentredIn92PercentOfItsOwnAspect) {
    struct Case {
        const char* name;
        Box box;
        // The longer side comes first whatever the orientation, so aspect 0.5 is {1000, 500} with
        // Vertical.
        Ratio ratio;
        Orientation orientation;
        Box previewBox;
    };
    const std::vector<Case> cases{
        // c = 40 is clamped to 2.5; the line then takes the full 92 % of the width.
        {"thin line",
         {0.1, 0.5, 0.8, 0.02},
         {2500, 1000},
         Orientation::Horizontal,
         {0.04, (1 - 0.0575) / 2, 0.92, 0.0575}},
        // c = 0.5: a vertical preview of aspect 0.5 and the element in 92 % of its height.
        {"tall",
         {0.3, 0.1, 0.2, 0.4},
         {1000, 500},
         Orientation::Vertical,
         {0.04, 0.04, 0.92, 0.92}},
        // c = 0.1 is clamped to 0.4: the element is narrower than the preview.
        {"very tall",
         {0.3, 0.1, 0.05, 0.5},
         {1000, 400},
         Orientation::Vertical,
         {(1 - 0.23) / 2, 0.04, 0.23, 0.92}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = squareProject();
        Element element = makeShapeElement(ShapeKind::Line);
        element.box = c.box;
        // Turned, faint and hidden, since the preview must undo all three and show the element
        // upright, opaque and visible.
        element.rotation = 30;
        element.opacity = 0.2;
        element.visible = false;
        Element other = makeTextElement("otro");
        project.elements = ElementList({share(other), share(element)});

        const PreviewScene scene = elementPreviewScene(project, element);
        EXPECT_EQ(scene.artboard.id, "miniatura");
        EXPECT_EQ(scene.artboard.name, "Miniatura");
        EXPECT_EQ(scene.artboard.ratio, c.ratio);
        EXPECT_EQ(scene.artboard.orientation, c.orientation);
        ASSERT_EQ(scene.project.elements.size(), 1u);
        const Element& alone = *scene.project.elements[0];
        EXPECT_EQ(alone.id, element.id);
        EXPECT_EQ(alone.rotation, 0);
        EXPECT_EQ(alone.opacity, 1);
        EXPECT_TRUE(alone.visible);
        EXPECT_EQ(scene.project.primaryArtboardId, project.primaryArtboardId);
        ASSERT_EQ(scene.project.artboards.size(), 2u);

        const ResolvedPlacement placed = resolve(scene.project, scene.artboard, alone);
        EXPECT_TRUE(placed.visible);
        EXPECT_NEAR(placed.box.x, c.previewBox.x, 1e-9);
        EXPECT_NEAR(placed.box.y, c.previewBox.y, 1e-9);
        EXPECT_NEAR(placed.box.width, c.previewBox.width, 1e-9);
        EXPECT_NEAR(placed.box.height, c.previewBox.height, 1e-9);
    }
}

}  // namespace
}  // namespace murafel
