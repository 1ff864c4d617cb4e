/*
 * Checks the way from pixels to file bytes and back: raster surfaces, reading out straight RGBA,
 * encoding to PNG, JPEG and WebP, and decoding. Generated pictures go through the encoder and are
 * compared after readRgba or a conversion to RGBA8888, so that differing in-memory formats do not
 * matter. The PNG writer is held to two readers, Qt for the pixels and a small parser over zlib
 * for the chunks, checksums and filtered rows. That parser's filtered bytes also let the tests
 * compare banded output with a single stream and check the choice of filter row by row.
 */
#include "render/image_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QColorSpace>
#include <cstring>
#include <random>
#include <set>
#include <string>

namespace murafel {
namespace {

// A small picture with every kind of pixel: opaque, half-transparent and transparent.
QImage samplePicture(bool opaque) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Four columns of 16 pixels each: x = 10 is opaque, x = 20 has alpha 128, x = 40 has
            // 30 and x = 60 has 0.
            int alpha = opaque ? 255 : (x < 16 ? 255 : x < 32 ? 128 : x < 48 ? 30 : 0);
            // setPixel stores the value as given, so colours for a premultiplied image must be
            // premultiplied first. The factors keep each channel in range for 64 × 48: at most 252
            // and 235, and at least 129.
            image.setPixel(x, y, qPremultiply(qRgba(x * 4, y * 5, 255 - x * 2, alpha)));
        }
    return image;
}

TEST(RasterSurface, IsTransparentPremultipliedAndRefusesImpossibleSizes) {
    auto surface = makeRasterSurface(30, 20);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->size(), QSize(30, 20));
    EXPECT_EQ(surface->format(), QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialised, so a zero in the last corner means the surface was
    // cleared to its end.
    EXPECT_EQ(surface->pixel(29, 19), 0u);
    // At four bytes a pixel the last size would need 40 GB.
    for (QSize size : {QSize(0, 10), QSize(10, -1), QSize(100000, 100000)})
        EXPECT_FALSE(makeRasterSurface(size.width(), size.height())) << size.width();
}

TEST(ReadRgba, GivesStraightAlphaRowsTopToBottom) {
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qPremultiply(qRgba(255, 0, 0, 128)));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(0, 1, qRgb(1, 2, 3));
    image.setPixel(1, 1, qPremultiply(qRgba(0, 200, 100, 51)));
    // Pixel (x, y) starts at byte (y * 2 + x) * 4, so byte 7 is the alpha of (1, 0), and bytes 13
    // and 15 are the green and alpha of (1, 1).
    std::vector<std::uint8_t> rgba = readRgba(image);
    ASSERT_EQ(rgba.size(), 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(rgba[7], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 8, rgba.begin() + 12),
              (std::vector<std::uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(rgba[15], 51);
    // At alpha 51, a fifth of 255, one premultiplied step stands for five straight levels, so
    // rounding can move a colour by up to 2.5.
    EXPECT_NEAR(rgba[13], 200, 3);
}

TEST(ReadRgba, ConvertsOtherColourSpacesToSrgb) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgb(200, 100, 50));
    // setColorSpace only relabels the pixels and leaves their values alone, so any change in the
    // result comes from the conversion in readRgba.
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
        // The first byte of a PNG is 0x89; the letters follow it.
        EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
        auto decoded = decodeImage(*bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(readRgba(*decoded), readRgba(picture)) << opaque;
    }
}

// ---- the PNG writer, checked against independent readers ----

// What a PNG holds, read by this test's own parser over zlib: the header, and the image data
// inflated as one zlib stream. Fails the test on a bad chunk CRC, a stream that ends early or
// late, or a wrong Adler-32 (which inflate checks).
struct PngContents {
    int width = 0, height = 0, colourType = -1;
    // For each row, one byte naming the filter and then the filtered pixel bytes.
    std::vector<std::uint8_t> filtered;
};

