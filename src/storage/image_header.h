#pragma once

// What an image file states about itself in its first bytes: its format and its size in
// pixels, read without decoding anything, so that a picture too large to ever be drawn is
// recognised before its bytes are copied anywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace murafel {

struct ImageHeader {
    std::string_view format;  // "png", "jpeg", "gif" or "webp"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// How many leading bytes readImageHeader may need: a JPEG states its size after its metadata
// segments (EXIF, colour profiles, XMP), which in camera and editor files stay well below this.
inline constexpr std::size_t kImageHeaderBytes = std::size_t{1} << 20;

// The format and declared size of a PNG, JPEG, GIF or WebP image from its first bytes; none
// when the bytes are none of these, or end before the size is stated.
std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> start);

}  // namespace murafel
