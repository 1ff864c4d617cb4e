// Videos and animated WebPs as files other programs read: FFmpeg (ffprobe, ffmpeg) for the MP4,
// libwebp's own demuxer for the WebP, each frame compared with the artboard drawn at its instant.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/export_pipeline.h"
#include "export/webp_anim.h"
#include "export/yuv.h"
#include "model/json.h"
#include "programs.h"
#include "render/scenes.h"
#include "storage/file_io.h"
#include "temp_folder.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;
using namespace scenes;

// Standard output of a shell command; its exit status in `status`.
std::string run(const std::string& command, int* status = nullptr) {
    // Only standard output is read, so a caller that wants a program's log has to add 2>&1 to the
    // command itself.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 1 << 16> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    // pclose waits for the shell to finish and returns a wait status, not an exit code. The next
    // line unpacks it: exit 0 becomes 0, and a shell ended by a signal becomes -1, which no exit
    // status can equal.
    const int code = pclose(pipe);
    if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return out;
}

// The single quotes keep spaces and shell signs in a temporary path from splitting the command.
// The path must not hold a single quote itself, since nothing is escaped.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Takes the sum of squared errors and the number of samples behind it, not a mean. A root mean
// square error of 2.55 levels gives 255² / 2.55² = 10000, which is 40 dB; one of about 8 levels
// gives 30 dB.
double psnr(double squaredError, double samples) {
    // Equal pictures would divide by zero, so 99 stands for a perfect match. The lossless case
    // below asks for exactly this value.
    if (squaredError == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * samples / squaredError);
}

// The length comes from `a` alone, so `b` must point to at least that many bytes, as it does when
// it points at one frame inside a longer decoded buffer.
double squaredError(const std::vector<std::uint8_t>& a, const std::uint8_t* b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - b[i];
        sum += d * d;
    }
    return sum;
}

// A 9:16 artboard whose every frame differs: a shifting gradient, a pulsing title and a
// pulsing sticker, over a loop of 1 s.
Project reel() {
    // The artboard is copied, changed and wrapped in a new pointer, so the one the scene came with
    // is left alone. The loop of 1000 ms is what the frame counts below rest on: 30 frames at 30
    // fps.
    Project project = animatedRelease();
    Artboard tall = *primaryArtboard(project);
    // The longer side is written first although the picture is upright: a longest side of 320
    // comes out 180 wide and 320 high, as 320 × 9 / 16 = 180.
    tall.ratio = {16, 9};
    project.artboards = {ArtboardPtr::make(tall)};
    project.loopDurationMs = 1000;
    return project;
}

// Shape and loop length come from the project, so a test chooses only size, total length and frame
// rate. The total is meant to be a multiple of the loop: 6000 ms over a loop of 1000 ms makes 6
// loops.
ExportRequest videoRequest(const Project& project, int longSide, double durationMs,
                           double fps = 30) {
    const Artboard& artboard = *primaryArtboard(project);
    ExportRequest request;
    request.format = "mp4";
    request.ratio = artboard.ratio;
    request.orientation = artboard.orientation;
    request.longestSide = longSide;
    request.loopDurationMs = project.loopDurationMs;
    request.durationMs = durationMs;
    request.fps = fps;
    return request;
}

