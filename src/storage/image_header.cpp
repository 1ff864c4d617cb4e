#include "storage/image_header.h"

#include <algorithm>

namespace murafel {

namespace {

// Big- and little-endian fields of the bytes; callers check bounds with has() first.
class Fields {
  public:
    explicit Fields(std::span<const std::uint8_t> b) : b_(b) {}
    bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
    std::uint32_t u8(std::size_t at) const { return b_[at]; }
    std::uint32_t be16(std::size_t at) const { return (u8(at) << 8) | u8(at + 1); }
    std::uint32_t be32(std::size_t at) const { return (be16(at) << 16) | be16(at + 2); }
    std::uint32_t le16(std::size_t at) const { return u8(at) | (u8(at + 1) << 8); }
    std::uint32_t le24(std::size_t at) const { return le16(at) | (u8(at + 2) << 16); }
    std::uint32_t le32(std::size_t at) const { return le24(at) | (u8(at + 3) << 24); }
    bool startsWith(std::size_t at, std::string_view text) const {
        return has(at, text.size()) &&
               std::equal(text.begin(), text.end(), b_.begin() + static_cast<std::ptrdiff_t>(at),
                          [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
    }

  private:
    std::span<const std::uint8_t> b_;
};

std::optional<ImageHeader> png(const Fields& b) {
    // Signature, then the first chunk, which must be IHDR: width and height big-endian.
    if (!b.startsWith(0, "\x89PNG\r\n\x1a\n") || !b.startsWith(12, "IHDR") || !b.has(16, 8))
        return std::nullopt;
    return ImageHeader{"png", b.be32(16), b.be32(20)};
}

std::optional<ImageHeader> gif(const Fields& b) {
    // The logical screen, which every frame is drawn into.
    if (!(b.startsWith(0, "GIF87a") || b.startsWith(0, "GIF89a")) || !b.has(6, 4))
        return std::nullopt;
    return ImageHeader{"gif", b.le16(6), b.le16(8)};
}

std::optional<ImageHeader> webp(const Fields& b) {
    if (!b.startsWith(0, "RIFF") || !b.startsWith(8, "WEBP")) return std::nullopt;
    if (b.startsWith(12, "VP8X") && b.has(24, 6))  // the canvas, less one each way
        return ImageHeader{"webp", b.le24(24) + 1, b.le24(27) + 1};
    if (b.startsWith(12, "VP8L") && b.has(20, 5) && b.u8(20) == 0x2f) {
        const std::uint32_t bits = b.le32(21);  // 14 bits each, less one
        return ImageHeader{"webp", (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
    }
    if (b.startsWith(12, "VP8 ") && b.has(20, 10) && b.u8(23) == 0x9d && b.u8(24) == 0x01 &&
        b.u8(25) == 0x2a)  // a key frame's start code, then 14-bit sizes
        return ImageHeader{"webp", b.le16(26) & 0x3fff, b.le16(28) & 0x3fff};
    return std::nullopt;
}

// Start-of-frame markers: every C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<ImageHeader> jpeg(const Fields& b) {
    if (!b.has(0, 3) || b.u8(0) != 0xff || b.u8(1) != 0xd8 || b.u8(2) != 0xff) return std::nullopt;
    std::size_t at = 2;
    // Segment by segment until the frame header; markers may be padded with extra 0xFF bytes.
    while (b.has(at, 2)) {
        if (b.u8(at) != 0xff) return std::nullopt;
        const std::uint8_t marker = b.u8(at + 1);
        if (marker == 0xff) {
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        if (marker == 0xd9 || marker == 0xda || !b.has(at, 2)) return std::nullopt;
        const std::uint32_t length = b.be16(at);
        if (length < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            // Length, precision, then height and width.
            if (!b.has(at, 7)) return std::nullopt;
            return ImageHeader{"jpeg", b.be16(at + 5), b.be16(at + 3)};
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> start) {
    const Fields b(start);
    for (const auto read : {png, jpeg, gif, webp})
        if (auto header = read(b)) return header;
    return std::nullopt;
}

}  // namespace murafel
