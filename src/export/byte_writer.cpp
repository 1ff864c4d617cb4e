/*
 * Collects bytes in a buffer whose tail past size_ is spare room. The writing methods get their
 * space from reserve, which grows the buffer and advances size_ before the bytes are filled in.
 */
#include "export/byte_writer.h"

#include <algorithm>
#include <cstring>

namespace murafel {

ByteWriter::ByteWriter(std::size_t capacity) : buffer_(std::max<std::size_t>(16, capacity)) {}

// With 10 of 16 bytes used, asking for 20 doubles the capacity once to 32, leaving 22. The pointer
// is good only until the next growth, so fill it before reserving again.
std::uint8_t* ByteWriter::reserve(std::size_t count) {
    std::size_t capacity = std::max<std::size_t>(16, buffer_.size());
    while (capacity - size_ < count) capacity *= 2;
    if (capacity != buffer_.size()) buffer_.resize(capacity);
    std::uint8_t* at = buffer_.data() + size_;
    size_ += count;
    return at;
}

void ByteWriter::u8(std::uint32_t value) { *reserve(1) = static_cast<std::uint8_t>(value); }

void ByteWriter::u16(std::uint32_t value) {
    std::uint8_t* at = reserve(2);
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void ByteWriter::bytes(std::span<const std::uint8_t> data) {
    // An empty span may hold a null pointer, which memcpy must not be given.
    if (data.empty()) return;
    std::memcpy(reserve(data.size()), data.data(), data.size());
}

void ByteWriter::ascii(std::string_view text) {
    std::uint8_t* at = reserve(text.size());
    for (char c : text) *at++ = static_cast<std::uint8_t>(c);
}

std::vector<std::uint8_t> ByteWriter::toUint8Array() const {
    return std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + size_);
}

std::vector<std::uint8_t> ByteWriter::take() {
    // Cuts off the spare room so the result holds only written bytes.
    buffer_.resize(size_);
    std::vector<std::uint8_t> out = std::move(buffer_);
    buffer_.assign(16, 0);
    size_ = 0;
    return out;
}

}  // namespace murafel
