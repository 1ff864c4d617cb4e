/*
 * Follows an export from the form to the texts around it. Preset and format ids give the choices
 * and the fields to show, exportRequest turns the filled fields into a request, and exportOutlook
 * judges that request before anything is painted. The later tests build plans and results by hand,
 * so the texts are checked without running an export. Unknown ids give an empty result along the
 * way instead of an error.
 */
#include "ui/presentation/export_form.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

// Takes the fields by value, so a test can try other ids without disturbing the set it keeps
// editing.
ExportFields exportRequestFieldsWith(ExportFields fields, const char* preset, const char* format) {
    fields.presetId = preset;
    fields.formatId = format;
    return fields;
}

// Builds only what the texts read; loops and durations are left for the caller to set. The format
// id must be a known one, because the lookup is dereferenced unchecked.
ExportPlan plan(const char* format, int width, int height, int frames, double fps) {
    ExportPlan p;
    p.format = *findExportFormat(format);
    p.width = width;
    p.height = height;
    p.frameCount = frames;
    p.fps = fps;
    // The cast comes first so the whole product is 64-bit. At four bytes per pixel, 60 frames of
    // 3000 × 3000 make 2,160,000,000 bytes, more than a 32-bit int holds.
    p.rawBytes = std::int64_t(width) * height * kExportBytesPerPixel * frames;
    return p;
}

TEST(ExportFormTest, OffersThePresetsAndTheFormatsByTheirShownNames) {
    const auto presets = exportPresetChoices();
    ASSERT_EQ(presets.size(), exportPresets().size());
    EXPECT_EQ(
        presets.front(),
        (ExportChoice{
            "cover-3000",
            "Portada 3000×3000 — Distribuidoras: es el mínimo que piden Spotify y DistroKid"}));
    EXPECT_EQ(defaultExportPresetId(), "cover-3000");
    std::vector<std::string> formats;
    // Joining id and text lets one comparison cover both, and the order of the list as well.
    for (const auto& f : exportFormatChoices()) formats.push_back(f.id + "=" + f.text);
    EXPECT_EQ(formats, (std::vector<std::string>{"png=PNG", "jpeg=JPEG", "webp=WEBP", "gif=GIF",
                                                 "mp4=Vídeo (MP4)", "webp-anim=WebP animado"}));
    EXPECT_EQ(exportDurationChoices(), (std::vector<int>{5, 10, 15, 30, 60}));
    EXPECT_EQ(defaultExportDurationSeconds(), 15);
}

TEST(ExportFormTest, EachFormatShowsItsOwnFields) {
    struct Case {
        const char* id;
        std::optional<double> quality;
        bool animated, video, compression;
        std::vector<int> rates;
        int fps;
    };
    // A format without a quality setting has no default at all, rather than zero. Still formats
    // offer no frame rates yet carry a default of 10.
    const std::vector<Case> cases{
        {"png", std::nullopt, false, false, false, {}, 10},
        {"jpeg", 0.92, false, false, false, {}, 10},
        {"gif", std::nullopt, true, false, false, {10, 20, 25}, 10},
        {"mp4", std::nullopt, true, true, false, {24, 25, 30, 60}, 30},
        {"webp-anim", 0.8, true, false, true, {10, 15, 20, 25, 30}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto f = exportFormatFields(c.id);
        // Stops here on an unknown id, as the lines below dereference the result.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->defaultQuality, c.quality);
        EXPECT_EQ(f->animated, c.animated);
        EXPECT_EQ(f->video, c.video);
        EXPECT_EQ(f->compression, c.compression);
        EXPECT_EQ(f->frameRates, c.rates);
        EXPECT_EQ(f->defaultFps, c.fps);
    }
    EXPECT_FALSE(exportFormatFields("bmp"));
    EXPECT_FALSE(exportPresetFields("nada"));
    const auto cover = exportPresetFields("cover-3000");
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->label, "Portada 3000×3000");
    EXPECT_EQ(cover->longestSide, 3000);
}

