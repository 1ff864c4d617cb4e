/*
 * Names the byte buffer type and converts between it and text, byte for byte.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace murafel {

using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
// The view borrows the bytes, so their owner must outlive it.
inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace murafel
