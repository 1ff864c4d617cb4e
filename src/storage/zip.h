#pragma once

// A small ZIP writer and a reader for archives that may come from anyone. The writer produces
// only what the container needs (stored and raw-DEFLATE entries, no extras, no ZIP64); the
// reader accepts ordinary archives from other tools too, and turns every fault into ZipError.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/time.h"
#include "storage/bytes.h"

namespace murafel::zip {

enum class Method : std::uint16_t { Stored = 0, Deflate = 8 };

struct WriteEntry {
    std::string name;                     // UTF-8
    std::span<const std::uint8_t> data;  // borrowed; must outlive the call to write
    Method method = Method::Stored;
};

struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
// `t` in local time, clamped to the years 1980 to 2099 that the format can hold.
DosDateTime dosDateTime(Time t);

// The archive's bytes: local headers with data, the central directory and the end record, in
// the entries' order. Throws std::length_error for what the format cannot hold without ZIP64
// (more than 65,535 entries, an entry or archive of 4 GiB or more, a name over 65,535 bytes).
Bytes write(const std::vector<WriteEntry>& entries, Time modified);

// Raw DEFLATE (no zlib header) at level 6.
Bytes deflateRaw(std::span<const std::uint8_t> data);

struct Entry {
    std::string name;  // UTF-8
    Bytes data;
};

// A fault of the archive; what() is a short Spanish description of it.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 text with each malformed sequence replaced by U+FFFD (as a lenient UTF-8 decoder does).
std::string decodeUtf8(std::span<const std::uint8_t> bytes);

// Limits that keep a hostile archive from taking more memory than a real project could need.
inline constexpr std::uint64_t kMaxEntrySize = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::uint64_t kMaxTotalSize = std::uint64_t{2} << 30;  // 2 GiB

// Every entry of the archive, in central-directory order, data inflated and checked against
// the stated size and CRC-32. A later entry with the name of an earlier one replaces its data
// (keeping the earlier position). Throws ZipError.
std::vector<Entry> read(std::span<const std::uint8_t> archive);

}  // namespace murafel::zip
