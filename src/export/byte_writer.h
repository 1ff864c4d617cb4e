#pragma once

// ByteWriter: a growable byte buffer for writing binary files front to back. It starts with
// room for max(16, requested) bytes and doubles its capacity until a write fits.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace murafel {

class ByteWriter {
  public:
    explicit ByteWriter(std::size_t capacity = 16);

    void u8(std::uint32_t value);   // the low 8 bits
    void u16(std::uint32_t value);  // the low 16 bits, low byte first
    void bytes(std::span<const std::uint8_t> data);
    void ascii(std::string_view text);  // each character's low 8 bits

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return buffer_.size(); }
    std::span<const std::uint8_t> view() const { return {buffer_.data(), size_}; }

    std::vector<std::uint8_t> toUint8Array() const;  // a copy of the bytes written
    std::vector<std::uint8_t> take();                // the bytes written; leaves the writer empty

  private:
    std::uint8_t* reserve(std::size_t count);  // room for count more bytes, at the end

    std::vector<std::uint8_t> buffer_;  // its size is the capacity
    std::size_t size_ = 0;
};

}  // namespace murafel
