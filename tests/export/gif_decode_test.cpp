// The encoder's files read back by an independent decoder (Qt's GIF reader).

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

TEST(GifDecode, GradientAnimationWithPerFramePalettes) {
    const int width = 64, height = 48;
    std::vector<GifFrame> frames;
    for (int k = 0; k < 6; ++k) frames.push_back(gradientFrame(width, height, k * 20));
    const Decoded gif = decode(encodeGif(frames, {.width = width, .height = height}));
    EXPECT_EQ(gif.imageCount, 6);
    EXPECT_EQ(gif.loopCount, -1);
    ASSERT_EQ(gif.frames.size(), 6u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(gif.frames[k].size(), QSize(width, height));
        EXPECT_EQ(gif.delaysMs[k], 100);
        const Difference d = compare(gif.frames[k], frames[k]);
        // Dithered to 256 colours: close everywhere, and the same on average.
        EXPECT_LT(d.meanAbs, 8);
        EXPECT_LT(d.maxAbs, 64);
        for (double bias : d.bias) EXPECT_LT(std::abs(bias), 2);
        EXPECT_EQ(qAlpha(gif.frames[k].pixel(0, 0)), 255);
        // Each frame decodes to its own picture, not a neighbour's.
        if (k + 1 < frames.size()) {
            EXPECT_GT(compare(gif.frames[k], frames[k + 1]).meanAbs, 2 * d.meanAbs);
        }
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
    EXPECT_LT(compare(gif.frames[0], frame).meanAbs, 8);
}

}  // namespace
}  // namespace murafel