// PNG stores its integers with the highest byte first: 00 00 01 2C is 300. The bytes are widened
// before the shift because a top byte of 0x80 or more would not fit a signed int.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Uses EXPECT throughout because ASSERT needs a function that returns void; after a failure the
// parsing simply goes on.
PngContents readPng(const std::vector<std::uint8_t>& png) {
    PngContents out;
    std::vector<std::uint8_t> idat;
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    std::size_t at = 8;
    bool ended = false;
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each.
    while (at + 12 <= png.size() && !ended) {
        const std::uint32_t length = be32(&png[at]);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        EXPECT_LE(at + 12 + length, png.size());
        const std::uint8_t* data = &png[at + 8];
        // The CRC covers the type and the data but not the length, hence the start at the type and
        // the four extra bytes.
        EXPECT_EQ(crc32(0, &png[at + 4], length + 4), be32(data + length)) << type;
        if (type == "IHDR") {
            out.width = static_cast<int>(be32(data));
            out.height = static_cast<int>(be32(data + 4));
            // Width and height take eight bytes and the bit depth one, which puts the colour type
            // at byte 9.
            out.colourType = data[9];
        } else if (type == "IDAT") {
            // The zlib stream may be cut anywhere between IDAT chunks, so the pieces are joined
            // before inflating.
            idat.insert(idat.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(at, png.size()) << "nothing after IEND";
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    const int pixelBytes = out.colourType == 6 ? 4 : 3;
    // Each row has its filter byte besides its pixels, and one spare byte follows the last row: 2
    // × 2 RGBA pixels need 2 * (2 * 4 + 1) + 1 = 19. The resize after inflating trims it to what
    // was written.
    out.filtered.resize(std::size_t(out.height) * (std::size_t(out.width) * pixelBytes + 1) + 1);
    zs.next_in = idat.data();
    zs.avail_in = static_cast<uInt>(idat.size());
    zs.next_out = out.filtered.data();
    zs.avail_out = static_cast<uInt>(out.filtered.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END) << "one zlib stream, Adler-32 included";
    EXPECT_EQ(zs.avail_in, 0u) << "no data after the stream";
    out.filtered.resize(out.filtered.size() - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

QImage noisePicture(int width, int height, bool alpha, unsigned seed) {
    QImage image(width, height, QImage::Format_ARGB32);
    // The standard fixes the output of mt19937, so a seed gives the same picture on every
    // platform. One 32-bit draw fills all four channels.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = random();
            image.setPixel(x, y,
                           qRgba(int(v & 0xff), int(v >> 8 & 0xff), int(v >> 16 & 0xff),
                                 alpha ? int(v >> 24 & 0xff) : 255));
        }
    return image;
}

// Flat areas, gradients and edges, as artwork has, so the deflated bands hold long matches and
// several blocks.
QImage artworkPicture(int width, int height, bool alpha) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Tiles of 17 × 11 pixels cycle through four bands. At (40, 25) the tile is 2 + 2,
            // which gives band 0 and a transparent pixel; band 1 has alpha 90, and bands 2 and 3
            // are opaque.
            const int band = (x / 17 + y / 11) % 4;
            const int a = !alpha ? 255 : band == 0 ? 0 : band == 1 ? 90 : 255;
            image.setPixel(x, y, qPremultiply(qRgba((x * 3) & 0xff, band * 60, (y * 2) & 0xff, a)));
        }
    return image;
}

// Gives the channel order and straight alpha that PNG stores, so the filter test can use these
// rows directly as unfiltered bytes.
QImage straight(const QImage& image) { return image.convertToFormat(QImage::Format_RGBA8888); }

TEST(PngWriter, QtReadsBackEveryPixelWhateverTheBands) {
    struct Case {
        std::string name;
        QImage picture;
        int bands;
        int colourType;
    };
    // The last number is the expected PNG colour type, 2 for RGB and 6 for RGBA. It follows the
    // pixels and not the image format: an opaque picture in a format with alpha still expects 2.
    const std::vector<Case> cases{
        {"one pixel", artworkPicture(1, 1, false), 0, 2},
        {"one row", artworkPicture(301, 1, true), 4, 6},
        {"one column", artworkPicture(1, 257, true), 7, 6},
        {"one column, opaque", artworkPicture(1, 40, false), 3, 2},
        {"rows that do not divide into the bands", artworkPicture(83, 61, true), 7, 6},
        {"more bands than rows", artworkPicture(20, 3, true), 8, 6},
        {"a band a row", artworkPicture(19, 9, false), 9, 2},
        {"opaque artwork in bands", artworkPicture(640, 480, false), 5, 2},
        // Noise does not compress: the deflater writes stored blocks, which the joins must
        // follow too.
        {"noise with alpha", noisePicture(300, 200, true, 1), 3, 6},
        {"opaque noise", noisePicture(257, 190, false, 2), 4, 2},
        {"straight-alpha source", noisePicture(64, 64, true, 3), 2, 6},
        {"picture without alpha",
         artworkPicture(50, 70, false).convertToFormat(QImage::Format_RGB32), 3, 2},
        {"another format", artworkPicture(45, 33, true).convertToFormat(QImage::Format_RGBA64), 2,
         6},
        {"alpha channel no pixel uses", samplePicture(true), 2, 2},
        {"every kind of alpha", samplePicture(false), 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = encodePng(c.picture, {.bands = c.bands, .threads = 4});
        ASSERT_TRUE(png);
        const PngContents contents = readPng(*png);
        EXPECT_EQ(contents.width, c.picture.width());
        EXPECT_EQ(contents.height, c.picture.height());
        EXPECT_EQ(contents.colourType, c.colourType);
        const QImage back = QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
        ASSERT_FALSE(back.isNull());
        // Straight-alpha sources keep colours even under alpha 0, and those are compared too.
        EXPECT_EQ(straight(back), straight(c.picture));
    }
}

TEST(PngWriter, BandsChangeNeitherPixelsNorSizeMuch) {
    const QImage picture = artworkPicture(900, 700, true);
    const auto whole = encodePng(picture, {.bands = 1, .threads = 1});
    ASSERT_TRUE(whole);
    const std::vector<std::uint8_t> filtered = readPng(*whole).filtered;
    for (int bands : {2, 13, 700}) {
        SCOPED_TRACE(bands);
        const auto banded = encodePng(picture, {.bands = bands, .threads = 3});
        ASSERT_TRUE(banded);
        // Each row is filtered against the row above it even across a band's edge: the
        // filtered bytes are those of the single stream.
        EXPECT_EQ(readPng(*banded).filtered, filtered);
        // With 700 bands each row is a band of its own, and only the filtered bytes are compared.
        // For 2 and 13 bands the file must stay within 5 percent of the single stream's size.
        if (bands < 700) {
            EXPECT_LT(banded->size(), whole->size() * 105 / 100);
        }
    }
}

// libpng's rule, written out plainly: the filter whose bytes, read as signed, sum the least.
std::uint64_t filterCost(int filter, const std::vector<int>& row, const std::vector<int>& above,
                         int bpp) {
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // a is the byte one pixel to the left, b the one above and c the one above a. Left of the
        // first pixel they count as 0.
        const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0, b = above[i],
                  c = i >= std::size_t(bpp) ? above[i - bpp] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Indexed by PNG's filter numbers: None, Sub, Up, Average, Paeth. Paeth takes the
        // neighbour nearest to a + b - c, with ties going to a, then b: for a = 10, b = 20, c = 15
        // the estimate is 15, so c is used.
        const int predictor[5] = {0, a, b, (a + b) / 2,
                                  pa <= pb && pa <= pc ? a
                                  : pb <= pc           ? b
                                                       : c};
        // The difference wraps to a byte and is then costed by its signed size: 3 - 5 becomes 254,
        // which costs 2.
        const int v = (row[i] - predictor[filter]) & 0xff;
        cost += std::uint64_t(v < 128 ? v : 256 - v);
    }
    return cost;
}

TEST(PngWriter, FiltersEachRowAsLibpngChooses) {
    // Artwork above, noise below, a ramp at the side: every filter has rows it wins.
    QImage image = artworkPicture(96, 80, true);
    const QImage noise = noisePicture(96, 20, true, 4);
    // The noise is converted to the picture's format before the copy, since memcpy needs both rows
    // to have the same layout and length.
    for (int y = 60; y < 80; ++y)
        std::memcpy(image.scanLine(y), noise.convertToFormat(image.format()).constScanLine(y - 60),
                    std::size_t(image.bytesPerLine()));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgba(x * 12, y * 8, 255 - x * 12, 255));
    const auto png = encodePng(image, {.bands = 3, .threads = 2});
    ASSERT_TRUE(png);
    const PngContents contents = readPng(*png);
    ASSERT_EQ(contents.colourType, 6);
    const QImage rgba = straight(image);
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    // PNG filters the first row as if a row of zeros lay above it.
    std::vector<int> above(rowBytes, 0);
    std::set<int> chosen;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<int> row(rgba.constScanLine(y), rgba.constScanLine(y) + rowBytes);
        // A filtered row is one byte longer than its pixels: at width 96 that is 385 bytes, so row
        // 2 starts at byte 770.
        const int filter = contents.filtered[std::size_t(y) * (rowBytes + 1)];
        ASSERT_LT(filter, 5);
        chosen.insert(filter);
        // Equal costs pass, so the test does not fix which filter wins a tie.
        for (int other = 0; other < 5; ++other)
            EXPECT_LE(filterCost(filter, row, above, 4), filterCost(other, row, above, 4))
                << "row " << y << ": filter " << filter << " chosen over " << other;
        above = std::move(row);
    }
    // Guards the picture itself: if one filter won everywhere, the comparisons above would prove
    // little.
    EXPECT_GE(chosen.size(), 3u);
}

