// The pieces of a video export without drawing: BT.709 conversion, the MP4 index and a run over
// painted-by-numbers frames.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/mp4_writer.h"
#include "export/webp_anim.h"
#include "export/yuv.h"

namespace murafel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Red shows where the numbers come from: luma is 16 + 219 × 0.2126 = 62.6, so 63; Cr reaches its
// upper end, 128 + 112 = 240; Cb falls to 102.
struct ColourCase {
    std::uint8_t r, g, b;
    std::uint8_t y, cb, cr;  // BT.709, limited range
};

TEST(Yuv420, ConvertsWithTheBt709MatrixInLimitedRange) {
    const std::vector<ColourCase> cases = {
        {255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128},   {255, 0, 0, 63, 102, 240},
        {0, 255, 0, 173, 42, 26},       {0, 0, 255, 32, 240, 118}, {128, 128, 128, 126, 128, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        Bytes rgba;
        // Four equal pixels make the smallest block that 4:2:0 can hold, and their mean is the
        // colour itself, so the chroma can be checked exactly.
        for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        Yuv420 out;
        // The 8 is the length of a row in bytes: 2 pixels of 4 bytes.
        toYuv420Bt709(rgba.data(), 2, 2, 8, PixelLayout::Rgba, out);
        EXPECT_EQ(out.y, Bytes(4, c.y));
        EXPECT_EQ(out.u, Bytes(1, c.cb));
        EXPECT_EQ(out.v, Bytes(1, c.cr));
        // Back to RGB within a step of rounding.
        const Bytes back = yuv420Bt709ToRgba(out);
        EXPECT_NEAR(back[0], c.r, 2);
        EXPECT_NEAR(back[1], c.g, 2);
        EXPECT_NEAR(back[2], c.b, 2);
    }
}

TEST(Yuv420, ChromaIsTheBlockMeanAndAlphaShowsOverBlack) {
    // A 2 × 2 block of red, green, blue and white: luma per pixel, one chroma for the mean.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Yuv420 straight;
    toYuv420Bt709(rgba.data(), 2, 2, 8, PixelLayout::Rgba, straight);
    EXPECT_EQ(straight.y, (Bytes{63, 173, 32, 235}));
    Bytes mean;
    // Each channel of the block is 255 in two of its four pixels, so the mean is 127.5, here 128.
    // The half level lost in rounding is why the chroma may differ by 1.
    for (int i = 0; i < 4; ++i) mean.insert(mean.end(), {128, 128, 128, 255});
    Yuv420 grey;
    toYuv420Bt709(mean.data(), 2, 2, 8, PixelLayout::Rgba, grey);
    EXPECT_NEAR(straight.u[0], grey.u[0], 1);
    EXPECT_NEAR(straight.v[0], grey.v[0], 1);

    // Half-transparent orange, straight and premultiplied (B, G, R, A), is dark orange.
    const Bytes half = {255, 128, 0, 128, 255, 128, 0, 128, 255, 128, 0, 128, 255, 128, 0, 128};
    // The same orange with alpha already applied: 255 × 128 / 255 = 128 and 128 × 128 / 255 = 64,
    // stored blue first. Over black, both forms must equal the opaque {128, 64, 0} below.
    const Bytes premultiplied = {0, 64, 128, 128, 0, 64, 128, 128,
                                 0, 64, 128, 128, 0, 64, 128, 128};
    Bytes dark;
    for (int i = 0; i < 4; ++i) dark.insert(dark.end(), {128, 64, 0, 255});
    Yuv420 a, b, c;
    toYuv420Bt709(half.data(), 2, 2, 8, PixelLayout::Rgba, a);
    toYuv420Bt709(premultiplied.data(), 2, 2, 8, PixelLayout::BgraPremultiplied, b);
    toYuv420Bt709(dark.data(), 2, 2, 8, PixelLayout::Rgba, c);
    EXPECT_EQ(a.y, c.y);
    EXPECT_EQ(b.y, c.y);
    EXPECT_EQ(a.u, c.u);
    EXPECT_EQ(b.v, c.v);

    // Rows may be longer than the picture; odd sizes are refused.
    Bytes padded(2 * 12, 255);
    Yuv420 white;
    toYuv420Bt709(padded.data(), 2, 2, 12, PixelLayout::Rgba, white);
    EXPECT_EQ(white.y, Bytes(4, 235));
    // A width of 3 fills the 12-byte row exactly, so the odd size is the only reason left to
    // refuse it.
    EXPECT_THROW(toYuv420Bt709(padded.data(), 3, 2, 12, PixelLayout::Rgba, white),
                 std::invalid_argument);
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Where a box type first appears, or npos.
std::size_t find(const Bytes& bytes, const std::string& type) {
    // Searches the raw bytes instead of walking the boxes, so nested ones such as stsz are found
    // as well. It holds only while the same four letters do not occur earlier as data.
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find(type);
    // The type sits 4 bytes after the start of its box, so the result points at the size field,
    // and the offsets used below count from there. A missing type is returned before the
    // subtraction.
    return at == std::string::npos ? at : at - 4;
}

// A loop of three samples with only the first a key picture. At the default size it takes 30
// bytes, which the media passed to writeMp4 must match.
Mp4Track track(int repeats, std::uint32_t sampleSize = 10) {
    Mp4Track t;
    t.width = 64;
    t.height = 36;
    t.sps = {0x67, 0x4D, 0x40, 0x1E, 0xAA};
    t.pps = {0x68, 0xEE};
    t.samples = {{sampleSize, true}, {sampleSize, false}, {sampleSize, false}};
    t.repeats = repeats;
    return t;
}

TEST(Mp4Writer, EachRepeatIsAChunkOfTheSameSamples) {
    const Mp4Track t = track(4);
    Bytes file;
    const Bytes loop(30, 0xAB);
    int repeats = 0;
    writeMp4(
        t, loop,
        [&](std::span<const std::uint8_t> b) { file.insert(file.end(), b.begin(), b.end()); },
        [&](int) { ++repeats; });
    EXPECT_EQ(repeats, 4);
    const Bytes header = mp4Header(t);
    ASSERT_EQ(file.size(), header.size() + 4 * 30);
    // ftyp, moov, then mdat holding the loop four times.
    EXPECT_LT(find(file, "moov"), find(file, "mdat"));
    const std::size_t mdat = find(file, "mdat");
    // The size of mdat counts its own 8-byte header as well as the 4 × 30 bytes of media.
    EXPECT_EQ(be32(file, mdat), 8u + 120u);
    // The header ends exactly where the media begins, so mp4Header alone fixes each chunk offset.
    EXPECT_EQ(mdat + 8, header.size());

    // Twelve samples, key pictures 1, 4, 7 and 10, four chunks of three.
    const std::size_t stsz = find(file, "stsz");
    // The count follows the size, type, version and flags, and the common sample size, 4 bytes
    // each; hence 16 here, and 12 in boxes without the common size.
    EXPECT_EQ(be32(file, stsz + 16), 12u);
    const std::size_t stss = find(file, "stss");
    EXPECT_EQ(be32(file, stss + 12), 4u);
    // Sample numbers in stss start at 1, so the first of each group of three is 1 + 3k.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(be32(file, stss + 16 + 4 * k), 1u + 3 * k);
    const std::size_t stco = find(file, "stco");
    ASSERT_NE(stco, std::string::npos);
    EXPECT_EQ(be32(file, stco + 12), 4u);
    // Offsets count from the start of the file, not of mdat. The last loop starts at the header's
    // size + 90.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(be32(file, stco + 16 + 4 * k), header.size() + 30 * k);
    const std::size_t stts = find(file, "stts");
    // One run covers all twelve samples, each lasting 1000 units of the track's time scale.
    EXPECT_EQ(be32(file, stts + 16), 12u);
    EXPECT_EQ(be32(file, stts + 20), 1000u);
    // avcC carries the profile and level of the parameter set, 4-byte lengths.
    const std::size_t avcc = find(file, "avcC");
    EXPECT_EQ(file[avcc + 9], 0x4D);
    EXPECT_EQ(file[avcc + 11], 0x1E);
    // Six reserved bits set to one, then the length size less one: 3 stands for 4-byte lengths.
    EXPECT_EQ(file[avcc + 12], 0xFF);

    // The samples add up to 30 bytes, so 29 are refused; otherwise the index would point past the
    // media.
    EXPECT_THROW(writeMp4(t, Bytes(29), [](auto) {}), std::invalid_argument);
}

TEST(Mp4Writer, PastFourGigabytesOffsetsAndTheMediaSizeWiden) {
    // Samples of 100 MB played 16 times: 4.8 GB of media.
    const Mp4Track t = track(16, 100'000'000);
    // Only the header is built, so the test needs no gigabytes of memory.
    const Bytes header = mp4Header(t);
    ASSERT_EQ(find(header, "stco"), std::string::npos);
    const std::size_t co64 = find(header, "co64");
    ASSERT_NE(co64, std::string::npos);
    const std::size_t mdat = find(header, "mdat");
    EXPECT_EQ(be32(header, mdat), 1u) << "a 64-bit size follows";
    EXPECT_EQ(mdat + 16, header.size());
    // co64 holds 8 bytes per chunk, high half first, so entry 15 starts at 16 + 15 × 8. The offset
    // expected below is over 4.5 billion, more than 32 bits can hold.
    const std::uint64_t last =
        std::uint64_t(be32(header, co64 + 16 + 15 * 8)) << 32 | be32(header, co64 + 20 + 15 * 8);
    EXPECT_EQ(last, header.size() + 15ull * 300'000'000);
}

// Frames painted by numbers: each a flat grey of its instant, so any reordering shows.
std::vector<std::uint8_t> flatFrame(const ExportPlan& plan, double timeMs) {
    // One level every 4 ms: a loop of 1000 ms stays under 250 and does not wrap, and frames 33 ms
    // apart differ by about 8 levels.
    const auto level = static_cast<std::uint8_t>(static_cast<int>(timeMs / 4) % 256);
    std::vector<std::uint8_t> rgba(std::size_t(plan.width) * plan.height * 4, level);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

// The loop is fixed at 1000 ms, so durationMs alone sets the number of loops: 30000 makes 30.
ExportRequest smallVideo(double durationMs) {
    ExportRequest request;
    request.format = "mp4";
    request.ratio = {16, 9};
    request.longestSide = 64;
    request.loopDurationMs = 1000;
    request.durationMs = durationMs;
    return request;
}

TEST(RunVideoExport, SameBytesWhateverTheDrawingThreadsAndOneLoopEncoded) {
    // Atomic because the painter runs on several threads at once in the second export.
    std::atomic<int> painted = 0;
    const FramePainter frame = [&](const ExportPlan& plan, double t) {
        ++painted;
        return flatFrame(plan, t);
    };
    RunExportOptions one;
    one.drawThreads = 1;
    one.videoThreads = 1;
    // Copied from `one`, so the encoder keeps its single thread and only the drawing threads
    // differ between the two runs.
    RunExportOptions many = one;
    many.drawThreads = 4;
    const ExportRun a = runExport(smallVideo(30000), {}, frame, one);
    const ExportRun b = runExport(smallVideo(30000), {}, frame, many);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.framesEncoded, 30);
    EXPECT_EQ(painted, 60) << "30 frames for each export of 30 loops";
    EXPECT_EQ(a.size, a.bytes.size());
}

TEST(RunVideoExport, AFailureWhileDrawingStopsTheRunWithItsMessage) {
    const FramePainter frame = [](const ExportPlan& plan, double t) {
        // The first half of the loop draws well and the rest fails, so the error comes up while
        // other threads may still be at work.
        if (t >= 500) throw std::runtime_error("No hay memoria para un lienzo de 36×64");
        return flatFrame(plan, t);
    };
    std::vector<std::uint8_t> written;
    RunExportOptions options;
    options.drawThreads = 3;
    options.write = [&](std::span<const std::uint8_t> b) {
        written.insert(written.end(), b.begin(), b.end());
    };
    // Caught by hand because the message matters as well as the type: it must reach the caller
    // unchanged from a drawing thread.
    try {
        runExport(smallVideo(5000), {}, frame, options);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No hay memoria para un lienzo de 36×64");
    }
    EXPECT_TRUE(written.empty()) << "the index needs every picture: nothing is written before";
}

TEST(AnimationPalette, OnlyForFewColoursAndNoSoftAlpha) {
    // Four flat colours and a transparent corner: the palette holds them exactly.
    std::vector<std::uint8_t> flat;
    // Pixel 0 is the transparent one, but its colour comes back opaque in pixel 4, so four colours
    // are still expected.
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t c = static_cast<std::uint8_t>(60 * (i % 4));
        flat.insert(flat.end(), {c, 255, std::uint8_t(255 - c), std::uint8_t(i == 0 ? 0 : 255)});
    }
    const auto palette = animationPalette({flat, flat}, 8);
    EXPECT_EQ(palette.size(), 4u);
    // Half transparency is kept only by full-colour frames.
    std::vector<std::uint8_t> soft = flat;
    // Byte 7 is the alpha of the second pixel. One soft pixel in one frame is enough to rule the
    // palette out for the whole animation.
    soft[7] = 128;
    EXPECT_TRUE(animationPalette({flat, soft}, 8).empty());
    // Noise of every colour is too rich for 256 of them.
    std::vector<std::uint8_t> noise;
    // A fixed seed gives the same noise on every run; the unsigned product wraps by design, and
    // the colour is taken from the upper bytes.
    std::uint32_t seed = 1;
    for (int i = 0; i < 256 * 256; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise.insert(noise.end(), {std::uint8_t(seed >> 24), std::uint8_t(seed >> 16),
                                   std::uint8_t(seed >> 8), 255});
    }
    EXPECT_TRUE(animationPalette({noise}, 256).empty());
    // With no frames there is nothing to choose from, and the answer is the same empty palette
    // that means full colour.
    EXPECT_TRUE(animationPalette({}, 8).empty());
}

}  // namespace
}  // namespace murafel
