#pragma once

// A small ZIP writer and a reader for archives that may come from anyone. The writer produces
// only what the container needs (stored and raw-DEFLATE entries, no extras, no ZIP64); the
// reader accepts ordinary archives from other tools too, and turns every fault into ZipError.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/time.h"
#include "storage/bytes.h"
#include "storage/file_io.h"

namespace murafel::zip {

enum class Method : std::uint16_t { Stored = 0, Deflate = 8 };

struct WriteEntry {
    std::string name;                    // UTF-8
    std::span<const std::uint8_t> data;  // borrowed; must outlive the call to write
    Method method = Method::Stored;
};

struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
// `t` in local time, clamped to the years 1980 to 2099 that the format can hold.
DosDateTime dosDateTime(Time t);

// Writes an archive front to back, an entry at a time, into a sink (a file, a buffer): local
// headers with data, then the central directory and the end record. A stored entry reaches the
// sink as its header and then the very bytes it was given, never copied here. Throws
// std::length_error for what the format cannot hold without ZIP64 (more than 65,535 entries, an
// entry or archive of 4 GiB or more, a name over 65,535 bytes).
class Writer {
  public:
    Writer(ByteSink sink, Time modified);
    void add(std::string_view name, std::span<const std::uint8_t> data, Method method);
    // The central directory and the end record; nothing may be added after it.
    void finish();
    std::uint64_t size() const { return written_; }

  private:
    struct Written {
        std::string name;
        Method method;
        std::uint16_t flags;
        std::uint32_t crc;
        std::uint32_t compressedSize;
        std::uint32_t size;
        std::uint32_t offset;
    };
    void put(std::span<const std::uint8_t> bytes);
    ByteSink sink_;
    DosDateTime when_;
    std::vector<Written> entries_;
    std::uint64_t written_ = 0;
};

// The whole archive of the entries, in their order, in one buffer.
Bytes write(const std::vector<WriteEntry>& entries, Time modified);

// CRC-32 (the ZIP and PNG one) at memory speed; `crc` carries on from an earlier piece.
std::uint32_t crc32Of(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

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

// Limits that keep a hostile archive from taking more memory, disk or time than a real project
// could need.
inline constexpr std::uint64_t kMaxEntrySize = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::uint64_t kMaxTotalSize = std::uint64_t{2} << 30;  // 2 GiB
// A DEFLATE stream can stand for up to about 1032 times its size. What a project deflates is
// JSON text: documents and histories compress 5 to 40 times, and even a history made of
// thousands of identical nudges stays near 100 times; images are stored. An entry that claims
// more than 200 times its compressed size is a bomb, not a project, once it is past a floor
// below which no ratio can do harm.
inline constexpr std::uint64_t kMaxDeflateRatio = 200;
inline constexpr std::uint64_t kRatioFloor = std::uint64_t{4} << 20;  // 4 MiB

struct EntryInfo {
    std::string name;  // UTF-8
    Method method = Method::Stored;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;  // uncompressed, as the directory states it
    std::uint64_t dataStart = 0;
};

// Receives an entry's bytes piece by piece.
using Sink = std::function<void(std::span<const std::uint8_t>)>;

// An archive's directory, read and checked before any entry is touched; entries are then read
// one at a time, whole or in pieces, so an archive never has to be inflated all at once.
class Archive {
  public:
    // The bytes must outlive the archive. Throws ZipError.
    explicit Archive(std::span<const std::uint8_t> bytes);

    // In central-directory order. A later entry with the name of an earlier one takes its
    // place (keeping the earlier position).
    const std::vector<EntryInfo>& entries() const { return entries_; }
    const EntryInfo* find(std::string_view name) const;

    // The entry's bytes, inflated and checked against the stated size and CRC-32.
    Bytes read(const EntryInfo& entry) const;
    // The same bytes: a stored entry whole, in one piece, once its CRC-32 is checked; a deflated
    // one in pieces of at most 64 KiB, its last check after the last piece, so a sink that keeps
    // what it gets must drop it when this throws.
    void stream(const EntryInfo& entry, const Sink& sink) const;
    // At most the entry's first `count` bytes, inflating no further than that; unchecked, since
    // the CRC-32 covers the whole entry.
    Bytes readStart(const EntryInfo& entry, std::size_t count) const;
    // Inflates and checks every entry without keeping anything.
    void verify() const;

  private:
    std::span<const std::uint8_t> bytes_;
    std::vector<EntryInfo> entries_;
};

// Every entry of the archive, whole; for small archives and checks.
std::vector<Entry> read(std::span<const std::uint8_t> archive);

}  // namespace murafel::zip
