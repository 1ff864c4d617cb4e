/*
 * Checks the way from pixels to file bytes and back. Pictures from samplePicture go through
 * encodeImage and decodeImage, and readRgba turns both ends into plain RGBA bytes, so they can be
 * compared whatever their pixel format. PNG must return the very same values, while JPEG and WebP
 * may drift by a bounded amount. Input that cannot work, such as a null picture, broken bytes or
 * impossible sizes, must give an empty result.
 */
#include <QColorSpace>
#include <gtest/gtest.h>

#include "render/image_codec.h"

namespace murafel {
namespace {

// A small picture with every kind of pixel: opaque, half-transparent and transparent.
QImage samplePicture(bool opaque) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha falls in four bands of 16 columns: 255, 128, 30 and 0.
            int alpha = opaque ? 255 : (x < 16 ? 255 : x < 32 ? 128 : x < 48 ? 30 : 0);
            // setPixel stores the value as given, so it must be premultiplied to suit the format.
            // The factors keep channels in range: at most 63 * 4 = 252 and 47 * 5 = 235, and at
            // least 255 - 126 = 129.
            image.setPixel(x, y, qPremultiply(qRgba(x * 4, y * 5, 255 - x * 2, alpha)));
        }
    return image;
}

TEST(RasterSurface, IsTransparentPremultipliedAndRefusesImpossibleSizes) {
    auto surface = makeRasterSurface(30, 20);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->size(), QSize(30, 20));
    EXPECT_EQ(surface->format(), QImage::Format_ARGB32_Premultiplied);
    // The far corner must read as zero because QImage leaves new pixels uninitialised; the surface
    // has to be cleared explicitly.
    EXPECT_EQ(surface->pixel(29, 19), 0u);
    for (QSize size : {QSize(0, 10), QSize(10, -1), QSize(100000, 100000)})
        EXPECT_FALSE(makeRasterSurface(size.width(), size.height())) << size.width();
}

TEST(ReadRgba, GivesStraightAlphaRowsTopToBottom) {
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qPremultiply(qRgba(255, 0, 0, 128)));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(0, 1, qRgb(1, 2, 3));
    image.setPixel(1, 1, qPremultiply(qRgba(0, 200, 100, 51)));
    std::vector<std::uint8_t> rgba = readRgba(image);
    // Four pixels of four bytes, with no padding between rows. Pixel (x, y) starts at (y * 2 + x)
    // * 4, so byte 7 is the alpha of the top right pixel and byte 12 starts the bottom right one.
    ASSERT_EQ(rgba.size(), 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(rgba[7], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 8, rgba.begin() + 12),
              (std::vector<std::uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(rgba[15], 51);
    // At alpha 51, green 200 is stored as 40 and restored as 40 * 5. One stored level is worth 5,
    // so a tolerance of 3 still catches a slip of one.
    EXPECT_NEAR(rgba[13], 200, 3);
}

TEST(ReadRgba, ConvertsOtherColourSpacesToSrgb) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(200, 100, 50));
    // Setting a colour space only relabels the picture and leaves its pixels alone, so the same
    // stored values are read twice with different meanings.
    image.setColorSpace(QColorSpace::DisplayP3);
    std::vector<std::uint8_t> rgba = readRgba(image);
    EXPECT_GT(rgba[0], 205);  // P3's red is redder than sRGB's
    image.setColorSpace(QColorSpace::SRgb);
    EXPECT_EQ(readRgba(image), (std::vector<std::uint8_t>{200, 100, 50, 255}));
}

TEST(EncodeImage, PngRoundTripsExactly) {
    for (bool opaque : {false, true}) {
        QImage picture = samplePicture(opaque);
        auto bytes = encodeImage(picture, ImageEncoding::Png, 100);
        ASSERT_TRUE(bytes);
        // The comparison skips the first byte of the PNG signature, which is not text.
        EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
        auto decoded = decodeImage(*bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(readRgba(*decoded), readRgba(picture)) << opaque;
    }
}

struct LossyCase {
    ImageEncoding encoding;
    const char* magic;  // bytes that open the file, from the first
    // WebP starts with "RIFF" and a four-byte size, so its own tag comes at offset 8.
    std::size_t magicAt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LossyCase.
void PrintTo(const LossyCase& c, std::ostream* out) { *out << c.magic; }

class LossyEncoding : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyEncoding, RoundTripsCloselyAndQualityTradesSize) {
    // The opaque picture is used because JPEG has no alpha to bring back.
    QImage picture = samplePicture(true);
    auto high = encodeImage(picture, GetParam().encoding, 95);
    auto low = encodeImage(picture, GetParam().encoding, 5);
    ASSERT_TRUE(high);
    ASSERT_TRUE(low);
    std::string magic(GetParam().magic);
    EXPECT_EQ(std::string(high->begin() + GetParam().magicAt,
                          high->begin() + GetParam().magicAt + magic.size()),
              magic);
    EXPECT_LT(low->size(), high->size());
    auto decoded = decodeImage(*high);
    ASSERT_TRUE(decoded);
    // Equal sizes make both byte vectors equally long, which the shared index below relies on.
    ASSERT_EQ(decoded->size(), picture.size());
    std::vector<std::uint8_t> a = readRgba(*decoded), b = readRgba(picture);
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 24);
}

INSTANTIATE_TEST_SUITE_P(Formats, LossyEncoding,
                         ::testing::Values(LossyCase{ImageEncoding::Jpeg, "\xFF\xD8\xFF", 0},
                                           LossyCase{ImageEncoding::WebP, "WEBP", 8}));

TEST(EncodeImage, NullImageGivesNoBytes) {
    EXPECT_FALSE(encodeImage(QImage(), ImageEncoding::Png, 80));
}

TEST(DecodeImage, BytesThatAreNoImageGiveNothing) {
    auto png = encodeImage(samplePicture(false), ImageEncoding::Png, 100);
    ASSERT_TRUE(png);
    // Forty bytes cover the 8-byte signature and the 25-byte header chunk but break off in what
    // follows, so the size is readable and the pixels are not.
    std::vector<std::uint8_t> header(png->begin(), png->begin() + 40);
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}, header})
        EXPECT_FALSE(decodeImage(bytes)) << bytes.size();
}

TEST(DecodeImage, GivesDrawablePixelsAndTheirSize) {
    auto bytes = encodeImage(samplePicture(false), ImageEncoding::Png, 100);
    auto decoded = decodeImage(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(64, 48));
    EXPECT_EQ(decoded->format(), QImage::Format_ARGB32_Premultiplied);
    // Without alpha the decoded format is RGB32, so code that uses decoded pictures cannot count
    // on a single format.
    auto opaque = decodeImage(*encodeImage(samplePicture(true), ImageEncoding::Jpeg, 80));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->format(), QImage::Format_RGB32);
}

}  // namespace
}  // namespace murafel
