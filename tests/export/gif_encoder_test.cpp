/*
 * Checks the GIF encoder from the outside in: whole files first, then its LZW, quantizing,
 * nearest-colour and dithering steps alone. Encoded bytes are compared literally or go through
 * parseGif, a strict block walker whose result holds raw sub-block data. ParsedGif::indices then
 * runs lzwDecode on that data, and compose replays disposal and transparency to get the pictures a
 * viewer would show. None of this reading code calls the encoder, so an error there cannot cancel
 * itself out. Refusals are compared by message text through errorOf.
 */
#include "export/gif_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <stdexcept>

#include "export/gif_test_frames.h"

namespace murafel {
namespace {

using test::gradientFrame;
using test::makeFrame;
using test::noiseFrame;
using test::pixelsFrame;
using test::Rgba;
using Bytes = std::vector<std::uint8_t>;

// Both are fed in as delays and sizes, and NaN also as loop count and colour budget, since these
// options are doubles and can carry values that have no integer form.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- An independent reading of what the encoder wrote -----------------------------------------

// GIF LZW decoding as a decoder does it: the dictionary one entry behind the encoder and the
// code width growing once the next free code reaches 2^width. Records every code and the width
// it was read at; stops at the end code or when the bits run out.
struct LzwTrace {
    // The decoded palette indices, with the strings of all data codes joined in order.
    Bytes indices;
    std::vector<std::pair<int, int>> codes;  // code, width
    // Set only by the end code; it stays false when the data runs out first.
    bool ended = false;
};

// Expects the bare code stream, with the sub-block lengths already taken out as parseGif does.
// With minCodeSize 2 the clear code is 4, the end code 5 and the first free code 6.
LzwTrace lzwDecode(const Bytes& data, int minCodeSize) {
    LzwTrace trace;
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::vector<Bytes> table;
    const auto reset = [&] {
        // The two extra empty entries hold the places of the clear and end codes, so that the next
        // push_back lands on code clear + 2 and a code is always its own position in the table.
        table.assign(std::size_t(clear) + 2, {});
        for (int i = 0; i < clear; ++i) table[i] = {std::uint8_t(i)};
    };
    reset();
    int width = minCodeSize + 1;
    int previous = -1;
    std::size_t bit = 0;
    // Needs a whole code's worth of bits, so the padding left in the last byte is never read as a
    // code.
    while (bit + std::size_t(width) <= data.size() * 8) {
        int code = 0;
        // Codes are packed from the lowest bit up and may cross bytes. In 0x84 0x51 at 3 bits, the
        // first byte gives 4, then 0, and the top two bits of 0x84 with the lowest bit of 0x51
        // give 6.
        for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        trace.codes.push_back({code, width});
        if (code == clear) {
            reset();
            width = minCodeSize + 1;
            // The code after a clear has nothing before it to extend, so it must not add a
            // dictionary entry.
            previous = -1;
            continue;
        }
        if (code == end) {
            trace.ended = true;
            break;
        }
        Bytes entry;
        if (code < int(table.size()) && (code < clear || code > end)) {
            entry = table[code];
        } else if (code == int(table.size()) && previous >= 0) {
            // The code names the entry that is only now being made, which happens when a string is
            // repeated at once. Such an entry can only be the previous string plus its own first
            // index: with previous {0} and six entries in the table, code 6 means {0, 0}.
            entry = table[previous];
            entry.push_back(table[previous][0]);
        } else {
            throw std::runtime_error("código LZW imposible: " + std::to_string(code));
        }
        trace.indices.insert(trace.indices.end(), entry.begin(), entry.end());
        // Codes have at most 12 bits, so a full table of 4096 entries stops growing and stays in
        // use until a clear code arrives.
        if (previous >= 0 && table.size() < 4096) {
            Bytes added = table[previous];
            added.push_back(entry[0]);
            table.push_back(std::move(added));
            // Checked after the entry is added, because the very next code is read at the new
            // width: the eighth entry moves 3-bit codes to 4 bits. The cap keeps the width at 12
            // once the table is full.
            if (int(table.size()) == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    return trace;
}

// One image block together with the control extension before it. The value -1 marks a field that
// was not read, so a test comparing against a real value fails when the block is absent.
struct ParsedFrame {
    int gcePacked = -1;
    int delayCs = -1;
    int transparentByte = -1;
    int left = -1, top = -1, width = -1, height = -1;
    int imagePacked = -1;
    // Empty when the image uses the global table; otherwise three bytes per entry.
    Bytes localTable;
    int minCodeSize = -1;
    // Kept beside the joined data so that a test can check how the stream was cut into sub-blocks.
    std::vector<int> blockLengths;
    Bytes data;

    // Bits 2 to 4 of the packed byte: 0x04 gives 1, leave the picture in place, and 0x05 gives the
    // same disposal with the transparency bit set as well.
    int disposal() const { return (gcePacked >> 2) & 7; }
    bool transparent() const { return gcePacked & 1; }
};

struct ParsedGif {
    int width = -1, height = -1, packed = -1;
    Bytes globalTable;
    // Empty when there is no looping extension, which is different from a written 0.
    std::optional<int> loop;
    std::vector<ParsedFrame> frames;

    // Decodes afresh on each call and throws on an impossible code, so tests keep the result in a
    // variable when they need it more than once.
    Bytes indices(std::size_t k) const {
        return lzwDecode(frames[k].data, frames[k].minCodeSize).indices;
    }
};

// Walks the blocks strictly; any surprise is an exception.
ParsedGif parseGif(const Bytes& bytes) {
    std::size_t at = 0;
    // The lambdas below share the position through this one, which makes a truncated file an
    // exception and not a read past the end.
    const auto u8 = [&]() -> int {
        if (at >= bytes.size()) throw std::runtime_error("el GIF se acaba antes de tiempo");
        return bytes[at++];
    };
    const auto u16 = [&] {
        // The low byte is read in a statement of its own because the two operands of | may be
        // evaluated in either order, which could swap the bytes.
        const int low = u8();
        return low | u8() << 8;
    };
    const auto expect = [&](int value, const char* what) {
        if (u8() != value) throw std::runtime_error(std::string("byte inesperado: ") + what);
    };
    const auto table = [&](int packed) {
        Bytes out;
        // The low three bits n of the packed byte stand for 2^(n+1) entries of three bytes: 0xF0
        // reads 6 bytes and 0xF7 reads 768.
        for (int i = 0; i < 3 << ((packed & 7) + 1); ++i) out.push_back(std::uint8_t(u8()));
        return out;
    };
    for (char c : std::string("GIF89a")) expect(c, "cabecera");
    ParsedGif gif;
    gif.width = u16();
    gif.height = u16();
    gif.packed = u8();
    expect(0, "fondo");
    expect(0, "aspecto");
    if (gif.packed & 0x80) gif.globalTable = table(gif.packed);
    // Lives outside the loop because a frame arrives in two blocks: the control extension fills
    // the first fields and the image block that follows completes and stores it.
    ParsedFrame frame;
    for (;;) {
        const int block = u8();
        if (block == 0x3B) break;
        // Peeks at the extension's label without consuming it, so the control branch below can
        // still check that byte itself. at() throws if the file ends here.
        if (block == 0x21 && bytes.at(at) == 0xFF) {
            ++at;
            expect(0x0B, "aplicación");
            for (char c : std::string("NETSCAPE2.0")) expect(c, "NETSCAPE2.0");
            expect(0x03, "sub-bloque");
            expect(0x01, "bucle");
            gif.loop = u16();
            expect(0x00, "fin de la extensión");
        } else if (block == 0x21) {
            expect(0xF9, "control");
            expect(0x04, "tamaño del control");
            frame.gcePacked = u8();
            frame.delayCs = u16();
            frame.transparentByte = u8();
            expect(0x00, "fin del control");
        } else if (block == 0x2C) {
            frame.left = u16();
            frame.top = u16();
            frame.width = u16();
            frame.height = u16();
            frame.imagePacked = u8();
            if (frame.imagePacked & 0x80) frame.localTable = table(frame.imagePacked);
            frame.minCodeSize = u8();
            // A zero length ends the image data, which is why an empty sub-block can never appear
            // among blockLengths.
            for (int length; (length = u8()) != 0;) {
                frame.blockLengths.push_back(length);
                for (int i = 0; i < length; ++i) frame.data.push_back(std::uint8_t(u8()));
            }
            gif.frames.push_back(std::move(frame));
            // Starts the next frame from the -1 defaults, so an image without its own control
            // extension does not inherit this one's delay or transparency.
            frame = {};
        } else {
            throw std::runtime_error("bloque desconocido " + std::to_string(block));
        }
    }
    // The trailer must be the last byte; the loop leaves at the first 0x3B found where a block
    // should start.
    if (at != bytes.size()) throw std::runtime_error("bytes tras el final");
    return gif;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Taking a vector lets the tests write a braced list such as {frame} in the call; the temporary
// lives until encodeGif has returned.
Bytes encode(const std::vector<GifFrame>& frames, GifOptions options) {
    return encodeGif(frames, options);
}
// Takes doubles, as the options do, so that the tests can pass fractions, negatives and NaN
// unchanged.
GifOptions sized(double width, double height) { return {.width = width, .height = height}; }

// The table must hold at least 3 * count bytes; nothing here checks it. Ask for fewer entries than
// the table has to leave out the black padding.
Palette paletteOf(const Bytes& table, std::size_t count) {
    Palette out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({table[3 * i], table[3 * i + 1], table[3 * i + 2]});
    return out;
}

// Catches std::range_error only. Any other exception type passes through and fails the test, so a
// matching message also says something about the type thrown. The fixed text at the end cannot be
// mistaken for one of the expected messages.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::range_error& error) {
        return error.what();
    }
    return "(sin error)";
}

// --- Whole files ------------------------------------------------------------------------------

TEST(GifFile, TwoIdenticalFramesOfOneRedPixelAreOneFrameOfBothDelays) {
    // No delay is given, and the expected 20 centiseconds are two default delays of 10 added
    // together.
    const std::vector<GifFrame> frames(2, pixelsFrame({{255, 0, 0, 255}}));
    // The data bytes 0x44 0x01 carry 4, 0 and 5 in nine bits: no dictionary entry is added after
    // the first index, so the width stays 3 up to the end code.
    const Bytes frame = {0x21, 0xF9, 0x04, 0x04, 0x14, 0x00, 0x00, 0x00,           // 20 cs, keep
                         0x2C, 0,    0,    0,    0,    1,    0,    1,    0, 0x00,  // no local table
                         0x02, 0x02, 0x44, 0x01, 0x00};                            // clear 0 end
    // In the screen's packed byte 0xF0 the top bit announces the global table and the low three
    // bits, 0, give it two entries, the six bytes that follow. The looping extension is present
    // although one frame is written, because two were given.
    const Bytes expected = concat({bytesOf("GIF89a"),
                                   {0x01, 0x00, 0x01, 0x00, 0xF0, 0x00, 0x00},  // screen
                                   {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},        // red, the slot
                                   {0x21, 0xFF, 0x0B},
                                   bytesOf("NETSCAPE2.0"),
                                   {0x03, 0x01, 0x00, 0x00, 0x00},
                                   frame,
                                   {0x3B}});
    EXPECT_EQ(encode(frames, sized(1, 1)), expected);
}

// The see-through pixel's green does not reach the palette. It is drawn with index 1, the entry
// after the only colour, and control byte 0x05 adds the transparency bit to the usual disposal.
// With a single frame there is no looping extension.
TEST(GifFile, OneFrameWithATransparentPixel) {
    const std::vector<GifFrame> frames = {pixelsFrame({{255, 0, 0, 255}, {0, 255, 0, 0}})};
    const Bytes expected = concat({bytesOf("GIF89a"),
                                   {0x02, 0x00, 0x01, 0x00, 0xF0, 0x00, 0x00},
                                   {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
                                   {0x21, 0xF9, 0x04, 0x05, 0x0A, 0x00, 0x01, 0x00},
                                   {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x00},
                                   {0x02, 0x02, 0x44, 0x0A, 0x00},  // indices 0, 1
                                   {0x3B}});
    const Bytes bytes = encode(frames, sized(2, 1));
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(parseGif(bytes).indices(0), (Bytes{0, 1}));
}

struct AlphaCase {
    std::uint8_t alpha;
    int gcePacked;
    Bytes indices;
};

// 127 and 128 sit on the two sides of the threshold. The one palette entry has index 0, so
// transparent pixels take index 1 and all four indices change together with the alpha.
TEST(GifFile, AlphaBelow128IsTransparentAndTheRestFullyOpaque) {
    const std::vector<AlphaCase> cases = {
        {127, 0x05, {1, 1, 1, 1}},
        {128, 0x04, {0, 0, 0, 0}},
        {0, 0x05, {1, 1, 1, 1}},
        {255, 0x04, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        const GifFrame frame = makeFrame(2, 2, [&](int, int) { return Rgba{10, 20, 30, c.alpha}; });
        const ParsedGif gif = parseGif(encode({frame}, sized(2, 2)));
        ASSERT_EQ(gif.frames.size(), 1u);
        EXPECT_EQ(gif.frames[0].gcePacked, c.gcePacked);
        EXPECT_EQ(gif.indices(0), c.indices);
        // All transparent: one black entry; opaque: the colour itself, at full opacity.
        const Rgb first = c.alpha < 128 ? Rgb{0, 0, 0} : Rgb{10, 20, 30};
        EXPECT_EQ(paletteOf(gif.globalTable, 1), Palette{first});
    }
}

struct DelayCase {
    const char* name;
    std::vector<double> delaysMs;
    std::vector<int> centiseconds;
};

// Each delay is the rounded running total less what has already been written, so rounding errors
// do not pile up. At 15 fps the totals 66.7, 133.3 and 200 ms round to 7, 13 and 20 cs, giving 7,
// 6 and 7. For 104, 104 and 2 ms the totals are 10, 21 and 21; the last difference of 0 is raised
// to the minimum of 1.
TEST(GifFile, DelaysAreCentisecondsOverTheRunningTotal) {
    const double fifteenth = 1000.0 / 15;
    // In the too long case the first frame can take only 65535 cs of the total, and the rest is
    // still owed, so the 100 ms frame after it is also written at the limit.
    const std::vector<DelayCase> cases = {
        {"100 ms", {100, 100, 100}, {10, 10, 10}},
        {"zero", {0, 0, 0}, {1, 1, 1}},
        {"15 fps", std::vector<double>(7, fifteenth), {7, 6, 7, 7, 6, 7, 7}},
        {"negative and not numbers count as 0", {-50, kNaN, kInf}, {1, 1, 1}},
        {"a short frame after long ones", {104, 104, 2}, {10, 11, 1}},
        {"too long", {1e9, 100}, {65535, 65535}},
        {"a single frame keeps its delay", {250}, {25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames that differ from each other, so that none merges with the one before.
        std::vector<GifFrame> frames;
        for (double delay : c.delaysMs)
            frames.push_back(pixelsFrame({{std::uint8_t(frames.size()), 2, 3, 255}}, delay));
        const ParsedGif gif = parseGif(encode(frames, sized(1, 1)));
        std::vector<int> got;
        for (const auto& frame : gif.frames) got.push_back(frame.delayCs);
        EXPECT_EQ(got, c.centiseconds);
    }
}

// What a decoder shows after each frame: frames composed over the canvas as their disposal
// and transparent index say (transparent is 0), without any decoder's help.
std::vector<std::vector<std::uint32_t>> compose(const ParsedGif& gif) {
    // Pixels are 0xAARRGGBB and the canvas starts at 0, fully transparent, as expectedPixels
    // writes a see-through pixel.
    std::vector<std::uint32_t> canvas(std::size_t(gif.width) * gif.height, 0);
    std::vector<std::vector<std::uint32_t>> shownFrames;
    for (std::size_t k = 0; k < gif.frames.size(); ++k) {
        const ParsedFrame& f = gif.frames[k];
        // A local table replaces the global one for its frame; the two are never mixed.
        const Bytes& table = f.localTable.empty() ? gif.globalTable : f.localTable;
        const Bytes indices = gif.indices(k);
        // These are EXPECT and not ASSERT because gtest's fatal assertions return without a value
        // and cannot be used in a function that returns one.
        EXPECT_EQ(indices.size(), std::size_t(f.width) * f.height);
        EXPECT_LE(f.left + f.width, gif.width);
        EXPECT_LE(f.top + f.height, gif.height);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const int index = indices[std::size_t(y) * f.width + x];
                // Leaves what earlier frames drew; this is how an unchanged pixel inside a
                // rectangle keeps its colour.
                if (f.transparent() && index == f.transparentByte) continue;
                canvas[std::size_t(f.top + y) * gif.width + f.left + x] =
                    0xFF000000u | std::uint32_t(table[3 * index]) << 16 |
                    std::uint32_t(table[3 * index + 1]) << 8 | table[3 * index + 2];
            }
        // The copy is taken before disposal, which only takes effect between this frame and the
        // next.
        shownFrames.push_back(canvas);
        // Restoring to background clears just the frame's own rectangle. Pixels outside it
        // survive, so a frame that must empty the whole canvas has to cover it.
        if (f.disposal() == 2)
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x)
                    canvas[std::size_t(f.top + y) * gif.width + f.left + x] = 0;
    }
    return shownFrames;
}

// Uses the encoder's alpha threshold and the same packing as compose, so the two can be compared
// directly. All see-through pixels become 0 whatever colour they carried.
std::vector<std::uint32_t> expectedPixels(const GifFrame& frame) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
        const std::uint8_t* p = &frame.pixels[i];
        out.push_back(p[3] < 128 ? 0
                                 : 0xFF000000u | std::uint32_t(p[0]) << 16 |
                                       std::uint32_t(p[1]) << 8 | p[2]);
    }
    return out;
}

// Frames of few colours come back exactly, whatever is written for them.
void expectExactFrames(const std::vector<GifFrame>& frames, const ParsedGif& gif,
                       const std::vector<std::size_t>& shownAs) {
    // shownAs[k] is the position of the written frame in which input frame k should be visible.
    // Merged frames repeat a number: {0, 1, 1, 2} means four inputs in three written frames, and
    // the largest number plus one is the count demanded below. The list must not be empty.
    const auto shownFrames = compose(gif);
    ASSERT_EQ(shownFrames.size(), *std::max_element(shownAs.begin(), shownAs.end()) + 1);
    for (std::size_t k = 0; k < frames.size(); ++k)
        EXPECT_EQ(shownFrames[shownAs[k]], expectedPixels(frames[k])) << "frame " << k;
}

TEST(GifFile, LaterFramesWriteOnlyTheRectangleThatChanged) {
    const auto field = [](int square) {
        // A 3 × 2 square at (square, 2) over a flat field with one white and one black dot.
        return makeFrame(12, 8, [=](int x, int y) {
            if (x >= square && x < square + 3 && y >= 2 && y < 4) return Rgba{250, 30, 30, 255};
            if (x == 0 && y == 0) return Rgba{255, 255, 255, 255};
            if (x == 11 && y == 7) return Rgba{0, 0, 0, 255};
            return Rgba{20, 40, 90, 255};
        });
    };
    const std::vector<GifFrame> frames = {field(1), field(2), field(2), field(6)};
    const ParsedGif gif = parseGif(encode(frames, sized(12, 8)));
    // The third frame is the second again: one frame shown for both delays.
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.frames[1].delayCs, 20);
    struct Want {
        int left, top, width, height;
    };
    // Each later rectangle covers the square's old and new places. From 1 to 2 that is columns 1
    // to 4, so 4 wide; from 2 to 6 it is columns 2 to 8, so 7 wide, with the untouched columns in
    // the middle included.
    const Want rects[] = {{0, 0, 12, 8}, {1, 2, 4, 2}, {2, 2, 7, 2}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const ParsedFrame& f = gif.frames[k];
        EXPECT_EQ((std::array{f.left, f.top, f.width, f.height}),
                  (std::array{rects[k].left, rects[k].top, rects[k].width, rects[k].height}));
        EXPECT_EQ(f.disposal(), 1);
        EXPECT_EQ(f.imagePacked & 0x80, 0) << "the colours are the first frame's";
    }
    // Pixels that stay are the transparent index; the first frame has none.
    EXPECT_FALSE(gif.frames[0].transparent());
    ASSERT_TRUE(gif.frames[1].transparent());
    const Bytes second = gif.indices(1);
    // In the 4 × 2 rectangle the old and new squares overlap in columns 2 and 3, which do not
    // change: two columns by two rows make the 4 transparent pixels.
    EXPECT_EQ(std::count(second.begin(), second.end(), gif.frames[1].transparentByte), 4);
    expectExactFrames(frames, gif, {0, 1, 1, 2});
}

TEST(GifFile, NewColoursGetALocalTableAndTransparencyClearsTheCanvas) {
    const auto frame = [](Rgba square, bool hole) {
        return makeFrame(6, 4, [=](int x, int y) {
            if (hole && x == 5 && y == 3) return Rgba{9, 9, 9, 0};
            return x >= 2 && x < 4 ? square : Rgba{200, 200, 200, 255};
        });
    };
    const std::vector<GifFrame> frames = {
        frame({10, 200, 10, 255}, false), frame({10, 10, 200, 255}, false),
        frame({10, 10, 200, 255}, true), frame({10, 200, 10, 255}, false)};
    const ParsedGif gif = parseGif(encode(frames, sized(6, 4)));
    ASSERT_EQ(gif.frames.size(), 4u);
    // A blue never seen before: a table of the frame's own.
    EXPECT_EQ(gif.frames[1].imagePacked & 0x80, 0x80);
    // The hole cannot be made by drawing over: the frame before restores to background over
    // the whole canvas, and the frame with the hole is drawn whole.
    EXPECT_EQ(gif.frames[1].disposal(), 2);
    EXPECT_TRUE(gif.frames[1].transparent());
    // Only columns 2 and 3 change in this frame, yet it is written at full size, because its
    // disposal clears no more than the rectangle it drew.
    EXPECT_EQ((std::array{gif.frames[1].width, gif.frames[1].height}), (std::array{6, 4}));
    EXPECT_EQ((std::array{gif.frames[2].width, gif.frames[2].height}), (std::array{6, 4}));
    // The frame after this one fills the hole with an opaque colour. Drawing over does that, so no
    // clearing is needed; only turning an opaque pixel transparent needs it.
    EXPECT_EQ(gif.frames[2].disposal(), 1);
    // Green again is in the global table.
    EXPECT_EQ(gif.frames[3].imagePacked & 0x80, 0);
    expectExactFrames(frames, gif, {0, 1, 2, 3});
}

TEST(GifFile, OddSizesAndEdgeFramesDecodeToTheirPictures) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<GifFrame> frames;
        // For expectExactFrames: the written frame in which each input frame appears.
        std::vector<std::size_t> shownAs;
    };
    const auto solid = [](int w, int h, Rgba c) {
        return makeFrame(w, h, [=](int, int) { return c; });
    };
    // In the fully transparent case the first two frames differ in colour and alpha, 0 against 10,
    // but both lie below the threshold and look the same, so they merge. The last frame has to
    // clear the opaque one before it.
    const std::vector<Case> cases = {
        {"1 × 1, two colours",
         1,
         1,
         {solid(1, 1, {1, 2, 3, 255}), solid(1, 1, {4, 5, 6, 255}), solid(1, 1, {1, 2, 3, 255})},
         {0, 1, 2}},
        {"1 × 9 column",
         1,
         9,
         {makeFrame(1, 9,
                    [](int, int y) {
                        return Rgba{std::uint8_t(y), 0, 0, 255};
                    }),
          makeFrame(1, 9,
                    [](int, int y) {
                        return Rgba{std::uint8_t(y == 4 ? 99 : y), 0, 0, 255};
                    })},
         {0, 1}},
        {"fully transparent frames",
         3,
         2,
         {solid(3, 2, {0, 0, 0, 0}), solid(3, 2, {5, 5, 5, 10}), solid(3, 2, {7, 7, 7, 255}),
          solid(3, 2, {0, 0, 0, 0})},
         {0, 0, 1, 2}},
        {"every frame the same",
         4,
         4,
         std::vector<GifFrame>(5, solid(4, 4, {255, 255, 255, 255})),
         {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedGif gif = parseGif(encode(c.frames, sized(c.width, c.height)));
        expectExactFrames(c.frames, gif, c.shownAs);
    }
}

// Follows the flow of one stream with several thread counts: frames go in here, pieces come out
// through the sink, and the gap between the two must stay bounded by windowFrames. The byte total
// must match a one-call encoding on a single thread.
TEST(GifStream, WritesAsFramesComeAndHoldsOnlyAWindow) {
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        // The sink runs on the stream's threads while frames are still being added here.
        std::atomic<std::size_t> added = 0, written = 0, addedAtFirstWrite = 0;
        // A plain counter, unlike the atomics above: this thread reads it only after finish(), and
        // the test relies on the sink not being run by two threads at once.
        std::size_t bytes = 0;
        GifStream stream({.width = 32, .height = 16, .threads = threads},
                         [&](std::span<const std::uint8_t> piece) {
                             // Counts pieces, not bytes, and the first one records how many add()
                             // calls had returned by then. That number shows whether output begins
                             // before the input is complete.
                             if (written++ == 0) addedAtFirstWrite = added.load();
                             bytes += piece.size();
                         });
        const int window = GifStream::windowFrames(threads);
        for (int k = 0; k < 40; ++k) {
            stream.add(gradientFrame(32, 16, k * 3));
            ++added;
            // Never more than the window between what came in and what went out.
            EXPECT_LE(int(added) - int(written), window + 1) << k;
        }
        stream.finish();
        ASSERT_GT(written, 0u);
        EXPECT_LT(addedAtFirstWrite, std::size_t(window + 2)) << "the file starts early";
        std::vector<GifFrame> all;
        for (int k = 0; k < 40; ++k) all.push_back(gradientFrame(32, 16, k * 3));
        EXPECT_EQ(bytes, encode(all, {.width = 32, .height = 16, .threads = 1}).size());
    }
}

TEST(GifStream, RefusesWhatComesWrongAndStopsWhenAbandoned) {
    std::size_t written = 0;
    {
        GifStream stream({.width = 2, .height = 2, .threads = 2},
                         [&](std::span<const std::uint8_t> piece) { written += piece.size(); });
        // Two by two pixels of four bytes need 16. The refused frame is not counted, so finish()
        // then complains of having none, and the stream still accepts the good frames added below.
        EXPECT_EQ(errorOf([&] {
                      stream.add({Bytes(15), 100});
                  }),
                  "el fotograma 0 tiene 15 bytes y se esperaban 16");
        EXPECT_EQ(errorOf([&] { stream.finish(); }), "un GIF necesita al menos un fotograma");
        // One value fills all four channels, alpha included: frames 0 to 3 reach at most 120 and
        // are transparent, while 160 and 200 are opaque.
        for (int k = 0; k < 6; ++k) stream.add({Bytes(16, std::uint8_t(k * 40)), 100});
        // Destroyed unfinished: the workers stop and no trailer is written.
    }
    // The size is refused by the constructor itself, before any frame is added, so an empty sink
    // is enough here.
    EXPECT_EQ(errorOf([] { GifStream({.width = 0, .height = 2}, {}); }), "tamaño inválido: 0x2");
    GifStream many({.width = 3, .height = 1, .threads = 2}, [](std::span<const std::uint8_t>) {});
    // The first pixel is different in all 2000 frames, since k is split over red and green, far
    // more colours than one table of 256 can hold. There is nothing to compare: the test passes if
    // neither add() nor finish() throws.
    for (int k = 0; k < 2000; ++k)
        many.add(pixelsFrame({{std::uint8_t(k), std::uint8_t(k >> 8), 0, 255},
                              {0, 0, 0, 255},
                              {std::uint8_t(k % 7), 0, 0, 255}}));
    many.finish();
}

// `count` distinct opaque colours spread over a frame of count pixels.
GifFrame distinctColours(int count, std::uint8_t lastAlpha = 255) {
    // Red and green together hold x, so colours stay distinct up to 65536. Only the last pixel
    // takes lastAlpha: distinctColours(257, 0) is 256 opaque colours and one transparent pixel.
    return makeFrame(count, 1, [&](int x, int) {
        return Rgba{std::uint8_t(x % 256), std::uint8_t(x / 256), std::uint8_t(x * 7 % 256),
                    x == count - 1 ? lastAlpha : std::uint8_t(255)};
    });
}

struct BudgetCase {
    const char* name;
    std::vector<GifFrame> frames;
    double maxColors;
    bool shared;
    int screenPacked;
};

TEST(GifFile, PalettesStayWithinTheColourBudget) {
    // The packed byte follows from the entries needed, rounded up to a power of two: 0xF0 is a
    // table of 2, 0xF1 of 4 and 0xF7 of 256. A budget of 3.9 becomes 3 colours and therefore a
    // table of 4.
    const std::vector<BudgetCase> cases = {
        {"256 opaque colours", {distinctColours(256)}, 256, true, 0xF7},
        {"256 colours with transparency leave one slot",
         {distinctColours(257, 0)},
         256,
         true,
         0xF7},
        {"255 colours and the transparent slot", {distinctColours(256, 0)}, 256, true, 0xF7},
        {"257 colours", {distinctColours(257)}, 256, true, 0xF7},
        {"3 colours, budget 3.9 drops to 3", {distinctColours(3)}, 3.9, true, 0xF1},
        {"3 colours, budget 2.9 drops to 2", {distinctColours(3)}, 2.9, true, 0xF0},
        {"budget below 2 clamps to 2", {distinctColours(2)}, -7, true, 0xF0},
        {"budget not a number takes 2", {distinctColours(3)}, kNaN, true, 0xF0},
        {"budget above 256 clamps", {distinctColours(257)}, 1000, true, 0xF7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frames are one row high, so the pixel count is the width.
        const int width = int(c.frames[0].pixels.size() / 4);
        // Repeats the rule expected of the encoder: drop the fraction, then clamp to 2 to 256. NaN
        // is sorted out first because converting it to int is undefined.
        const int budget = std::isfinite(c.maxColors) ? std::clamp(int(c.maxColors), 2, 256) : 2;
        const Bytes bytes =
            encode(c.frames, {.width = double(width), .height = 1, .maxColors = c.maxColors});
        const ParsedGif gif = parseGif(bytes);
        EXPECT_EQ(gif.packed, c.screenPacked);
        const Bytes indices = gif.indices(0);
        std::set<int> used(indices.begin(), indices.end());
        // The transparent index is among those counted, so the slot has to fit inside the budget
        // too. The set is ordered, and its last element below is the highest index, which must lie
        // within the written table.
        EXPECT_LE(int(used.size()), budget);
        EXPECT_LT(*used.rbegin(), 1 << ((gif.packed & 7) + 1));
    }
}

struct TableCase {
    int colours;
    bool transparent;
    int tableEntries;
    int minCodeSize;
};

TEST(GifFile, TableSizesAndCodeSizes) {
    // Entries are the colours plus a slot if something is transparent, rounded up to a power of
    // two and at least 2. Four colours with transparency need 5 and get 8. The code size is the
    // bits for that table but never below 2, so a table of 2 still uses 2.
    const std::vector<TableCase> cases = {
        {1, false, 2, 2},  {2, false, 2, 2},   {1, true, 2, 2},      {2, true, 4, 2},
        {3, false, 4, 2},  {4, false, 4, 2},   {4, true, 8, 3},      {5, false, 8, 3},
        {9, false, 16, 4}, {17, false, 32, 5}, {100, false, 128, 7}, {200, false, 256, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours << (c.transparent ? " + transparent" : ""));
        GifFrame frame = distinctColours(c.colours);
        // Appends one see-through pixel, which makes the row one wider than the number of colours.
        if (c.transparent) frame.pixels.insert(frame.pixels.end(), {0, 0, 0, 0});
        const int width = int(frame.pixels.size() / 4);
        const ParsedGif gif = parseGif(encode({frame}, sized(width, 1)));
        EXPECT_EQ(int(gif.globalTable.size()), 3 * c.tableEntries);
        EXPECT_EQ(1 << ((gif.packed & 7) + 1), c.tableEntries);
        EXPECT_EQ(gif.frames[0].minCodeSize, c.minCodeSize);
        // Entries after the palette's colours are black.
        for (std::size_t i = 3 * std::size_t(c.colours); i < gif.globalTable.size(); ++i)
            EXPECT_EQ(gif.globalTable[i], 0) << i;
        // Colours are numbered in the order they first appear, left to right here, and the
        // transparent index comes right after the last one: two colours and a hole give 0, 1, 2.
        Bytes expected(std::size_t(c.colours));
        for (int i = 0; i < c.colours; ++i) expected[i] = std::uint8_t(i);
        if (c.transparent) expected.push_back(std::uint8_t(c.colours));
        EXPECT_EQ(gif.indices(0), expected);
    }
}

TEST(GifFile, ManyColoursAreCutToTheBudgetWithTheSlotInAnimations) {
    // 300 distinct colours; alone, and as the first of two frames.
    const GifFrame many = makeFrame(20, 15, [](int x, int y) {
        return Rgba{std::uint8_t(x * 12), std::uint8_t(y * 17), std::uint8_t((x * y) % 256), 255};
    });
    GifFrame other = many;
    // Flipping one bit of the first pixel is enough to keep the second frame from merging with the
    // first.
    other.pixels[0] ^= 0x80;
    struct Case {
        const char* name;
        std::vector<GifFrame> frames;
        // An exclusive limit on the indices of the first frame: 255 means that index 255 is left
        // free for the transparent slot, even though this frame is fully opaque.
        int colourLimit;
    };
    const std::vector<Case> cases = {
        {"opaque", {many}, 256}, {"an animation keeps the transparent slot", {many, other}, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedGif gif = parseGif(encode(c.frames, sized(20, 15)));
        EXPECT_EQ(gif.packed, 0xF7);
        EXPECT_EQ(gif.frames[0].minCodeSize, 8);
        const Bytes indices = gif.indices(0);
        ASSERT_EQ(indices.size(), 300u);
        EXPECT_LT(*std::max_element(indices.begin(), indices.end()), c.colourLimit);
    }
}

TEST(GifFile, LoopExtensionOnlyForAnimations) {
    const GifFrame pixel = pixelsFrame({{1, 2, 3, 255}});
    struct Case {
        std::size_t frames;
        double loop;
        std::optional<int> written;
    };
    // The loop count loses its fraction and is held between 0 and 65535; NaN counts as 0. What
    // decides whether the extension is written is the number of frames given, not written: the
    // frames here are identical and end up as one, yet two or more of them still get it.
    const std::vector<Case> cases = {
        {1, 3, std::nullopt}, {2, 0, 0},       {2, 3.9, 3},       {3, -4, 0},
        {2, kNaN, 0},         {2, 1e9, 65535}, {2, 65535, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, loop " << c.loop);
        const std::vector<GifFrame> frames(c.frames, pixel);
        const ParsedGif gif = parseGif(encode(frames, {.width = 1, .height = 1, .loop = c.loop}));
        EXPECT_EQ(gif.loop, c.written);
        EXPECT_EQ(gif.frames.size(), 1u) << "identical frames are one";
    }
}

TEST(GifFile, ImageDataInFullSubBlocks) {
    const GifFrame noise = noiseFrame(64, 48, 256, 7);
    const ParsedGif gif = parseGif(encode({noise}, sized(64, 48)));
    const ParsedFrame& frame = gif.frames[0];
    // More than two blocks, so the loop below has at least two full ones to check. Only the last
    // may be shorter, and it cannot be empty, because a length of 0 would end the data.
    ASSERT_GT(frame.blockLengths.size(), 2u);
    for (std::size_t i = 0; i + 1 < frame.blockLengths.size(); ++i)
        EXPECT_EQ(frame.blockLengths[i], 255);
    EXPECT_GE(frame.blockLengths.back(), 1);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    // The noise has 256 colours: exactly a shared palette, every pixel kept.
    const Bytes indices = gif.indices(0);
    const Palette palette = paletteOf(gif.globalTable, gif.globalTable.size() / 3);
    ASSERT_EQ(indices.size(), 64u * 48);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const Rgb c = palette[indices[i]];
        ASSERT_EQ(c, (Rgb{noise.pixels[4 * i], noise.pixels[4 * i + 1], noise.pixels[4 * i + 2]}))
            << i;
    }
}

// Encodes the same frames with different thread counts and demands identical bytes, so neither
// palettes nor merging nor output order may depend on which worker finishes first.
TEST(GifFile, SameBytesOnOneThreadOrMany) {
    std::vector<GifFrame> gradient;
    std::vector<GifFrame> flat;
    for (int k = 0; k < 7; ++k) {
        gradient.push_back(gradientFrame(48, 32, k * 9));
        flat.push_back(makeFrame(48, 32, [k](int x, int y) {
            // A diamond that grows by two pixels each frame, drawn with flat colours so that the
            // shared palette is enough. In frame 3 the five left columns are also see-through.
            const bool inside = std::abs(x - 24) + std::abs(y - 16) < 4 + 2 * k;
            return inside ? Rgba{250, 200, 10, 255}
                          : Rgba{20, 20, 60, std::uint8_t(k == 3 && x < 5 ? 0 : 255)};
        }));
    }
    gradient[4].pixels[4 * 100 + 3] = 0;  // per-frame palettes with a transparent slot
    struct Case {
        const char* name;
        // Points at the vectors above and does not copy them, so they must outlive the loop.
        const std::vector<GifFrame>* frames;
        bool dither;
        bool localTables;
    };
    for (const Case& c : {Case{"per-frame palettes", &gradient, true, true},
                          Case{"per-frame palettes, no dithering", &gradient, false, true},
                          Case{"shared palette", &flat, true, false}}) {
        SCOPED_TRACE(c.name);
        GifOptions options{.width = 48, .height = 32, .dither = c.dither, .threads = 1};
        const Bytes single = encode(*c.frames, options);
        const ParsedGif gif = parseGif(single);
        // Makes sure the case really takes the path it is named after: per-frame palettes must
        // show up as a local table on the last frame, a shared palette must not.
        EXPECT_EQ(gif.frames.back().localTable.empty(), !c.localTables);
        for (int threads : {2, 4, 0}) {
            options.threads = threads;
            EXPECT_EQ(encode(*c.frames, options), single) << threads << " threads";
        }
    }
}

struct ErrorCase {
    const char* name;
    std::vector<GifFrame> frames;
    GifOptions options;
    std::string message;
};

TEST(GifFile, RefusesBadInputWithItsMessage) {
    const GifFrame twoByTwo = makeFrame(2, 2, [](int, int) { return Rgba{}; });
    GifFrame short1 = twoByTwo;
    short1.pixels.resize(12);
    // Size messages show the number as it was given, while frame messages show the size after
    // conversion: 2.9 x 1.5 becomes 2 x 1 pixels, 8 bytes, and 70000 is cut to 65535, so 65535 * 4
    // = 262140 bytes. Frames are numbered from 0.
    const std::vector<ErrorCase> cases = {
        {"no frames", {}, sized(2, 2), "un GIF necesita al menos un fotograma"},
        {"zero width", {twoByTwo}, sized(0, 2), "tamaño inválido: 0x2"},
        {"fraction below 1", {twoByTwo}, sized(2, 0.5), "tamaño inválido: 2x0.5"},
        {"negative", {twoByTwo}, sized(-3.7, 2), "tamaño inválido: -3.7x2"},
        {"not a number", {twoByTwo}, sized(kNaN, 2), "tamaño inválido: NaNx2"},
        {"infinite", {twoByTwo}, sized(2, kInf), "tamaño inválido: 2xInfinity"},
        {"frame too short",
         {twoByTwo, short1},
         sized(2, 2),
         "el fotograma 1 tiene 12 bytes y se esperaban 16"},
        {"fraction dropped",
         {twoByTwo},
         sized(2.9, 1.5),
         "el fotograma 0 tiene 16 bytes y se esperaban 8"},
        {"width clamped to 65535",
         {twoByTwo},
         sized(70000, 1),
         "el fotograma 0 tiene 16 bytes y se esperaban 262140"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { encode(c.frames, c.options); }), c.message);
    }
    // errorOf accepts any std::range_error; this pins down the type itself.
    EXPECT_THROW(encode({}, sized(1, 1)), GifError);
}

// --- Pieces -----------------------------------------------------------------------------------

TEST(Lzw, FourZeroesAtCodeSizeTwo) {
    // After the clear code 4 comes index 0, then code 6 for {0, 0}, then the last 0. By then the
    // table has reached eight entries, so the end code 5 is written in 4 bits: 3 + 3 + 3 + 3 + 4 =
    // 16 bits, exactly two bytes.
    const Bytes bytes = lzwEncode(Bytes{0, 0, 0, 0}, 2);
    EXPECT_EQ(bytes, (Bytes{0x84, 0x51}));
    std::vector<int> codes;
    for (const auto& [code, width] : lzwDecode(bytes, 2).codes) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int>{4, 0, 6, 0, 5}));
}

TEST(Lzw, NoIndicesIsClearThenEnd) {
    EXPECT_EQ(lzwEncode(Bytes{}, 2), (Bytes{0x2C}));              // 4 and 5 at 3 bits
    // The two codes combine to 256 + (257 << 9) = 0x20300, written lowest byte first with the last
    // six bits left as padding.
    EXPECT_EQ(lzwEncode(Bytes{}, 8), (Bytes{0x00, 0x03, 0x02}));  // 256 and 257 at 9 bits
}

// The same seed gives the same bytes on every run, as unsigned overflow wraps. The value is taken
// from bit 16 upwards because the low bits of such a generator repeat after short periods.
Bytes pseudoRandom(std::size_t count, int below, std::uint32_t seed) {
    Bytes out(count);
    for (auto& value : out) {
        seed = seed * 1103515245u + 12345u;
        value = std::uint8_t((seed >> 16) % std::uint32_t(below));
    }
    return out;
}

struct RoundTripCase {
    const char* name;
    Bytes indices;
    int minCodeSize;
    // Only zero or not zero matters: a positive number asks for at least one further clear, not
    // for exactly that many.
    int clears;  // besides the first
};

TEST(Lzw, DecodesBackAndClearsWhenTheDictionaryIsFull) {
    // At code size 2 there are 4090 free codes, 6 to 4095. Three thousand indices add at most one
    // entry each and cannot fill that, while the two long noise cases run past the end of the
    // dictionary.
    const std::vector<RoundTripCase> cases = {
        {"one index", {3}, 2, 0},
        {"a long run", Bytes(5000, 1), 2, 0},
        {"two colours", pseudoRandom(3000, 2, 1), 2, 0},
        {"noise at 8 bits fills the dictionary", pseudoRandom(30000, 256, 2), 8, 7},
        {"noise at 2 bits fills the dictionary", pseudoRandom(60000, 4, 3), 2, 3},
        {"highest index", Bytes{255, 255, 0, 255}, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LzwTrace trace = lzwDecode(lzwEncode(c.indices, c.minCodeSize), c.minCodeSize);
        EXPECT_EQ(trace.indices, c.indices);
        const int clear = 1 << c.minCodeSize;
        ASSERT_FALSE(trace.codes.empty());
        EXPECT_EQ(trace.codes.front(), (std::pair{clear, c.minCodeSize + 1}));
        int clears = 0;
        // Starts at 1 because the clear code that opens the stream has been checked above and is
        // not written at 12 bits.
        for (std::size_t i = 1; i < trace.codes.size(); ++i) {
            if (trace.codes[i].first != clear) continue;
            ++clears;
            // Written at 12 bits once code 4095 is taken; the next code is back at min + 1.
            EXPECT_EQ(trace.codes[i].second, 12);
            // A clear is never the last code, since at least the end code follows; this also
            // guards the access to i + 1 below.
            ASSERT_LT(i + 1, trace.codes.size());
            EXPECT_EQ(trace.codes[i + 1].second, c.minCodeSize + 1);
        }
        if (c.clears > 0) {
            EXPECT_GE(clears, 1);
        } else {
            EXPECT_EQ(clears, 0);
        }
    }
}

TEST(Lzw, RefusesCodeSizesAndIndicesThatDoNotFit) {
    // The code size is checked even with no indices to encode, as the -3 case shows. Among several
    // indices that are too large, the first is named: 200 and 16 both exceed the 15 that fits in 4
    // bits, and 200 is reported.
    const struct {
        Bytes indices;
        int minCodeSize;
        std::string message;
    } cases[] = {
        {{0}, 1, "minCodeSize debe estar entre 2 y 8, no 1"},
        {{0}, 9, "minCodeSize debe estar entre 2 y 8, no 9"},
        {{}, -3, "minCodeSize debe estar entre 2 y 8, no -3"},
        {{0, 1, 4}, 2, "el índice 4 no cabe en 2 bits"},
        {{8}, 3, "el índice 8 no cabe en 3 bits"},
        {{0, 200, 16}, 4, "el índice 200 no cabe en 4 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorOf([&] { lzwEncode(c.indices, c.minCodeSize); }), c.message);
    }
}

struct QuantizeCase {
    const char* name;
    std::vector<std::pair<Rgba, int>> colours;  // colour, how many pixels
    int maxColors;
    Palette expected;
};

// Lays the colours out as runs in one row, so the list's order is also the order of first
// appearance that the quantizer sees.
GifFrame runs(const std::vector<std::pair<Rgba, int>>& colours) {
    std::vector<Rgba> pixels;
    for (const auto& [colour, count] : colours)
        pixels.insert(pixels.end(), std::size_t(count), colour);
    return pixelsFrame(pixels);
}

TEST(Quantize, ExactColoursFirst) {
    // In the last case four colours compete for three places. White and black stay with one pixel
    // each, and (90, 9, 9) drops out despite its fifty, because (9, 90, 9) has sixty. The
    // survivors keep their order of appearance.
    const std::vector<QuantizeCase> cases = {
        {"exact colours in order of first appearance",
         {{{5, 5, 5, 255}, 1}, {{1, 1, 1, 255}, 2}, {{5, 5, 5, 255}, 1}, {{9, 0, 0, 255}, 1}},
         3,
         {{5, 5, 5}, {1, 1, 1}, {9, 0, 0}}},
        {"transparent pixels do not count",
         {{{7, 7, 7, 127}, 3}, {{2, 2, 2, 255}, 1}},
         1,
         {{2, 2, 2}}},
        {"nothing opaque gives black", {{{7, 7, 7, 0}, 3}}, 4, {{0, 0, 0}}},
        {"no pixels gives black", {}, 4, {{0, 0, 0}}},
        {"a budget of 0 means 1: the most frequent colour",
         {{{10, 10, 10, 255}, 1}, {{30, 30, 30, 255}, 3}},
         0,
         {{30, 30, 30}}},
        {"white and black before more frequent colours",
         {{{0, 0, 0, 255}, 1},
          {{90, 9, 9, 255}, 50},
          {{255, 255, 255, 255}, 1},
          {{9, 90, 9, 255}, 60}},
         3,
         {{0, 0, 0}, {255, 255, 255}, {9, 90, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quantize(runs(c.colours).pixels, c.maxColors), c.expected);
    }
}

TEST(Quantize, KeepsFrequentColoursWhiteAndBlackExactly) {
    // 1000 colours of one pixel each around a flat colour that covers 0.5 %, a white and a black
    // pixel: the quantizer must not average them away.
    std::vector<std::pair<Rgba, int>> colours;
    for (int i = 0; i < 1000; ++i)
        colours.push_back({{std::uint8_t(100 + i % 40), std::uint8_t(80 + i / 40), 140, 255}, 1});
    // One level of blue away from a colour in the crowd, (120, 95, 140), so any averaging of
    // neighbours would pull it off its exact value.
    colours.push_back({{120, 95, 141, 255}, 6});  // 6 of 1008 pixels: just over 0.5 %
    colours.push_back({{255, 255, 255, 255}, 1});
    colours.push_back({{0, 0, 0, 255}, 1});
    for (int budget : {16, 255}) {
        SCOPED_TRACE(budget);
        const Palette palette = quantize(runs(colours).pixels, budget);
        EXPECT_LE(int(palette.size()), budget);
        // Only their presence is asked for; where they stand in the palette is left open.
        for (Rgb must : {Rgb{120, 95, 141}, Rgb{255, 255, 255}, Rgb{0, 0, 0}})
            EXPECT_NE(std::find(palette.begin(), palette.end(), must), palette.end())
                << int(must.r) << "," << int(must.g) << "," << int(must.b);
    }
}

TEST(Quantize, NeverMoreThanTheBudgetOrTheOccupiedCells) {
    struct Case {
        const char* name;
        GifFrame frame;
        int maxColors;
        std::size_t expected;
    };
    // 300 colours in 300 cells; and 300 colours packed into 5 × 5 = 25 cells.
    const GifFrame spread = makeFrame(20, 15, [](int x, int y) {
        // Steps of 12 and 17 are wider than a cell, which spans 8 levels per channel, so no two of
        // these colours share one.
        return Rgba{std::uint8_t(x * 12), std::uint8_t(y * 17), 40, 255};
    });
    const GifFrame packed = makeFrame(20, 15, [](int x, int y) {
        // Four columns or three rows stay within one cell before the value jumps by 8: x = 0 to 3
        // give reds 0 to 3 and x = 4 gives 8. That puts 12 colours in each of the 25 cells.
        return Rgba{std::uint8_t((x / 4) * 8 + x % 4), std::uint8_t((y / 3) * 8 + y % 3), 9, 255};
    });
    const std::vector<Case> cases = {
        {"300 cells at 256", spread, 256, 256},   {"300 cells at 255", spread, 255, 255},
        {"300 cells at 1000", spread, 1000, 256}, {"25 cells", packed, 256, 25},
        {"25 cells at 16", packed, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quantize(c.frame.pixels, c.maxColors).size(), c.expected);
    }
}

struct NearestCase {
    const char* name;
    Palette palette;
    std::vector<std::pair<Rgb, int>> lookups;  // in order, on one lookup object
};

TEST(NearestIndex, ExactThenRememberedPerCell) {
    // Several lookups fall into the same 8-level cell on purpose. Between reds 0 and 20, the value
    // 8 is nearer to 0 and 15 nearer to 20, though both lie in the cell 8 to 15, so one remembered
    // answer for the whole cell would be wrong for one of them.
    const std::vector<NearestCase> cases = {
        {"a repeated colour keeps its lower index",
         {{10, 10, 10}, {200, 0, 0}, {10, 10, 10}},
         {{{10, 10, 10}, 0}, {{200, 0, 0}, 1}}},
        {"ties go to the lower index", {{0, 0, 0}, {20, 0, 0}}, {{{10, 0, 0}, 0}}},
        {"ties go to the lower index, reversed", {{20, 0, 0}, {0, 0, 0}}, {{{10, 0, 0}, 0}}},
        {"colours of one 5-bit cell each find their own nearest",
         {{0, 0, 0}, {20, 0, 0}},
         {{{10, 0, 0}, 0}, {{15, 0, 0}, 1}, {{8, 0, 0}, 0}, {{16, 0, 0}, 1}}},
        {"a palette colour in the same cell",
         {{0, 0, 0}, {7, 0, 0}},
         {{{3, 0, 0}, 0}, {{7, 0, 0}, 1}, {{6, 0, 0}, 1}}},
        {"distance over all channels",
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {100, 100, 100}},
         {{{90, 120, 110}, 3}, {{250, 10, 60}, 0}, {{0, 0, 200}, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One object serves all lookups of a case, so whatever it remembers from an earlier colour
        // is in play for the later ones.
        NearestIndex lookup = nearestIndex(c.palette);
        for (const auto& [colour, index] : c.lookups)
            EXPECT_EQ(lookup(colour.r, colour.g, colour.b), index)
                << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
    }
}

TEST(NearestIndex, AgreesWithASearchOfTheWholePalette) {
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return std::uint8_t(seed >> 24);
    };
    Palette palette;
    // Elements of a braced list are evaluated from left to right, so the sequence of random bytes
    // falls on the channels in the same order with any compiler.
    for (int i = 0; i < 200; ++i) palette.push_back({next(), next(), next()});
    NearestIndex lookup = nearestIndex(palette);
    for (int i = 0; i < 20000; ++i) {
        const int r = next(), g = next(), b = next();
        // The starting distance is above the largest possible one, 3 * 255 * 255 = 195075, so the
        // first entry is always taken.
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t j = 0; j < palette.size(); ++j) {
            const int dr = r - palette[j].r, dg = g - palette[j].g, db = b - palette[j].b;
            const int d = dr * dr + dg * dg + db * db;
            // A strict comparison keeps the lower index on a tie, the same rule the lookup has to
            // follow; with <= the two could disagree on equal distances.
            if (d < bestDistance) best = int(j), bestDistance = d;
        }
        ASSERT_EQ(lookup(r, g, b), best) << r << "," << g << "," << b;
    }
}

struct DitherCase {
    const char* name;
    int width;
    int height;
    std::vector<Rgba> pixels;
    Palette palette;
    Bytes expected;
};

Rgba grey(std::uint8_t v, std::uint8_t a = 255) { return {v, v, v, a}; }

TEST(FloydSteinberg, SpreadsTheErrorForwardAndDown) {
    const Palette blackWhite = {{0, 0, 0}, {255, 255, 255}};
    // Expected values are palette indices row by row. A transparent pixel gets index 0 here,
    // whatever its colour is.
    const std::vector<DitherCase> cases = {
        // 128 → white (error −127): right 72.4 → black; below-left and below pull row 2 apart.
        {"mid grey makes a checkerboard",
         2,
         2,
         {grey(128), grey(128), grey(128), grey(128)},
         blackWhite,
         {1, 0, 0, 1}},
        // Treated as opaque, the 200 would push its neighbour down to black.
        {"transparent pixels spread nothing",
         3,
         1,
         {grey(200, 0), grey(128), grey(128)},
         blackWhite,
         {0, 1, 0}},
        // −41.6 clamps to 0 and spreads no error, so 140 stays white.
        {"values clamp before the error is taken",
         3,
         1,
         {grey(160), grey(0), grey(140)},
         blackWhite,
         {1, 0, 1}},
        {"exact colours carry no error",
         2,
         2,
         {grey(255), grey(0), grey(0), grey(255)},
         blackWhite,
         {1, 0, 0, 1}},
        {"a single-colour palette", 2, 1, {grey(30), grey(220)}, {{9, 9, 9}}, {0, 0}},
        // 60 goes to 100 and pushes −17.5 right; the 110 after it is a palette colour and stays
        // itself instead of dropping to 100.
        // 101 between 100 and 102: an error of 1 a channel is not spread, so no dots appear.
        {"errors too small to see are not spread",
         4,
         1,
         {grey(101), grey(101), grey(101), grey(101)},
         {{100, 100, 100}, {102, 102, 102}},
         {0, 0, 0, 0}},
        {"palette colours take no error",
         2,
         1,
         {grey(60), grey(110)},
         {{0, 0, 0}, {100, 100, 100}, {110, 110, 110}},
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GifFrame frame =
            makeFrame(c.width, c.height, [&](int x, int y) { return c.pixels[y * c.width + x]; });
        EXPECT_EQ(floydSteinberg(frame.pixels, c.width, c.height, c.palette), c.expected);
    }
    // Two by two pixels need 16 bytes, and 12 are given.
    EXPECT_EQ(errorOf([] {
                  floydSteinberg(Bytes(12), 2, 2, {{0, 0, 0}});
              }),
              "los píxeles no cuadran con el ancho y el alto dados");
    // The product of the two negative sides is 4, which matches the 16 bytes given, so comparing
    // sizes alone would let this through. The sign has to be checked as well.
    EXPECT_EQ(errorOf([] {
                  floydSteinberg(Bytes(16), -2, -2, {{0, 0, 0}});
              }),
              "los píxeles no cuadran con el ancho y el alto dados");
}

TEST(FloydSteinberg, KeepsTheAverageGrey) {
    // Black and white dots of a flat grey add up to that grey.
    const int size = 64;
    for (int level : {17, 51, 128, 200, 240}) {
        SCOPED_TRACE(level);
        const GifFrame flat =
            makeFrame(size, size, [&](int, int) { return grey(std::uint8_t(level)); });
        const Bytes indices = floydSteinberg(flat.pixels, size, size, {{0, 0, 0}, {255, 255, 255}});
        double white = 0;
        // Indices are 0 for black and 1 for white, so the sum is the number of white pixels. A
        // grey of 51 is a fifth of 255 and should give about 819 white pixels of 4096; the
        // tolerance of 3 levels allows some 48 more or fewer.
        for (std::uint8_t index : indices) white += index;
        EXPECT_NEAR(255 * white / indices.size(), level, 3);
    }
}

}  // namespace
}  // namespace murafel