TEST(ExportFormTest, TheRequestTakesOnlyTheFieldsItsFormatHas) {
    // Every field is filled except the typed side, so whatever is missing from the request was
    // dropped because of the format. A png keeps the loop length but loses quality, rate, duration
    // and lossless.
    ExportFields fields{"cover-3000", "png", std::nullopt, 4000, 0.5, 20, 30, true};
    auto r = exportRequest(fields);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ratio, (Ratio{1, 1}));
    EXPECT_EQ(r->longestSide, 3000);  // nothing typed: the preset's
    EXPECT_EQ(r->loopDurationMs, 4000);
    EXPECT_FALSE(r->quality);
    EXPECT_FALSE(r->fps);
    EXPECT_FALSE(r->durationMs);
    EXPECT_FALSE(r->lossless);

    fields.formatId = "jpeg";
    fields.typedLongSide = 1200;
    r = exportRequest(fields);
    EXPECT_EQ(r->longestSide, 1200);
    // The same 0.5 that png dropped now comes through, because jpeg has a quality.
    EXPECT_EQ(r->quality, 0.5);
    fields.quality.reset();
    EXPECT_EQ(exportRequest(fields)->quality, 0.92);  // untouched: the format's default

    fields.formatId = "mp4";
    // Zero counts as nothing typed, so 3000 comes back in place of the 1200 used for jpeg.
    fields.typedLongSide = 0;  // not a side: the preset's
    fields.loopDurationMs.reset();
    r = exportRequest(fields);
    EXPECT_EQ(r->longestSide, 3000);
    EXPECT_EQ(r->loopDurationMs, kDefaultExportLoopMs);
    EXPECT_EQ(r->fps, 20);
    // The form holds seconds and the request milliseconds: 30 becomes 30000.
    EXPECT_EQ(r->durationMs, 30000);
    EXPECT_FALSE(r->lossless);

    fields.formatId = "webp-anim";
    // The tick was set from the start; it only counts once the format offers lossless compression.
    EXPECT_TRUE(exportRequest(fields)->lossless);
    // A valid format does not make up for an unknown preset, nor the other way round.
    EXPECT_FALSE(exportRequest(exportRequestFieldsWith(fields, "nada", "png")));
    EXPECT_FALSE(exportRequest(exportRequestFieldsWith(fields, "cover-3000", "bmp")));
}

TEST(ExportFormTest, TheOutlookSaysWhetherThePlanMayBeExported) {
    ExportRequest still;
    // Ratio and longest side together give the size: 1:1 with 3000 is 3000 × 3000.
    still.ratio = {1, 1};
    still.format = "png";
    still.longestSide = 3000;
    const auto ok = exportOutlook(still);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->summary, "3000 × 3000 · 34,3 MB sin comprimir");
    EXPECT_EQ(ok->loops, "");
    EXPECT_TRUE(ok->allowed);

    ExportRequest video = still;
    video.format = "mp4";
    video.longestSide = 8192;
    video.fps = 30;
    video.durationMs = 15000;
    const auto tooBig = exportOutlook(video);
    ASSERT_TRUE(tooBig);
    // Must be an ASSERT: front() on an empty list is undefined. The blocking warning is expected
    // first, and it goes with allowed being false.
    ASSERT_FALSE(tooBig->warnings.empty());
    EXPECT_EQ(tooBig->warnings.front().severity, ExportSeverity::Bloqueo);
    EXPECT_FALSE(tooBig->allowed);

    ExportRequest unknown = still;
    unknown.format = "bmp";
    // An unknown format gives no outlook at all, which differs from an outlook that forbids the
    // export.
    EXPECT_FALSE(exportOutlook(unknown));
}

TEST(ExportTextsTest, TheSummaryGivesTheSizeTheFramesAndTheRawBytes) {
    EXPECT_EQ(exportSummary(plan("png", 3000, 3000, 1, 0)), "3000 × 3000 · 34,3 MB sin comprimir");
    // 1080 × 1350 × 4 bytes × 20 frames = 116,640,000, and divided by 1024 twice that is 111,2 MB.
    // A single frame leaves out the part about frames and rate.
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
    // The first two rows differ in number too: one loop takes the singular "vuelta". The gif has a
    // loop length and still gets no text.
    const std::vector<Case> cases{
        {"mp4", 8, 2000, 16000, "8 vueltas del bucle de 2 s: 16 s"},
        {"mp4", 1, 5000, 5000, "1 vuelta del bucle de 5 s: 5 s"},
        {"gif", 1, 2000, 0, ""},
        {"png", 1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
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
    // Empty pieces between slashes are dropped before the last two are taken, so "//a//b//c.gif"
    // gives "b/c.gif". With one piece the leading slash goes as well.
    for (const auto& c : std::vector<Case>{{"/home/ana/Exportes/disco.png", "Exportes/disco.png"},
                                           {"/disco.png", "disco.png"},
                                           {"//a//b//c.gif", "b/c.gif"}}) {
        ExportResult result;
        result.path = c.path;
        result.bytes = 1536;
        const ExportedText text = exportedText(result);
        EXPECT_EQ(text.title, "Guardado · 1,5 KB");
        EXPECT_EQ(text.size, "1,5 KB");
        EXPECT_EQ(text.where, c.where) << c.path;
    }
    ExportRequest gif;
    gif.format = "gif";
    EXPECT_EQ(exportProgressLine({ExportProgress::Kind::Pintando, 3, 20}, gif),
              "Pintando 3 de 20 fotogramas…");
    // The line depends on the request's format, so the same progress gives no text when the format
    // is unknown.
    gif.format = "bmp";
    EXPECT_EQ(exportProgressLine({ExportProgress::Kind::Pintando, 3, 20}, gif), "");
    EXPECT_EQ(exportFooter(true), "Se exporta readaptando el formato principal.");
    EXPECT_EQ(exportFooter(false), "Se exporta el formato que ya compusiste.");
}

}  // namespace
}  // namespace murafel
