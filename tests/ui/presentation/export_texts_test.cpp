/*
 * Checks the texts shown before and after an export: the summary of a plan, its loops, where the
 * result was saved and the footer. Plans and results are filled in by hand, so nothing is painted
 * or written to disk. Plain numbers go in, and Spanish text with decimal commas and rounded units
 * comes out.
 */
#include "ui/presentation/export_texts.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

ExportPlan plan(const char* format, int width, int height, int frames, double fps) {
    ExportPlan p;
    // Works only for ids that findExportFormat knows, as its result is dereferenced at once.
    p.format = *findExportFormat(format);
    p.width = width;
    p.height = height;
    p.frameCount = frames;
    p.fps = fps;
    p.rawBytes = std::int64_t(width) * height * kExportBytesPerPixel * frames;
    return p;
}

TEST(ExportTextsTest, TheSummaryGivesTheSizeTheFramesAndTheRawBytes) {
    // 3000 × 3000 × 4 bytes = 36,000,000, or 34,3 MB in units of 1024. The rate of 0 never shows,
    // since one frame has no rate to tell.
    EXPECT_EQ(exportSummary(plan("png", 3000, 3000, 1, 0)), "3000 × 3000 · 34,3 MB sin comprimir");
    EXPECT_EQ(exportSummary(plan("gif", 1080, 1350, 20, 10)),
              "1080 × 1350 · 20 fotogramas a 10 fps · 111,2 MB sin comprimir");
}

TEST(ExportTextsTest, OnlyAVideoCountsItsLoops) {
    struct Case {
        const char* format;
        int loops;
        double loopMs, durationMs;
        const char* text;
    };
    const std::vector<Case> cases{
        {"mp4", 8, 2000, 16000, "8 vueltas del bucle de 2 s: 16 s"},
        {"mp4", 1, 5000, 5000, "1 vuelta del bucle de 5 s: 5 s"},
        {"gif", 1, 2000, 0, ""},
        {"png", 1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Size and rate are the same for every row; the format and the three values set next are
        // what vary.
        ExportPlan p = plan(c.format, 1080, 1920, 1, 30);
        p.loops = c.loops;
        p.loopMs = c.loopMs;
        p.durationMs = c.durationMs;
        EXPECT_EQ(exportLoopsText(p), c.text);
    }
}

TEST(ExportTextsTest, TheResultNamesTheSizeAndTheFileByItsLastTwoPieces) {
    struct Case {
        const char* path;
        const char* where;
    };
    for (const auto& c : std::vector<Case>{{"/home/ana/Exportes/disco.png", "Exportes/disco.png"},
                                           {"/disco.png", "disco.png"},
                                           {"//a//b//c.gif", "b/c.gif"}}) {
        // The title and the size field must agree on the same 1536 bytes, and neither depends on
        // the path.
        ExportResult result;
        result.path = c.path;
        result.bytes = 1536;
        const ExportedText text = exportedText(result);
        EXPECT_EQ(text.title, "Guardado · 1,5 KB");
        EXPECT_EQ(text.size, "1,5 KB");
        EXPECT_EQ(text.where, c.where) << c.path;
    }
    EXPECT_EQ(exportFooter(true), "Se exporta readaptando el formato principal.");
    EXPECT_EQ(exportFooter(false), "Se exporta el formato que ya compusiste.");
}

}  // namespace
}  // namespace murafel
