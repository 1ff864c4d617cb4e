// The size an image declares in its first bytes, for each format the app accepts.

#include "storage/image_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "storage_fixtures.h"

namespace murafel {
namespace {

using namespace storagetest;

// Parts are joined in list order, and an empty part adds nothing.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Writes the lowest `bytes` bytes of `v`, least significant first, and drops the rest: le(300, 2)
// gives 0x2c, 0x01. `bytes` must not exceed 4, because a shift of 32 or more on a 32-bit value is
// undefined.
Bytes le(std::uint32_t v, int bytes) {
    Bytes out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

// A JPEG segment: marker, big-endian length (itself included), then `size` filler bytes.
Bytes segment(std::uint8_t marker, std::size_t size) {
    // The length field counts its own two bytes but not the marker: segment(0xe0, 14) declares 16
    // and takes 18 bytes. The field has 16 bits, so `size` can be at most 65533.
    const std::size_t length = size + 2;
    Bytes out(size + 4, 0x11);
    out[0] = 0xff;
    out[1] = marker;
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    return out;
}

// A frame header of a JPEG: precision, height, width, one component.
Bytes startOfFrame(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
    // The declared length 11 is 8 fixed bytes plus 3 for the single component. Height is stored
    // before width, the reverse of the parameter order. The casts are needed because a braced list
    // refuses narrowing.
    return {0xff,
            marker,
            0,
            11,
            8,
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(width),
            1,
            1,
            0x11,
            0};
}

// The start-of-image marker stands alone, with no length after it, so it can't be built with
// segment().
const Bytes kSoi{0xff, 0xd8};

// The outer size counts "WEBP", the chunk tag, the chunk size and the body, hence 12 + body: a
// 5-byte VP8L body gives 17. `chunk` must be exactly four characters, which is why "VP8 " carries
// a trailing space.
Bytes riff(std::string_view chunk, const Bytes& body) {
    return concat({bytesOf("RIFF"), le(static_cast<std::uint32_t>(12 + body.size()), 4),
                   bytesOf("WEBP"), bytesOf(chunk), le(static_cast<std::uint32_t>(body.size()), 4),
                   body});
}

TEST(ImageHeader, ReadsTheDeclaredSizeOfEveryFormatTheAppAccepts) {
    std::ifstream logo(std::string(MURAFEL_TEST_DATA) + "/../../assets/logos/deezer.png",
                       std::ios::binary);
    const Bytes realPng((std::istreambuf_iterator<char>(logo)), {});
    ASSERT_FALSE(realPng.empty());

    // VP8X and VP8L store each dimension minus one: 19999 stands for a width of 20000, and 399 |
    // (299 << 14) packs 400 by 300 into two 14-bit fields. An expected nullopt means the reader
    // must refuse the bytes.
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<ImageHeader> expected;
    } cases[] = {
        {"a PNG file of the app's own", realPng, ImageHeader{"png", 240, 240}},
        {"PNG", pngHeader(70000, 3), ImageHeader{"png", 70000, 3}},
        {"PNG whose first chunk is not IHDR",
         [] {
             // Byte 12 is the first letter of the chunk type, after the 8-byte signature and the
             // 4-byte chunk length.
             Bytes b = pngHeader(5, 5);
             b[12] = 'X';
             return b;
         }(),
         std::nullopt},
        {"PNG cut inside IHDR",
         [] {
             // Width fills bytes 16 to 19 and height 20 to 23, so 20 bytes hold the whole width
             // and none of the height.
             Bytes b = pngHeader(5, 5);
             b.resize(20);
             return b;
         }(),
         std::nullopt},
        {"GIF87a", concat({bytesOf("GIF87a"), le(300, 2), le(200, 2), Bytes(3, 0)}),
         ImageHeader{"gif", 300, 200}},
        {"GIF89a at the largest", concat({bytesOf("GIF89a"), le(65535, 2), le(65535, 2)}),
         ImageHeader{"gif", 65535, 65535}},
        {"GIF cut", concat({bytesOf("GIF89a"), le(1, 2)}), std::nullopt},
        // As cameras and editors write them: metadata first, padding before a marker, and a
        // Huffman table (C4, inside the frame markers' range) before the frame header.
        {"progressive JPEG behind its metadata",
         concat({kSoi, segment(0xe0, 14), segment(0xe1, 65000), segment(0xe2, 3000),
                 segment(0xdb, 130), segment(0xc4, 30), Bytes{0xff, 0xff},
                 startOfFrame(0xc2, 1024, 768)}),
         ImageHeader{"jpeg", 1024, 768}},
        {"baseline JPEG", concat({kSoi, startOfFrame(0xc0, 4000, 3000)}),
         ImageHeader{"jpeg", 4000, 3000}},
        {"JPEG cut before its frame header", concat({kSoi, segment(0xe1, 65000)}), std::nullopt},
        {"JPEG whose scan comes first", concat({kSoi, segment(0xda, 10), startOfFrame(0xc0, 9, 9)}),
         std::nullopt},
        {"JPEG with a broken marker",
         concat({kSoi, Bytes{0xff, 0xe0, 0, 4, 0, 0, 0x12}, startOfFrame(0xc0, 9, 9)}),
         std::nullopt},
        {"WebP with a canvas (VP8X)",
         riff("VP8X", concat({Bytes(4, 0), le(19999, 3), le(29999, 3)})),
         ImageHeader{"webp", 20000, 30000}},
        {"lossless WebP (VP8L)", riff("VP8L", concat({Bytes{0x2f}, le(399 | (299u << 14), 4)})),
         ImageHeader{"webp", 400, 300}},
        // The two top bits of each size are the upscaling hint, not part of the size.
        {"lossy WebP (VP8)",
         riff("VP8 ",
              concat({Bytes{0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a}, le(640 | 0xc000, 2), le(480, 2)})),
         ImageHeader{"webp", 640, 480}},
        {"lossy WebP without its start code",
         riff("VP8 ", concat({Bytes{0x10, 0x02, 0x00, 0x9d, 0x01, 0x2b}, le(640, 2), le(480, 2)})),
         std::nullopt},
        {"RIFF that is not WebP", concat({bytesOf("RIFF"), le(4, 4), bytesOf("WAVE")}),
         std::nullopt},
        {"text", bytesOf("no es una imagen"), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = readImageHeader(c.bytes);
        // An assertion, not an expectation: the comparisons below dereference both optionals, so
        // they must agree on being present first.
        ASSERT_EQ(header.has_value(), c.expected.has_value());
        if (!header) continue;
        EXPECT_EQ(header->format, c.expected->format);
        EXPECT_EQ(header->width, c.expected->width);
        EXPECT_EQ(header->height, c.expected->height);
    }
}

}  // namespace
}  // namespace murafel
