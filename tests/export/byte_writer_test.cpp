/*
 * Checks the bytes a ByteWriter produces and how its buffer grows. Data goes in through the typed
 * writes and comes out as a copy with toUint8Array or is handed over with take, which empties the
 * writer.
 */
#include "export/byte_writer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace murafel {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteWriter, WritesLowBitsLittleEndian) {
    ByteWriter out;
    out.u8(0x1FF);
    out.u16(0xABCD);
    // Only the low 16 bits stay: 0x12345 becomes 0x2345, written as 45 23.
    out.u16(0x12345);
    out.ascii("GIF");
    // Where char is signed this value is negative, and it must still come out as the single byte
    // E9.
    out.ascii(std::string(1, char(0xE9)));
    const Bytes block = {1, 2, 3};
    out.bytes(block);
    out.bytes({});
    EXPECT_EQ(out.size(), 12u);
    EXPECT_EQ(out.toUint8Array(),
              (Bytes{0xFF, 0xCD, 0xAB, 0x45, 0x23, 'G', 'I', 'F', 0xE9, 1, 2, 3}));
}

struct CapacityCase {
    std::size_t requested;
    std::size_t written;  // in one block
    std::size_t capacity;
};

TEST(ByteWriter, StartsAtSixteenOrMoreAndDoubles) {
    // Capacity starts at the larger of 16 and the request, then doubles until the block fits: 16,
    // 32, 64, 128 for 100 bytes.
    const std::vector<CapacityCase> cases = {
        {0, 0, 16},      {4, 16, 16},    {4, 17, 32},      {100, 100, 100},
        {100, 101, 200}, {16, 100, 128}, {10, 1000, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " then " << c.written);
        ByteWriter out(c.requested);
        Bytes block(c.written);
        std::iota(block.begin(), block.end(), 0);
        out.bytes(block);
        EXPECT_EQ(out.capacity(), c.capacity);
        EXPECT_EQ(out.toUint8Array(), block);
    }
}

TEST(ByteWriter, GrowsByteByByteWithoutLosingWhatWasWritten) {
    ByteWriter out(1);
    // Forty single bytes cross two growths, 16 to 32 and 32 to 64.
    for (int i = 0; i < 40; ++i) out.u8(std::uint32_t(i));
    EXPECT_EQ(out.capacity(), 64u);
    const Bytes copy = out.toUint8Array();
    ASSERT_EQ(copy.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(copy[i], i);
    EXPECT_EQ(out.size(), 40u);  // the copy leaves the writer as it was
    EXPECT_EQ(out.take(), copy);
    EXPECT_EQ(out.size(), 0u);
}

}  // namespace
}  // namespace murafel
