/*
 * Checks the way from an ExportRequest to an ExportPlan and from that plan to the warnings shown
 * before an export. Small helpers build requests from a preset or from GIF and video defaults, and
 * others change one field of a copy. Tables of named cases then go through planExport, and the
 * warning cases on through exportWarnings, with SCOPED_TRACE naming the case that fails. Expected
 * sizes, frame counts and texts are written out by hand, so a change of a limit or a wording has
 * to be made here too.
 */
#include "export/export_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/error.h"

namespace murafel {
namespace {

// Comparisons with NaN are false, so a plain range check can let it through; the cases that use it
// pin the fallback to a default.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// presetId has to name an existing preset, since its fields are read right after the check; ASSERT
// can't be used in a function that returns a value. The format is passed on unchecked, which lets
// a test send an unknown one to planExport.
ExportRequest presetRequest(std::string_view presetId, std::string format) {
    const ExportPreset* preset = findExportPreset(presetId);
    EXPECT_NE(preset, nullptr) << presetId;
    ExportRequest request;
    request.ratio = preset->ratio;
    request.orientation = preset->orientation;
    request.format = std::move(format);
    request.longestSide = preset->longestSide;
    return request;
}

// Square, so longestSide is both sides. The defaults give 10 fps × 2 s = 20 frames, one every 100
// ms.
ExportRequest gifRequest(double longestSide, double fps = 10, double loopMs = 2000) {
    ExportRequest request;
    request.ratio = {1, 1};
    request.format = "gif";
    request.longestSide = longestSide;
    request.fps = fps;
    request.loopDurationMs = loopMs;
    return request;
}

// durationMs is the length asked for and loopMs that of one loop. fps is left unset, so the
// planner's own 30 applies unless a test sets it.
ExportRequest videoRequest(std::string_view presetId, std::optional<double> durationMs = {},
                           double loopMs = 2000) {
    ExportRequest request = presetRequest(presetId, "mp4");
    request.durationMs = durationMs;
    request.loopDurationMs = loopMs;
    return request;
}

// Keeps the order of the list, so comparing the result checks the order as well as the members.
std::vector<std::string_view> ids(const std::vector<ExportFormat>& formats) {
    std::vector<std::string_view> out;
    for (const auto& format : formats) out.push_back(format.id);
    return out;
}

TEST(ExportFormats, ListsStillsAndAnimationsInTableOrder) {
    EXPECT_EQ(ids(exportFormatsFor(false)), (std::vector<std::string_view>{"png", "jpeg", "webp"}));
    EXPECT_EQ(ids(exportFormatsFor(true)),
              (std::vector<std::string_view>{"gif", "mp4", "webp-anim"}));
    ASSERT_NE(findExportFormat("jpeg"), nullptr);
    // Lookup goes by id, exactly and with case: "jpeg" is found, while its extension "jpg" and the
    // upper-case "GIF" are not.
    EXPECT_EQ(findExportFormat("jpeg")->extension, "jpg");
    EXPECT_EQ(findExportFormat("jpg"), nullptr);
    EXPECT_EQ(findExportFormat("GIF"), nullptr);
}

TEST(ExportPresets, DefaultIsFirstAndLabelsMatchThePlannedSize) {
    EXPECT_EQ(exportPresets().front().id, kDefaultExportPresetId);
    EXPECT_EQ(findExportPreset("nope"), nullptr);
    // Each label ends with the size its ratio, orientation and long side actually give.
    for (const ExportPreset& preset : exportPresets()) {
        // Planned as a still, because a video would round odd sides to even ones and could differ
        // from the label.
        const ExportPlan plan = planExport(presetRequest(preset.id, "png"));
        const std::string size = std::to_string(plan.width) + "×" + std::to_string(plan.height);
        EXPECT_TRUE(preset.label.ends_with(size)) << preset.label << " vs " << size;
        EXPECT_FALSE(preset.hint.empty()) << preset.id;
    }
}

// Expected plan for one request. A still has frameCount 1 and fps 0; rawBytes is width × height ×
// 4 × frameCount, before any compression.
struct PlanCase {
    const char* name;
    ExportRequest request;
    int width;
    int height;
    std::optional<double> quality;
    int frameCount;
    double fps;
    // 64 bits wide: 20 frames of 8192×8192 take 5,368,709,120 bytes, more than 32 bits can hold.
    std::int64_t rawBytes;
};

// Takes the request by value, so the shared story and cover requests stay unchanged from case to
// case. An empty longestSide asks for the format's default.
ExportRequest withLongSide(ExportRequest request, std::optional<double> longestSide) {
    request.longestSide = longestSide;
    return request;
}
ExportRequest withQuality(ExportRequest request, std::optional<double> quality) {
    request.quality = quality;
    return request;
}
ExportRequest withRatio(ExportRequest request, Ratio ratio) {
    request.ratio = ratio;
    return request;
}

// The long side is rounded and kept within 16 to 8192, then the short side follows from the ratio
// and is rounded too. For 9:16, 10000 becomes 8192 and 8192 × 9 / 16 = 4608; 5 becomes 16 and
// gives 9.
TEST(PlanExport, SizesQualityFramesAndMemory) {
    // The base of most still cases: 1920 × 9 / 16 = 1080 wide, and 1080 × 1920 × 4 = 8,294,400
    // bytes.
    const ExportRequest story = presetRequest("story", "png");
    const ExportRequest cover = presetRequest("cover-3000", "jpeg");
    // Without a usable long side a still takes 3000 and an animation 1080. Orientation alone
    // decides which side is the longer, so 9:16 and 16:9 plan alike, and a ratio with a zero or
    // negative side falls back to a square. Quality is held within 0 to 1, and NaN takes the
    // format's default. A GIF's frame count is fps × loop: 25 × 2 s = 50, and an fps or loop of 0
    // takes 10 fps or 2000 ms.
    const std::vector<PlanCase> cases = {
        {"story png", story, 1080, 1920, std::nullopt, 1, 0, 8294400},
        {"cover jpeg default quality", cover, 3000, 3000, 0.92, 1, 0, 36000000},
        {"cover gif", presetRequest("cover-3000", "gif"), 3000, 3000, std::nullopt, 20, 10,
         720000000},
        {"link card rounds its short side", presetRequest("link-191", "webp"), 1200, 628, 0.9, 1, 0,
         1200 * 628 * 4},
        {"short side 607.5 rounds up", withLongSide(story, 1080), 608, 1080, std::nullopt, 1, 0,
         608 * 1080 * 4},
        {"banner is horizontal", presetRequest("banner-16-9", "png"), 1920, 1080, std::nullopt, 1,
         0, 1920 * 1080 * 4},
        {"long side 5 becomes 16", withLongSide(story, 5), 9, 16, std::nullopt, 1, 0, 9 * 16 * 4},
        {"long side 10000 becomes 8192", withLongSide(story, 10000), 4608, 8192, std::nullopt, 1, 0,
         std::int64_t(4608) * 8192 * 4},
        {"long side 1350.6 becomes 1351", withLongSide(cover, 1350.6), 1351, 1351, 0.92, 1, 0,
         1351 * 1351 * 4},
        {"long side 1350.5 rounds up", withLongSide(cover, 1350.5), 1351, 1351, 0.92, 1, 0,
         1351 * 1351 * 4},
        {"no long side, still", withLongSide(story, std::nullopt), 1688, 3000, std::nullopt, 1, 0,
         1688 * 3000 * 4},
        {"no long side, animated", withLongSide(presetRequest("story", "gif"), std::nullopt), 608,
         1080, std::nullopt, 20, 10, 608 * 1080 * 4 * 20},
        {"long side not a number", withLongSide(cover, kNaN), 3000, 3000, 0.92, 1, 0, 36000000},
        {"ratio 9:16 reads as 16:9", withRatio(story, {9, 16}), 1080, 1920, std::nullopt, 1, 0,
         8294400},
        {"ratio with a zero side is square", withRatio(story, {0, 16}), 1920, 1920, std::nullopt, 1,
         0, 1920 * 1920 * 4},
        {"ratio with a negative side is square", withRatio(story, {16, -9}), 1920, 1920,
         std::nullopt, 1, 0, 1920 * 1920 * 4},
        {"quality above 1", withQuality(cover, 1.5), 3000, 3000, 1.0, 1, 0, 36000000},
        {"quality below 0", withQuality(cover, -0.2), 3000, 3000, 0.0, 1, 0, 36000000},
        {"quality not a number", withQuality(cover, kNaN), 3000, 3000, 0.92, 1, 0, 36000000},
        {"quality given", withQuality(cover, 0.5), 3000, 3000, 0.5, 1, 0, 36000000},
        {"png ignores a quality", withQuality(story, 0.5), 1080, 1920, std::nullopt, 1, 0, 8294400},
        {"gif at 25 fps", gifRequest(1080, 25), 1080, 1080, std::nullopt, 50, 25,
         1080LL * 1080 * 4 * 50},
        {"gif fps 0 takes 10", gifRequest(1080, 0), 1080, 1080, std::nullopt, 20, 10,
         1080LL * 1080 * 4 * 20},
        {"gif fps not a number takes 10", gifRequest(1080, kNaN), 1080, 1080, std::nullopt, 20, 10,
         1080LL * 1080 * 4 * 20},
        {"gif loop 0 takes 2000", gifRequest(1080, 20, 0), 1080, 1080, std::nullopt, 40, 20,
         1080LL * 1080 * 4 * 40},
        {"raw bytes beyond 32 bits", gifRequest(8192), 8192, 8192, std::nullopt, 20, 10,
         8192LL * 8192 * 4 * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportPlan plan = planExport(c.request);
        EXPECT_EQ(plan.format.id, c.request.format);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        // Compares optionals: formats without a quality must leave it empty, and a 0 would not
        // pass.
        EXPECT_EQ(plan.quality, c.quality);
        EXPECT_EQ(plan.frameCount, c.frameCount);
        EXPECT_EQ(plan.fps, c.fps);
        EXPECT_EQ(plan.rawBytes, c.rawBytes);
        // Stills carry no instants at all, not a single one at 0; the animated cases have one for
        // each frame.
        EXPECT_EQ(plan.frameTimes.size(), c.frameCount > 1 ? std::size_t(c.frameCount) : 0u);
    }
}

TEST(PlanExport, HeldMemoryGrowsWithTheFrameNotWithTheFrameCount) {
    // 1440 px at 25 fps over a 6 s loop is 150 frames, 1.2 GB raw; the export holds a window.
    const ExportPlan longLoop = planExport(gifRequest(1440, 25, 6000));
    // The same 1440×1440 frame but only 10 of them, against 150, so equal heldBytes shows that the
    // count plays no part.
    const ExportPlan shortLoop = planExport(gifRequest(1440, 10, 1000));
    EXPECT_EQ(longLoop.frameCount, 150);
    // 1440 × 1440 × 4 × 150 = 1,244,160,000 bytes, above the 1,073,741,824 of 1 GiB.
    EXPECT_GT(longLoop.rawBytes, std::int64_t(1) << 30);
    EXPECT_EQ(longLoop.heldBytes, shortLoop.heldBytes);
    EXPECT_LT(longLoop.heldBytes, std::int64_t(300) << 20);
    // Over a gigabyte raw and still allowed: a refusal must not rest on rawBytes.
    EXPECT_TRUE(exportAllowed(exportWarnings(longLoop)));
    // A still holds its surface and its read-back.
    EXPECT_EQ(planExport(presetRequest("story", "png")).heldBytes, 2 * 8294400);
    // Videos and animated WebPs draw on fewer threads as frames grow, so what they hold is
    // bounded the same on every machine: a Reel well under 300 MB, a 3000 px WebP allowed.
    EXPECT_LT(planExport(presetRequest("story", "mp4")).heldBytes, std::int64_t(300) << 20);
    const ExportPlan bigWebP = planExport(presetRequest("cover-3000", "webp-anim"));
    EXPECT_LT(bigWebP.heldBytes, kAnimatedHeldBytesLimit);
    EXPECT_TRUE(exportAllowed(exportWarnings(bigWebP)));
    // The cap falls as the frame grows: 9,000,000 pixels get 3 threads and 2,073,600 get 6, which
    // keeps frames times threads in check.
    EXPECT_EQ(exportDrawThreadsAtMost(3000, 3000), 3);
    EXPECT_EQ(exportDrawThreadsAtMost(1080, 1920), 6);
    // Only the cap is checked here, not an exact number of threads.
    EXPECT_LE(exportDrawThreads(1080, 1920), 6);
}

// Expected video plan. durationMs is what the file will last, loops × loop length, which may
// differ from the length asked for.
struct VideoPlanCase {
    const char* name;
    ExportRequest request;
    int width, height;
    double fps;
    int frameCount;  // of one loop: what is drawn and encoded
    int loops;
    double durationMs;
};

// The number of loops is the wanted length divided by the loop, rounded, and at least one, so the
// video never stops in the middle of a loop. By default 15,000 / 2,000 = 7.5 rounds up to 8 loops,
// or 16 s; 5 s of a 6 s loop plays once and lasts 6 s.
TEST(PlanExport, AVideoRepeatsWholeLoopsToAboutTheChosenLength) {
    // 24 fps over the 2 s loop draws 48 frames; the rate changes neither the loops nor the length.
    ExportRequest at24 = videoRequest("story");
    at24.fps = 24;
    ExportRequest odd = videoRequest("story");
    // The short side comes to 114 and stays; the long one goes up from 203 to 204.
    odd.longestSide = 203;  // 114.19 × 203: both sides become even
    // 1 s wanted of a 2 s loop: the result is one whole loop, twice the length asked for.
    ExportRequest tiny = videoRequest("ig-post", 1000);
    const std::vector<VideoPlanCase> cases = {
        {"reels default: 30 fps, 15 s", videoRequest("story"), 1080, 1920, 30, 60, 8, 16000},
        {"3 s loop fits 15 s", videoRequest("story", 15000, 3000), 1080, 1920, 30, 90, 5, 15000},
        {"6 s loop for 5 s plays once", videoRequest("ig-feed", 5000, 6000), 1080, 1350, 30, 180, 1,
         6000},
        {"4 s loop for 30 s: 7.5 rounds up", videoRequest("banner-16-9", 30000, 4000), 1920, 1080,
         30, 120, 8, 32000},
        {"60 s of a 1 s loop", videoRequest("ig-post", 60000, 1000), 1080, 1080, 30, 30, 60, 60000},
        {"24 fps", at24, 1080, 1920, 24, 48, 8, 16000},
        {"odd sides round to even", odd, 114, 204, 30, 60, 8, 16000},
        {"never less than one loop", tiny, 1080, 1080, 30, 60, 1, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportPlan plan = planExport(c.request);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_EQ(plan.fps, c.fps);
        // Counts the frames of one loop only: 30 fps × 2 s = 60, even though they are played 8
        // times.
        EXPECT_EQ(plan.frameCount, c.frameCount);
        EXPECT_EQ(plan.loops, c.loops);
        EXPECT_EQ(plan.durationMs, c.durationMs);
        EXPECT_EQ(plan.quality, std::nullopt);
        // The table only asks for some rate; exact values are checked below for two known sizes.
        EXPECT_GT(plan.bitRate, 0);
    }
    // The rate grows with the pixels and with 60 fps, as uploads of 1080p are asked for.
    EXPECT_EQ(videoBitRate(1920, 1080, 30), 8'000'000);
    // Upright instead of wide has the same pixels, so the step from 8 to 12 million comes from 60
    // fps alone.
    EXPECT_EQ(videoBitRate(1080, 1920, 60), 12'000'000);
    EXPECT_LT(videoBitRate(1080, 1080, 30), videoBitRate(1080, 1920, 30));
    // Still and GIF plans have none of a video's fields.
    const ExportPlan gif = planExport(gifRequest(1080));
    // One loop, with no length and no bit rate, is how a plan that isn't a video reads.
    EXPECT_EQ(gif.loops, 1);
    EXPECT_EQ(gif.durationMs, 0);
    EXPECT_EQ(gif.bitRate, 0);
}

// The request is planned anew for each check, so the changes made halfway take effect. Unset
// fields give quality 0.8, 10 fps and 1080 px.
TEST(PlanExport, AnimatedWebPHasAQualityAndMayBeLossless) {
    ExportRequest request = presetRequest("ig-post", "webp-anim");
    EXPECT_EQ(planExport(request).quality, 0.8);
    EXPECT_FALSE(planExport(request).lossless);
    EXPECT_EQ(planExport(request).fps, 10);
    EXPECT_EQ(planExport(request).width, 1080);
    request.quality = 0.6;
    request.lossless = true;
    // Asking for lossless doesn't clear the quality: the plan carries both.
    EXPECT_EQ(planExport(request).quality, 0.6);
    EXPECT_TRUE(planExport(request).lossless);
    // Only animated WebP reads the switch.
    ExportRequest gif = gifRequest(1080);
    gif.lossless = true;
    EXPECT_FALSE(planExport(gif).lossless);
    EXPECT_EQ(exportFrameRates(*findExportFormat("mp4")), (std::vector<int>{24, 25, 30, 60}));
    // These rates give frame delays of whole hundredths of a second, the unit GIF stores: 10, 5
    // and 4.
    EXPECT_EQ(exportFrameRates(*findExportFormat("gif")), (std::vector<int>{10, 20, 25}));
    // A still has no rate to choose, so the list is empty.
    EXPECT_TRUE(exportFrameRates(*findExportFormat("png")).empty());
}

// The error has to name the format that was asked for; the rest of its wording is free.
TEST(PlanExport, UnknownFormatIsAClearError) {
    ExportRequest request = presetRequest("story", "bmp");
    try {
        planExport(request);
        FAIL() << "no error";
    } catch (const MurafelError& error) {
        EXPECT_NE(std::string(error.what()).find("bmp"), std::string::npos);
    }
}

// spacing is the loop divided by the count, which is not always 1000 / fps.
struct FramesCase {
    double loopMs;
    double fps;
    int count;
    double spacing;
};

// The count is loop × fps / 1000, rounded, and never below one: 40 ms at 10 fps is 0.4 and still
// gives a frame. 1050 ms at 10 fps is 10.5, so 11 frames spread 1050 / 11 ≈ 95.45 ms apart, not
// 100, and the loop closes evenly. No frame falls on the loop's end, where it would show the same
// picture as the first. Zero, negative or NaN input takes 2000 ms or 10 fps.
TEST(ExportFrames, DivideTheLoopEvenlyWithoutADoubledFrame) {
    const std::vector<FramesCase> cases = {
        {2000, 10, 20, 100},         {2000, 25, 50, 40},  {1000, 25, 25, 40},
        {3000, 20, 60, 50},          {1500, 10, 15, 100}, {0, 10, 20, 100},
        {kNaN, 20, 40, 50},          {2000, -1, 20, 100}, {40, 10, 1, 0},
        {1050, 10, 11, 1050.0 / 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loopMs << " ms at " << c.fps << " fps");
        EXPECT_EQ(exportFrameCount(c.loopMs, c.fps), c.count);
        const std::vector<double> times = exportFrameTimes(c.loopMs, c.fps);
        // Stops here on a wrong count, since the spacing checks below would then mean nothing.
        ASSERT_EQ(times.size(), std::size_t(c.count));
        for (std::size_t k = 0; k < times.size(); ++k)
            EXPECT_DOUBLE_EQ(times[k], double(k) * c.spacing) << k;
    }
    // The instants are exact, not summed periods.
    EXPECT_EQ(exportFrameTimes(3000, 20).back(), 2950);
    EXPECT_EQ(exportFrameTimes(2000, 10).back(), 1900);
}

// The warnings expected for a request, in the order they are to be shown.
struct WarningCase {
    const char* name;
    ExportRequest request;
    std::vector<ExportWarning> expected;
};

// Expected for every GIF in the table, even one with a single frame, since it comes from the
// format and not from the motion.
const ExportWarning kGifColours = {
    ExportSeverity::Aviso,
    "El GIF solo admite 256 colores y transparencia de todo o nada: los degradados se van a "
    "ver a bandas y los bordes suaves y las sombras quedarán dentados."};

// fps comes as text because the message shows it without padding, as in "7.5". The notice is due
// when 100 / fps isn't whole: 30 gives 3.33 and 7.5 gives 13.33, while 12.5 gives exactly 8.
ExportWarning centisecondNotice(const std::string& fps) {
    return {ExportSeverity::Aviso,
            "A " + fps +
                " fps el retardo del GIF no cae en centésimas exactas y los reproductores lo "
                "redondean, así que el bucle se desincroniza. Usa 10, 20 o 25 fps."};
}

// Expected for every video in the table, after any notice on size and before one on length.
const ExportWarning kVideoBlack = {
    ExportSeverity::Aviso,
    "Vídeo (MP4) no guarda transparencia: si el fondo del artboard es transparente saldrá "
    "relleno de negro. Exporta en WebP animado si lo necesitas recortado."};

// Order matters: first the refusal or notice on size, then what the format loses, then the notice
// on GIF timing or video length.
TEST(ExportWarnings, MessagesInOrder) {
    // Many cases sit on a limit or just beyond it. A GIF of 1080 px gets no size notice and one of
    // 1200 does. A video's length is judged as planned: 60 s of a 4 s loop is 15 loops and fits
    // exactly, while a 7 s loop gives 60 / 7 ≈ 8.57, so 9 loops and 63 s, which is over. The
    // refused GIF's 5120 MB is 8192 × 8192 × 4 × 20 bytes divided by 1,048,576.
    const std::vector<WarningCase> cases = {
        {"story png", presetRequest("story", "png"), {}},
        {"webp keeps alpha", presetRequest("story", "webp"), {}},
        {"cover jpeg",
         presetRequest("cover-3000", "jpeg"),
         {{ExportSeverity::Aviso,
           "JPEG no guarda transparencia: si el fondo del artboard es transparente saldrá "
           "relleno de negro. Exporta en PNG si lo necesitas recortado."}}},
        // Frames stream through the encoder: what is held grows with the frame, not with their
        // number, so only sizes whose frames themselves are too big are refused.
        {"cover gif is made",
         presetRequest("cover-3000", "gif"),
         {{ExportSeverity::Aviso,
           "Por encima de 1080 px el animado pesa mucho más y las redes lo recomprimen igual. "
           "3000×3000 puede tardar en subir."},
          kGifColours}},
        {"gif at 1441",
         gifRequest(1441),
         {{ExportSeverity::Aviso,
           "Por encima de 1080 px el animado pesa mucho más y las redes lo recomprimen igual. "
           "1441×1441 puede tardar en subir."},
          kGifColours}},
        {"gif at 8192 is refused",
         gifRequest(8192),
         {{ExportSeverity::Bloqueo,
           "Un animado de 8192×8192 necesita 5120 MB en crudo para sus 20 fotogramas y se queda "
           "sin memoria en el móvil. Baja el lado mayor a 1440 px o menos."},
          kGifColours}},
        {"gif at 1440 exactly",
         gifRequest(1440),
         {{ExportSeverity::Aviso,
           "Por encima de 1080 px el animado pesa mucho más y las redes lo recomprimen igual. "
           "1440×1440 puede tardar en subir."},
          kGifColours}},
        {"gif at 1200",
         gifRequest(1200),
         {{ExportSeverity::Aviso,
           "Por encima de 1080 px el animado pesa mucho más y las redes lo recomprimen igual. "
           "1200×1200 puede tardar en subir."},
          kGifColours}},
        {"gif at 1080", gifRequest(1080), {kGifColours}},
        {"gif at 20 fps", gifRequest(1080, 20), {kGifColours}},
        {"gif at 25 fps", gifRequest(1080, 25), {kGifColours}},
        {"gif at 50 fps", gifRequest(1080, 50), {kGifColours}},
        {"gif at 12.5 fps is 8 cs", gifRequest(1080, 12.5), {kGifColours}},
        {"gif at 30 fps", gifRequest(1080, 30), {kGifColours, centisecondNotice("30")}},
        {"gif at 7.5 fps", gifRequest(1080, 7.5), {kGifColours, centisecondNotice("7.5")}},
        {"everything at once",
         gifRequest(1300, 30),
         {{ExportSeverity::Aviso,
           "Por encima de 1080 px el animado pesa mucho más y las redes lo recomprimen igual. "
           "1300×1300 puede tardar en subir."},
          kGifColours,
          centisecondNotice("30")}},
        {"a single-frame gif is not animated", gifRequest(3000, 10, 40), {kGifColours}},
        {"webp animado keeps alpha and every colour", presetRequest("ig-post", "webp-anim"), {}},
        {"webp animado above 1080",
         presetRequest("story", "webp-anim"),
         {{ExportSeverity::Aviso,
           "Por encima de 1080 px el animado pesa mucho más y las redes lo recomprimen igual. "
           "1080×1920 puede tardar en subir."}}},
        // A video streams: 1080×1920 is what Reels want, so no size notice.
        {"reels video", videoRequest("story"), {kVideoBlack}},
        {"video 1440 wide is scaled down by the platforms",
         [] {
             // The lambda runs on the spot: it changes one field inside the initializer list
             // without another named variable.
             ExportRequest r = videoRequest("story");
             // 2560 × 9 / 16 = 1440, so the shorter side passes 1080. A video's size notice looks
             // at that side, which is why 1080×1920 gets none.
             r.longestSide = 2560;
             return r;
         }(),
         {{ExportSeverity::Aviso,
           "Las redes bajan el vídeo a 1080 px de ancho: 1440×2560 pesa más y se verá igual. "
           "Deja el lado menor en 1080 px."},
          kVideoBlack}},
        {"video larger than phones decode",
         [] {
             ExportRequest r = videoRequest("cover-3000");
             // The long side alone would be within the limit; it is the other 4096, above 2304,
             // that gets it refused.
             r.longestSide = 4096;
             return r;
         }(),
         {{ExportSeverity::Bloqueo,
           "Un vídeo de 4096×4096 es más grande de lo que reproducen los móviles (llegan a "
           "4096×2304). Baja el lado mayor."},
          kVideoBlack}},
        {"4096×2304 is the largest",
         [] {
             ExportRequest r = videoRequest("banner-16-9");
             // 4096 × 9 / 16 = 2304, exactly on the limit, so it gets a notice and no refusal.
             r.longestSide = 4096;
             return r;
         }(),
         {{ExportSeverity::Aviso,
           "Las redes bajan el vídeo a 1080 px de ancho: 4096×2304 pesa más y se verá igual. "
           "Deja el lado menor en 1080 px."},
          kVideoBlack}},
        {"3000×3000 at 60 fps is more than phones decode",
         [] {
             ExportRequest r = videoRequest("cover-3000");
             // The size alone is accepted, as the next case shows at 30 fps; twice the frames per
             // second turns the notice into a refusal.
             r.fps = 60;
             return r;
         }(),
         {{ExportSeverity::Bloqueo,
           "Un vídeo de 3000×3000 a 60 fps es más de lo que reproducen los móviles. Baja el lado "
           "mayor o los fotogramas por segundo."},
          kVideoBlack}},
        {"3000×3000 at 30 fps is decoded",
         videoRequest("cover-3000"),
         {{ExportSeverity::Aviso,
           "Las redes bajan el vídeo a 1080 px de ancho: 3000×3000 pesa más y se verá igual. "
           "Deja el lado menor en 1080 px."},
          kVideoBlack}},
        {"video under 3 s",
         videoRequest("story", 2000, 2500),
         {kVideoBlack,
          {ExportSeverity::Aviso,
           "Un vídeo de 2,5 s se queda corto: Reels, TikTok y Shorts piden al menos 3 s. Elige "
           "una duración más larga."}}},
        {"3 s exactly is long enough", videoRequest("story", 3000, 3000), {kVideoBlack}},
        {"60 s exactly fits a Story", videoRequest("story", 60000, 4000), {kVideoBlack}},
        {"over 60 s",
         videoRequest("story", 60000, 7000),
         {kVideoBlack,
          {ExportSeverity::Aviso,
           "Las Stories solo admiten vídeos de hasta 60 s: 63 s no caben en una. Para Stories "
           "elige 60 s o menos."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings are drawn from the plan, not the request: 2 s asked of a 2.5 s loop is reported
        // as 2,5 s.
        const std::vector<ExportWarning> warnings = exportWarnings(planExport(c.request));
        // Must stop on a mismatch, as the loop below indexes both lists with the same i.
        ASSERT_EQ(warnings.size(), c.expected.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_EQ(toString(warnings[i].severity), toString(c.expected[i].severity)) << i;
            EXPECT_EQ(warnings[i].message, c.expected[i].message) << i;
        }
        // Looking at the first entry is enough because a refusal, where the table expects one,
        // comes first. A new case has to keep to that.
        const bool blocked =
            !c.expected.empty() && c.expected.front().severity == ExportSeverity::Bloqueo;
        EXPECT_EQ(exportAllowed(warnings), !blocked);
        // With a single refusal the message is its text unchanged, and without one it is empty.
        EXPECT_EQ(blockingMessage(warnings), blocked ? c.expected.front().message : "");
    }
}

TEST(ExportWarnings, BlockingMessagesJoinWithSingleSpaces) {
    // Notices stand before and between the refusals, to show that they are left out without
    // leaving extra spaces and that the refusals keep their order.
    const std::vector<ExportWarning> warnings = {
        {ExportSeverity::Aviso, "Uno."},
        {ExportSeverity::Bloqueo, "Dos."},
        {ExportSeverity::Aviso, "Tres."},
        {ExportSeverity::Bloqueo, "Cuatro."},
    };
    EXPECT_FALSE(exportAllowed(warnings));
    EXPECT_EQ(blockingMessage(warnings), "Dos. Cuatro.");
    // No warnings at all means the export may go ahead.
    EXPECT_TRUE(exportAllowed({}));
    EXPECT_EQ(blockingMessage({}), "");
    EXPECT_EQ(toString(ExportSeverity::Bloqueo), "bloqueo");
    EXPECT_EQ(toString(ExportSeverity::Aviso), "aviso");
    // The text form reads back to the same value, so both directions have to change together.
    EXPECT_EQ(enumFromString<ExportSeverity>("aviso"), ExportSeverity::Aviso);
}

}  // namespace
}  // namespace murafel
