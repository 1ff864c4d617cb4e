// The encoder's files read back by an independent decoder (Qt's GIF reader): colours, frames
// composed from changed rectangles, merged delays, transparency.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdlib>

#include "export/gif_encoder.h"
#include "export/gif_test_frames.h"

namespace murafel {
namespace {

using test::gradientFrame;
using test::makeFrame;
using test::Rgba;

struct Decoded {
    int imageCount = 0;
    int loopCount = 0;  // Qt: -1 forever, 0 without a looping extension
    std::vector<QImage> frames;
    std::vector<int> delaysMs;
};

Decoded decode(const std::vector<std::uint8_t>& bytes) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    Decoded decoded;
    decoded.imageCount = reader.imageCount();
    decoded.loopCount = reader.loopCount();
    for (int k = 0; k < decoded.imageCount; ++k) {
        const QImage image = reader.read();
        if (image.isNull()) break;
        decoded.frames.push_back(image.convertToFormat(QImage::Format_ARGB32));
        decoded.delaysMs.push_back(reader.nextImageDelay());  // the frame just read
    }
    return decoded;
}

struct Difference {
    double meanAbs = 0;  // per channel and pixel
    int maxAbs = 0;
    std::array<double, 3> bias{};  // mean signed difference per channel
};

Difference compare(const QImage& image, const GifFrame& frame) {
    Difference d;
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb got = image.pixel(x, y);
            const std::uint8_t* want = &frame.pixels[(std::size_t(y) * width + x) * 4];
            const int diff[3] = {qRed(got) - want[0], qGreen(got) - want[1], qBlue(got) - want[2]};
            for (int c = 0; c < 3; ++c) {
                d.meanAbs += std::abs(diff[c]);
                d.maxAbs = std::max(d.maxAbs, std::abs(diff[c]));
                d.bias[c] += diff[c];
            }
        }
    }
    const double pixels = double(width) * height;
    d.meanAbs /= 3 * pixels;
    for (double& b : d.bias) b /= pixels;
    return d;
}

// Artwork as exports make it: a gradient background (far more than 256 colours), a white title
// bar, a flat brand colour, a black rule and a block that moves from frame to frame.
GifFrame artworkFrame(int width, int height, int k) {
    return makeFrame(width, height, [=](int x, int y) {
        if (y >= 4 && y < 10 && x >= 6 && x < width - 6) return Rgba{255, 255, 255, 255};
        if (y == height - 3) return Rgba{0, 0, 0, 255};
        if (x >= 4 + 5 * k && x < 14 + 5 * k && y >= 20 && y < 30) return Rgba{29, 185, 84, 255};
        return Rgba{std::uint8_t(40 + x * 150 / width), std::uint8_t(10 + y * 60 / height),
                    std::uint8_t(90 + (x + y) * 100 / (width + height)), 255};
    });
}

TEST(GifDecode, AnimatedArtworkKeepsItsColoursAndFollowsTheFrames) {
    const int width = 96, height = 48;
    std::vector<GifFrame> frames;
    for (int k = 0; k < 6; ++k) frames.push_back(artworkFrame(width, height, k));
    frames.push_back(frames.back());  // shown longer, not twice
    const Decoded gif = decode(encodeGif(frames, {.width = width, .height = height}));
    EXPECT_EQ(gif.loopCount, -1);
    ASSERT_EQ(gif.frames.size(), 6u);
    EXPECT_EQ(gif.delaysMs, (std::vector<int>{100, 100, 100, 100, 100, 200}));
    for (std::size_t k = 0; k < gif.frames.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(gif.frames[k].size(), QSize(width, height));
        const Difference d = compare(gif.frames[k], frames[k]);
        // A shift of a few levels in any channel, like white turned lilac grey, fails these.
        EXPECT_LT(d.meanAbs, 1.5);
        EXPECT_LT(d.maxAbs, 24);
        for (double bias : d.bias) EXPECT_LT(std::abs(bias), 0.5);
        // Flat colours come back exactly, with no dither dots.
        for (int x = 6; x < width - 6; ++x) {
            ASSERT_EQ(gif.frames[k].pixel(x, 6), qRgb(255, 255, 255)) << x;
            ASSERT_EQ(gif.frames[k].pixel(x, height - 3), qRgb(0, 0, 0)) << x;
        }
        for (int y = 20; y < 30; ++y)
            for (int x = 4 + 5 * int(k); x < 14 + 5 * int(k); ++x)
                ASSERT_EQ(gif.frames[k].pixel(x, y), qRgb(29, 185, 84)) << x << "," << y;
        // Each frame decodes to its own picture, not a neighbour's.
        if (k + 1 < gif.frames.size()) {
            EXPECT_GT(compare(gif.frames[k], frames[k + 1]).meanAbs, 2 * d.meanAbs);
        }
    }
}

TEST(GifDecode, GradientsComeBackClose) {
    const int width = 64, height = 48;
    std::vector<GifFrame> frames;
    for (int k = 0; k < 4; ++k) frames.push_back(gradientFrame(width, height, k * 20));
    const Decoded gif = decode(encodeGif(frames, {.width = width, .height = height}));
    ASSERT_EQ(gif.frames.size(), 4u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        const Difference d = compare(gif.frames[k], frames[k]);
        // 3072 colours spread through the whole cube for 255 entries: about 4.4 levels apart.
        EXPECT_LT(d.meanAbs, 5);
        EXPECT_LT(d.maxAbs, 40);
        for (double bias : d.bias) EXPECT_LT(std::abs(bias), 1);
        EXPECT_EQ(qAlpha(gif.frames[k].pixel(0, 0)), 255);
    }
}

TEST(GifDecode, TransparentAnimationRestoresTheBackground) {
    const int width = 32, height = 24;
    std::vector<GifFrame> frames;
    for (int k = 0; k < 4; ++k) {
        // A square that moves right over a see-through field; its border is half transparent.
        frames.push_back(makeFrame(
            width, height,
            [k](int x, int y) {
                const int left = 2 + 6 * k;
                if (x < left || x >= left + 8 || y < 8 || y >= 16) return Rgba{90, 90, 90, 40};
                const bool border = x == left || x == left + 7 || y == 8 || y == 15;
                return border ? Rgba{250, 30, 30, 128} : Rgba{20, 40, 240, 255};
            },
            1000.0 / 15));
        frames.back().pixels[3] = 127;
    }
    const Decoded gif = decode(encodeGif(frames, {.width = width, .height = height, .loop = 3}));
    EXPECT_EQ(gif.imageCount, 4);
    EXPECT_EQ(gif.loopCount, 3);
    ASSERT_EQ(gif.frames.size(), 4u);
    EXPECT_EQ(gif.delaysMs, (std::vector<int>{70, 60, 70, 70}));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* want = &frames[k].pixels[(std::size_t(y) * width + x) * 4];
                const QRgb got = gif.frames[k].pixel(x, y);
                if (want[3] < 128) {
                    ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
                } else {
                    ASSERT_EQ(got, qRgba(want[0], want[1], want[2], 255)) << x << "," << y;
                }
            }
        }
    }
}

TEST(GifDecode, OneFrameHasNoLoop) {
    const GifFrame frame = gradientFrame(40, 30, 0);
    const Decoded gif = decode(encodeGif({&frame, 1}, {.width = 40, .height = 30, .loop = 5}));
    EXPECT_EQ(gif.imageCount, 1);
    EXPECT_EQ(gif.loopCount, 0);
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_LT(compare(gif.frames[0], frame).meanAbs, 4);
}

}  // namespace
}  // namespace murafel