struct LossyCase {
    ImageEncoding encoding;
    const char* magic;  // bytes that open the file, from the first
    std::size_t magicAt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LossyCase. Without it the parameter is printed as raw bytes, a pointer among them.
void PrintTo(const LossyCase& c, std::ostream* out) { *out << c.magic; }

class LossyEncoding : public ::testing::TestWithParam<LossyCase> {};

TEST_P(LossyEncoding, RoundTripsCloselyAndQualityTradesSize) {
    // The picture is opaque because JPEG has no alpha channel.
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
    // The loop below indexes both buffers by the length of the first, so the sizes must match.
    ASSERT_EQ(decoded->size(), picture.size());
    std::vector<std::uint8_t> a = readRgba(*decoded), b = readRgba(picture);
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 24);
}

// A WebP file opens with RIFF and a four-byte size, so its own mark stands at byte 8.
INSTANTIATE_TEST_SUITE_P(Formats, LossyEncoding,
                         ::testing::Values(LossyCase{ImageEncoding::Jpeg, "\xFF\xD8\xFF", 0},
                                           LossyCase{ImageEncoding::WebP, "WEBP", 8}));

TEST(EncodeImage, NullImageGivesNoBytes) {
    EXPECT_FALSE(encodeImage(QImage(), ImageEncoding::Png, 80));
}

TEST(DecodeImage, BytesThatAreNoImageGiveNothing) {
    auto png = encodeImage(samplePicture(false), ImageEncoding::Png, 100);
    ASSERT_TRUE(png);
    // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so 40 bytes name a valid size but
    // hold no complete chunk after it. A readable header alone must not count as a picture.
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
    // JPEG carries no alpha, so its pixels come back as RGB32 instead of the premultiplied format.
    auto opaque = decodeImage(*encodeImage(samplePicture(true), ImageEncoding::Jpeg, 80));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->format(), QImage::Format_RGB32);
}

}  // namespace
}  // namespace murafel