// The export written to a file as the app writes it.
ExportRun exportTo(const fs::path& path, const Project& project, const ExportRequest& request,
                   const ExportProgressFn& progress = {}) {
    // The bytes go to a .tmp path beside the target, and commit() comes only after paintExport has
    // returned. An exception from the export skips the commit, which the cancel test relies on.
    FileReplacer file(path, fs::path(path.string() + ".tmp"));
    ExportRun run =
        paintExport(project, *primaryArtboard(project), request, progress, {},
                    [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
    file.commit();
    return run;
}

// The top-level boxes of an ISO BMFF file, in order.
std::vector<std::string> topLevelBoxes(const fs::path& path) {
    const Bytes bytes = *readWholeFile(path);
    std::vector<std::string> boxes;
    // Each box starts with a 4-byte big-endian size and a 4-letter type, and the size counts that
    // header too, so adding it to `at` lands on the next box. Fewer than 8 bytes left cannot hold
    // a header and end the walk.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = std::uint64_t(bytes[at]) << 24 | bytes[at + 1] << 16 |
                             bytes[at + 2] << 8 | bytes[at + 3];
        boxes.emplace_back(bytes.begin() + at + 4, bytes.begin() + at + 8);
        // A size of 1 means the real size follows the type as 8 bytes, high byte first. `size`
        // goes back to zero so that the 1 is not shifted into the result.
        if (size == 1) {
            size = 0;
            for (int i = 0; i < 8; ++i) size = size << 8 | bytes[at + 8 + i];
        }
        // A size of 0, which marks a box running to the end of the file, stops here as well;
        // without this the walk would stay on the same box for ever. The type has already been
        // added, so such a last box is still listed.
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

// One export is probed three ways: the streams and format as JSON, the trace log for the
// container's colour box, and the packet flags for the key pictures.
TEST(VideoExport, FfprobeReadsWhatThePlatformsCheck) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    testing::TempFolder folder;
    const Project project = reel();
    const fs::path file = folder.path() / "reel.mp4";
    const ExportRun exported = exportTo(file, project, videoRequest(project, 320, 6000));
    EXPECT_EQ(exported.plan.width, 180);
    EXPECT_EQ(exported.plan.height, 320);
    EXPECT_EQ(exported.plan.loops, 6);

    const Json probe =
        Json::parse(run("ffprobe -v error -show_streams -show_format -of json " + quoted(file)));
    // This has to be an ASSERT, because the next line takes the first stream.
    ASSERT_EQ(probe["streams"].size(), 1u) << "one video track and no sound";
    const Json& video = probe["streams"][0];
    EXPECT_EQ(video["codec_type"], "video");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["profile"], "Main");
    EXPECT_EQ(video["width"], 180);
    EXPECT_EQ(video["height"], 320);
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    // The base rate and the average rate agree only if the frames are evenly spaced. ffprobe
    // writes rates, durations and counts as JSON strings, so they are compared as text.
    EXPECT_EQ(video["r_frame_rate"], "30/1");
    EXPECT_EQ(video["avg_frame_rate"], "30/1");
    // 6 loops of 30 frames. The file must declare the repeated frames too, not just the ones that
    // were encoded.
    EXPECT_EQ(video["nb_frames"], "180");
    EXPECT_EQ(video["duration"], "6.000000");
    // "tv" is ffprobe's word for limited range, where luma runs from 16 to 235. Without the tag a
    // player may guess the range and show greyed or crushed blacks.
    EXPECT_EQ(video["color_range"], "tv");
    EXPECT_EQ(video["color_space"], "bt709");
    EXPECT_EQ(video["color_transfer"], "bt709");
    EXPECT_EQ(video["color_primaries"], "bt709");
    EXPECT_EQ(video["sample_aspect_ratio"], "1:1");
    EXPECT_EQ(probe["format"]["duration"], "6.000000");
    // The size the export reports must be that of the finished file on disk, index included.
    EXPECT_EQ(std::stoull(probe["format"]["size"].get<std::string>()), exported.size);

    // The index comes first, so the video plays while it downloads.
    EXPECT_EQ(topLevelBoxes(file), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    // The container's colour tags agree with the stream's.
    const std::string boxes = run("ffprobe -v trace " + quoted(file) + " 2>&1");
    // The three 1s are the code for BT.709 in primaries, transfer and matrix, and full 0 is
    // limited range. ffprobe logs this box to standard error, hence the 2>&1 above.
    EXPECT_NE(boxes.find("nclx: pri 1 trc 1 matrix 1 full 0"), std::string::npos);
    // A key picture starts every loop: a player seeks to any loop without decoding the others.
    const std::string keys =
        run("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " +
            quoted(file));
    std::vector<int> keyFrames;
    // ffprobe prints one line of flags per packet, so `n` is the packet's number and a leading K
    // marks a key picture. A last line without a line break still counts and then ends the loop.
    for (std::size_t at = 0, n = 0; at < keys.size(); ++n) {
        const std::size_t end = keys.find('\n', at);
        if (keys.compare(at, 1, "K") == 0) keyFrames.push_back(static_cast<int>(n));
        at = end == std::string::npos ? keys.size() : end + 1;
    }
    EXPECT_EQ(keyFrames, (std::vector<int>{0, 30, 60, 90, 120, 150}));
}

// Decodes the whole file to raw planes and draws each instant again with the export's own video
// drawing, so both sides are compared in YUV and no RGB conversion adds error.
TEST(VideoExport, EveryFrameDecodesToTheArtboardAtItsInstant) {
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    testing::TempFolder folder;
    const Project project = reel();
    const fs::path file = folder.path() / "reel.mp4";
    const ExportRun exported = exportTo(file, project, videoRequest(project, 640, 2000));
    const int w = exported.plan.width, h = exported.plan.height;
    ASSERT_EQ(exported.plan.loops, 2);

    int status = 0;
    const std::string raw =
        run("ffmpeg -v error -i " + quoted(file) + " -f rawvideo -pix_fmt yuv420p -", &status);
    ASSERT_EQ(status, 0);
    // 4:2:0 keeps one luma byte per pixel and two chroma planes of a quarter each, 1.5 bytes per
    // pixel: 360 × 640 × 3 / 2 = 345600 bytes a frame.
    const std::size_t frameBytes = std::size_t(w) * h * 3 / 2;
    ASSERT_EQ(raw.size(), frameBytes * 60) << "every frame of both loops";
    const auto* decoded = reinterpret_cast<const std::uint8_t*>(raw.data());
    const RenderEngine& engine = loadRenderEngine();
    double worst = 99;
    for (int n = 0; n < 60; ++n) {
        // frameTimes is indexed within one loop, so frame 45 of the file is compared with instant
        // 15 of the loop.
        const double timeMs = exported.plan.frameTimes[std::size_t(n % 30)];
        Yuv420 drawn;
        renderVideoFrame(engine, project, *primaryArtboard(project), w, h, timeMs, drawn);
        // FFmpeg writes the planes of yuv420p one after another as Y, U, V. The drawn planes are
        // joined in the same order so that one pass compares them all.
        std::vector<std::uint8_t> planes = drawn.y;
        planes.insert(planes.end(), drawn.u.begin(), drawn.u.end());
        planes.insert(planes.end(), drawn.v.begin(), drawn.v.end());
        const double quality =
            psnr(squaredError(planes, decoded + n * frameBytes), double(planes.size()));
        worst = std::min(worst, quality);
        EXPECT_GE(quality, 40) << "frame " << n << " at " << timeMs << " ms";
    }
    // The second loop is the first one's pictures again, decoded alike.
    EXPECT_EQ(raw.compare(0, frameBytes * 30, raw, frameBytes * 30, frameBytes * 30), 0);
    // Puts the lowest figure in the test report, so a slow loss of quality can be seen before it
    // falls under the limit of 40 dB.
    RecordProperty("worst_psnr_db", std::to_string(worst));
}

// Checks the whole colour path: the conversion when writing, the tags in the file, and the
// conversion back that FFmpeg picks from those tags. A wrong matrix or range would shift the
// saturated patches well past the tolerance.
TEST(VideoExport, PlayersShowTheColoursThatWereDrawn) {
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    testing::TempFolder folder;
    // Flat patches of saturated and neutral colours, over a background with half alpha: a
    // video has no alpha, so what shows is the colour over black.
    Project project = emptyProject(SolidBackground{"#ff800080", std::nullopt}, {16, 9});
    project.loopDurationMs = 1000;
    // The boxes are fractions of the canvas and leave gaps between them, so each centre lies far
    // from any edge and its chroma is not averaged with a neighbour's.
    const std::vector<std::pair<const char*, Box>> patches = {
        {"#e0218a", {0.05, 0.1, 0.4, 0.25}},  // the pink of a title
        {"#1fd2ff", {0.55, 0.1, 0.4, 0.25}},  // cyan neon
        {"#ffffff", {0.05, 0.45, 0.4, 0.2}},
        {"#3a1c5c", {0.55, 0.45, 0.4, 0.2}},  // a dark purple background
    };
    for (const auto& [colour, box] : patches) {
        Element patch = withBox(makeShapeElement(ShapeKind::Rect), box);
        std::get<ShapeBody>(patch.body).fill = SolidPaint{colour};
        // With no stroke the patch is a single flat colour up to its edge.
        std::get<ShapeBody>(patch.body).stroke.reset();
        add(project, patch);
    }
    const fs::path file = folder.path() / "colours.mp4";
    const ExportRun exported = exportTo(file, project, videoRequest(project, 320, 3000));
    const int w = exported.plan.width, h = exported.plan.height;
    // FFmpeg converts to RGB by the tags it reads from the file.
    const std::string rgb = run("ffmpeg -v error -i " + quoted(file) +
                                " -frames:v 1 -vf scale=out_range=full -f rawvideo "
                                "-pix_fmt rgb24 -");
    // Three bytes per pixel for one frame. The lookups below index this string directly, so a
    // wrong size must end the test here.
    ASSERT_EQ(rgb.size(), std::size_t(w) * h * 3);
    const std::vector<std::uint8_t> drawn =
        renderFrame(loadRenderEngine(), project, *primaryArtboard(project), w, h, 0);
    // The string holds plain chars, which may be signed; without the cast a level above 127 could
    // come out negative.
    const auto shown = [&](int x, int y, int c) {
        return static_cast<std::uint8_t>(rgb[(std::size_t(y) * w + x) * 3 + c]);
    };
    // The first patches start at 0.1 of the height, so a point at 0.03 shows bare background.
    std::vector<std::pair<double, double>> centres = {{0.5, 0.03}};  // the background
    for (const auto& [colour, box] : patches)
        centres.emplace_back(box.x + box.width / 2, box.y + box.height / 2);
    for (const auto& [fx, fy] : centres) {
        const int x = static_cast<int>(fx * w), y = static_cast<int>(fy * h);
        const std::uint8_t* p = drawn.data() + (std::size_t(y) * w + x) * 4;
        for (int c = 0; c < 3; ++c) {
            // Lays the straight-alpha pixel over black, with 127 added to round to nearest. The
            // background's red is 255 at alpha 128: (255 × 128 + 127) / 255 = 128, and its green
            // of 128 becomes 64.
            const int overBlack = (p[c] * p[3] + 127) / 255;
            // Three levels leave room for rounding in both conversions and for the compression.
            EXPECT_NEAR(shown(x, y, c), overBlack, 3) << fx << "," << fy << " channel " << c;
        }
    }
}

TEST(VideoExport, ALongVideoEncodesOneLoop) {
    REQUIRE_PROGRAM("ffprobe", "ffmpeg");
    testing::TempFolder folder;
    const Project project = reel();
    const fs::path file = folder.path() / "minute.mp4";
    std::vector<ExportProgress> reports;
    const ExportRun exported = exportTo(file, project, videoRequest(project, 160, 60000),
                                        [&](const ExportProgress& p) { reports.push_back(p); });
    EXPECT_EQ(exported.plan.loops, 60);
    EXPECT_EQ(exported.framesEncoded, 30) << "one loop's pictures, however long the video";
    // One report per drawn frame, one for the encoding and one per loop written, 91 in all and in
    // that order. Indexes 29 and 30 below are therefore the last drawing report and the encoding
    // one.
    ASSERT_EQ(reports.size(), 30u + 1 + 60);
    EXPECT_EQ(reports[29], (ExportProgress{ExportProgress::Kind::Pintando, 30, 30}));
    EXPECT_EQ(reports[30].kind, ExportProgress::Kind::Codificando);
    EXPECT_EQ(reports.back(), (ExportProgress{ExportProgress::Kind::Escribiendo, 60, 60}));
    const std::string frames =
        run("ffprobe -v error -count_packets -show_entries stream=nb_read_packets,duration -of "
            "csv=p=0 " +
            quoted(file));
    // The packets are counted by reading them, not taken from the index: 60 loops × 30 frames =
    // 1800, though only 30 were encoded. The duration is printed first, whatever order the command
    // names the fields in.
    EXPECT_EQ(frames, "60.000000,1800\n");
}

TEST(VideoExport, ACancelStopsTheDrawingAndLeavesNoFile) {
    testing::TempFolder folder;
    const Project project = reel();
    const fs::path file = folder.path() / "cancelado.mp4";
    // A type of the test's own, so the exception that comes out can only be the one thrown from
    // the progress callback.
    struct Cancelled {};
    EXPECT_THROW(exportTo(file, project, videoRequest(project, 320, 15000),
                          [](const ExportProgress& p) {
                              // The fifth report arrives while the 30 frames of the loop are still
                              // being drawn, before the encoding and writing reports.
                              if (p.done == 5) throw Cancelled{};
                          }),
                 Cancelled);
    // Neither the target nor its .tmp may be left behind.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The frames of an animated WebP through libwebp's own demuxer: RGBA and each frame's start.
struct DecodedAnimation {
    // Whole canvases of width × height × 4 bytes: the decoder has already laid partial frames over
    // the earlier ones.
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<int> timestamps;  // when each frame ends, in ms
    // Zero is WebP's value for an endless loop, so -1 tells a failed decode apart from one.
    int loopCount = -1;
    int width = 0, height = 0;
};

DecodedAnimation decodeWebP(const std::vector<std::uint8_t>& bytes) {
    DecodedAnimation out;
    // WebPData only points at the bytes, so they must outlive the decoder.
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    // Fills in the defaults and must come before color_mode is set, or it would overwrite it.
    WebPAnimDecoderOptionsInit(&options);
    // RGBA with straight alpha, the same layout the drawn frames are compared in.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    // Unreadable bytes give the empty result, which then fails the caller's checks on loop count
    // and frames.
    if (!decoder) return out;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    out.loopCount = static_cast<int>(info.loop_count);
    out.width = static_cast<int>(info.canvas_width);
    out.height = static_cast<int>(info.canvas_height);
    const std::size_t size = std::size_t(out.width) * out.height * 4;
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    while (WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
        // The decoder owns this buffer and reuses it for the next frame, so each canvas is copied
        // at once.
        out.frames.emplace_back(pixels, pixels + size);
        out.timestamps.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return out;
}

TEST(WebPAnimExport, EveryFrameKeepsItsColoursAndSoftAlpha) {
    // A transparent background with a breathing, half-transparent shape and a pulsing title:
    // soft alpha that a GIF would cut.
    Project project = animatedRelease();
    Artboard board = *primaryArtboard(project);
    board.background = TransparentBackground{};
    project.artboards = {ArtboardPtr::make(board)};
    project.loopDurationMs = 1000;
    Element glow = withBox(makeShapeElement(ShapeKind::Ellipse), {0.1, 0.6, 0.8, 0.3});
    std::get<ShapeBody>(glow.body).fill = SolidPaint{"#ff2d9580"};
    Animation breathe;
    breathe.kind = AnimationKind::Breathe;
    // The same length as the loop, so the movement completes one cycle and the last frame leads
    // back to the first.
    breathe.durationMs = 1000;
    glow.animation = breathe;
    add(project, glow);

    struct Case {
        const char* name;
        bool lossless;
        double minPsnr;
    };
    // Lossy frames may differ by about 8 levels in root mean square, which is 30 dB; lossless ones
    // must reach the 99 that psnr() gives for no error at all.
    for (const Case& c : {Case{"lossy", false, 30}, Case{"lossless", true, 99}}) {
        SCOPED_TRACE(c.name);
        ExportRequest request;
        request.format = "webp-anim";
        request.longestSide = 200;
        request.fps = 20;
        request.loopDurationMs = project.loopDurationMs;
        request.lossless = c.lossless;
        request.quality = 0.8;
        const ExportRun exported = paintExport(project, *primaryArtboard(project), request, {});
        // WebP is a RIFF file: four letters, a 4-byte size, then the form type at bytes 8 to 11.
        EXPECT_EQ(std::string(exported.bytes.begin() + 8, exported.bytes.begin() + 12), "WEBP");
        const DecodedAnimation decoded = decodeWebP(exported.bytes);
        EXPECT_EQ(decoded.loopCount, 0) << "loops forever";
        EXPECT_EQ(decoded.width, 200);
        // 20 fps over 1000 ms is 20 frames of 50 ms, so the end times checked below run from 50 to
        // 1000.
        ASSERT_EQ(decoded.frames.size(), 20u);
        EXPECT_EQ(decoded.timestamps.back(), 1000) << "the loop keeps its length";
        EXPECT_EQ(decoded.timestamps.front(), 50);
        for (std::size_t k = 0; k < decoded.frames.size(); ++k) {
            const auto drawn = renderFrame(loadRenderEngine(), project, *primaryArtboard(project),
                                           200, 200, exported.plan.frameTimes[k]);
            // Colour where something is drawn, weighed by its alpha; alpha everywhere.
            double colourError = 0, alphaError = 0, weight = 0;
            const std::uint8_t* shown = decoded.frames[k].data();
            for (std::size_t i = 0; i < drawn.size(); i += 4) {
                const double a = drawn[i + 3] / 255.0;
                for (int ch = 0; ch < 3; ++ch) {
                    // Weighed by alpha because colour under a transparent pixel cannot be seen and
                    // the encoder may change it. A difference of 20 at alpha 51 counts as 20 × 0.2
                    // = 4.
                    const double d = (double(drawn[i + ch]) - shown[i + ch]) * a;
                    colourError += d * d;
                }
                // Takes the place of the sample count: an opaque pixel adds its three channels and
                // a transparent one adds nothing, so empty areas cannot flatter the figure.
                weight += 3 * a;
                const double da = double(drawn[i + 3]) - shown[i + 3];
                alphaError += da * da;
            }
            EXPECT_GE(psnr(colourError, weight), c.minPsnr) << "frame " << k;
            // There are 40000 alpha samples, so a single one off by one level already gives about
            // 94 dB. Asking for 99 therefore means exact alpha.
            EXPECT_GE(psnr(alphaError, double(drawn.size() / 4)), c.lossless ? 99 : 40)
                << "frame " << k;
        }
        // Soft alpha survives: the glow is half transparent, not all or nothing.
        const std::uint8_t* centre = decoded.frames[0].data() + (std::size_t(150) * 200 + 100) * 4;
        // The pixel at (100, 150) is the centre of the glow's box: 0.1 + 0.4 and 0.6 + 0.15 of
        // 200. Its fill has alpha 0x80, which is 128.
        EXPECT_NEAR(centre[3], 128, c.lossless ? 1 : 4);
    }
}

TEST(WebPAnimExport, FlatArtworkTakesOnePaletteAndIsSmallerThanTheGif) {
    // A release layout whose title pulses: flat colour, text, badges and stickers over a
    // blurred cover, what a GIF holds at about 43 dB.
    Project project = releaseLayout();
    project.loopDurationMs = 1000;
    {
        Element title = *project.elements[1];
        Animation pulse;
        pulse.kind = AnimationKind::Pulse;
        pulse.durationMs = 1000;
        title.animation = pulse;
        // The list is not edited in place: replaced() gives back a list with the new title at
        // index 1, which is assigned to the project.
        project.elements = project.elements.replaced(1, share(std::move(title)));
    }
    ExportRequest request;
    request.format = "webp-anim";
    request.longestSide = 320;
    request.fps = 10;
    request.loopDurationMs = project.loopDurationMs;
    const ExportRun webp = paintExport(project, *primaryArtboard(project), request, {});
    // Only the format changes between the two exports, so both sizes are for the same frames, size
    // and rate.
    request.format = "gif";
    const ExportRun gif = paintExport(project, *primaryArtboard(project), request, {});
    // (bench/video_compare.sh measures how much smaller, on the example at 1080 px.)
    EXPECT_LT(webp.size, gif.size);

    const DecodedAnimation decoded = decodeWebP(webp.bytes);
    ASSERT_EQ(decoded.frames.size(), 10u);
    double worst = 99;
    for (std::size_t k = 0; k < decoded.frames.size(); ++k) {
        const auto drawn = renderFrame(loadRenderEngine(), project, *primaryArtboard(project), 320,
                                       320, webp.plan.frameTimes[k]);
        std::vector<std::uint8_t> rgb, shown;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            // Leaves out alpha, so the figure covers the three colour channels alone and the
            // pixels below are packed in threes.
            if (i % 4 == 3) continue;
            rgb.push_back(drawn[i]);
            shown.push_back(decoded.frames[k][i]);
        }
        worst = std::min(worst, psnr(squaredError(rgb, shown.data()), double(rgb.size())));
        // One palette: at most 256 colours in any frame.
        std::vector<std::uint32_t> colours;
        for (std::size_t i = 0; i < shown.size(); i += 3)
            colours.push_back(std::uint32_t(shown[i]) << 16 | shown[i + 1] << 8 | shown[i + 2]);
        // std::unique drops only equal neighbours, so the colours must be sorted for the rest to
        // be a count of distinct ones.
        std::sort(colours.begin(), colours.end());
        EXPECT_LE(std::unique(colours.begin(), colours.end()) - colours.begin(), 256) << k;
    }
    // The worst frame has to reach the limit, not the average, as one bad frame would show as a
    // flicker in every loop.
    EXPECT_GE(worst, kPaletteMinPsnr);
}

}  // namespace
}  // namespace murafel
