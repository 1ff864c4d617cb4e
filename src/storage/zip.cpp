/*
 * Builds ZIP archives piece by piece and reads them from a buffer in memory. Writer sends each
 * entry's local header and body to its sink and remembers the fields; finish, called after the
 * last add, repeats them in the central directory and closes with the end record. Archive works
 * the other way: it finds the end record, reads the directory and checks every entry's place and
 * stated size before any data is unpacked. It keeps a view of the caller's bytes, not a copy, so
 * the buffer must outlive it. Writing stops with an error where ZIP64 would be needed, while
 * reading accepts ZIP64.
 */
#include "storage/zip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <unordered_map>

#include "model/unicode_text.h"

namespace murafel::zip {

namespace {

// Record signatures as little-endian numbers: kLocalSig lies in the file as the bytes 50 4b 03 04.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint16_t kVersion20 = 20;
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
// Sizes of the fixed parts only; names, extra fields and comments follow them and are added
// separately.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
// The end record plus the longest comment, and one byte of slack.
constexpr std::uint64_t kEndSearch = 65558;

// ---- writing ----

// Little-endian fields into a record being built.
void put16(Bytes& out, std::uint16_t v) {
    // The low byte goes first whatever the machine's own order: 0x1234 becomes 34 12.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    out.insert(out.end(), b, b + 2);
}

void put32(Bytes& out, std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

bool isAscii(std::string_view s) {
    // The cast matters where char is signed: a byte such as 0xc3 would be negative there and pass
    // as less than 0x80.
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint32_t narrow32(std::uint64_t v) {
    // Throws instead of cutting the value, because a shortened size or offset would give an
    // archive that points to the wrong bytes.
    if (v > 0xffffffffu) throw std::length_error("zip: tamaño que requiere ZIP64");
    return static_cast<std::uint32_t>(v);
}

// ---- reading ----

// [offset, offset + length) lies within a buffer of `size` bytes; never overflows.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // The offset is tested first so that the subtraction cannot wrap. With size 100, offset 90 and
    // length 20, only 10 bytes remain and the answer is false.
    return offset <= size && length <= size - offset;
}

// Reads little-endian numbers byte by byte, so a record may start at any address and the machine's
// byte order does not matter.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint64_t size() const { return data_.size(); }
    // Callers check bounds with fits() first.
    std::uint16_t u16(std::uint64_t at) const {
        return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
    }
    std::uint32_t u32(std::uint64_t at) const {
        return static_cast<std::uint32_t>(u16(at)) |
               (static_cast<std::uint32_t>(u16(at + 2)) << 16);
    }
    std::uint64_t u64(std::uint64_t at) const {
        return static_cast<std::uint64_t>(u32(at)) |
               (static_cast<std::uint64_t>(u32(at + 4)) << 32);
    }
    std::span<const std::uint8_t> slice(std::uint64_t at, std::uint64_t length) const {
        return data_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    }

  private:
    std::span<const std::uint8_t> data_;
};

// One entry as the central directory states it. Sizes and offset are 64 bits wide so that the
// ZIP64 values can replace the 32-bit ones in place.
struct CentralRecord {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localOffset = 0;
    std::string name;
    std::uint64_t dataStart = 0;  // filled from the local header
};

std::string latin1ToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    // A Latin-1 byte is its own code point, so 0xe9 becomes the two bytes c3 a9.
    for (std::uint8_t b : bytes) appendUtf8(out, b);
    return out;
}

}  // namespace

namespace {

// Sizes and offsets of 0xffffffff are in the entry's ZIP64 extra field (id 1), in this order,
// only those that overflowed.
void applyZip64Extra(CentralRecord& r, std::span<const std::uint8_t> extra) {
    const bool needU = r.uncompressedSize == 0xffffffffu;
    const bool needC = r.compressedSize == 0xffffffffu;
    const bool needO = r.localOffset == 0xffffffffu;
    if (!needU && !needC && !needO) return;
    Reader x(extra);
    std::uint64_t at = 0;
    // The extra area is a chain of blocks, each with a 2-byte id, a 2-byte length and that many
    // bytes. Fewer than 4 bytes left ends the walk.
    while (fits(at, 4, x.size())) {
        const std::uint16_t id = x.u16(at);
        const std::uint16_t len = x.u16(at + 2);
        at += 4;
        // A block that claims more than is left ends the search without an error; the fields keep
        // 0xffffffff and locateData judges them like other values.
        if (!fits(at, len, x.size())) break;
        if (id == 0x0001) {
            std::uint64_t p = at;
            const std::uint64_t end = at + len;
            const auto take = [&](std::uint64_t& field) {
                // The limit is the end of this block, not of the whole area, so a short block
                // cannot take bytes from the next one. A block of 16 bytes serves two fields; a
                // third one throws.
                if (!fits(p, 8, end)) throw ZipError("campo ZIP64 incompleto");
                field = x.u64(p);
                p += 8;
            };
            if (needU) take(r.uncompressedSize);
            if (needC) take(r.compressedSize);
            if (needO) take(r.localOffset);
            return;
        }
        at += len;
    }
}

struct Directory {
    std::uint64_t count = 0;
    std::uint64_t offset = 0;
};

// Finds the central directory by searching backwards for the end record, since a comment of up to
// 65535 bytes may follow it. The match nearest the end of the file wins.
Directory findDirectory(const Reader& in) {
    const std::uint64_t size = in.size();
    if (size < kEndSize) throw ZipError("no es un archivo ZIP");
    const std::uint64_t first = size - kEndSize;
    // The lowest position tried. For 100000 bytes the search runs from 99978 down to 34442; for
    // 100 bytes, from 78 down to 0.
    const std::uint64_t last = size > kEndSearch ? size - kEndSearch : 0;
    std::uint64_t end = first;
    while (in.u32(end) != kEndSig) {
        // Tested before the step back, so the position cannot wrap below zero in a small file.
        if (end == last) throw ZipError("no se encontró el final del directorio central");
        --end;
    }
    Directory dir{in.u16(end + 10), in.u32(end + 16)};
    // The ZIP64 locator, when there is one, lies directly before the end record. The 64-bit count
    // and offset it leads to then replace the short ones, whatever those held.
    if (end >= kZip64LocatorSize && in.u32(end - kZip64LocatorSize) == kZip64LocatorSig) {
        const std::uint64_t at = in.u64(end - kZip64LocatorSize + 8);
        if (!fits(at, kZip64EndSize, size)) throw ZipError("registro ZIP64 fuera del archivo");
        if (in.u32(at) != kZip64EndSig) throw ZipError("registro ZIP64 no válido");
        dir.count = in.u64(at + 32);
        dir.offset = in.u64(at + 48);
    }
    if (dir.offset > size) throw ZipError("directorio central fuera del archivo");
    return dir;
}

std::vector<CentralRecord> readDirectory(const Reader& in, const Directory& dir) {
    std::vector<CentralRecord> records;
    std::uint64_t at = dir.offset;
    // The count is only what the file states, so no memory is reserved from it. Each pass needs at
    // least 46 bytes more, and a count that is too high ends in the truncation error.
    for (std::uint64_t i = 0; i < dir.count; ++i) {
        if (!fits(at, kCentralHeaderSize, in.size())) throw ZipError("directorio central truncado");
        if (in.u32(at) != kCentralSig) throw ZipError("directorio central no válido");
        CentralRecord r;
        r.flags = in.u16(at + 8);
        r.method = in.u16(at + 10);
        r.crc = in.u32(at + 16);
        r.compressedSize = in.u32(at + 20);
        r.uncompressedSize = in.u32(at + 24);
        const std::uint16_t nameLen = in.u16(at + 28);
        const std::uint16_t extraLen = in.u16(at + 30);
        const std::uint16_t commentLen = in.u16(at + 32);
        r.localOffset = in.u32(at + 42);
        // The sum starts from a 64-bit value; three 16-bit lengths can add up to 196605, more than
        // 16 bits hold.
        const std::uint64_t variable = std::uint64_t{nameLen} + extraLen + commentLen;
        if (!fits(at + kCentralHeaderSize, variable, in.size()))
            throw ZipError("directorio central truncado");
        const auto nameBytes = in.slice(at + kCentralHeaderSize, nameLen);
        r.name = (r.flags & kFlagUtf8) ? sanitizeUtf8(asText(nameBytes)) : latin1ToUtf8(nameBytes);
        applyZip64Extra(r, in.slice(at + kCentralHeaderSize + nameLen, extraLen));
        records.push_back(std::move(r));
        at += kCentralHeaderSize + variable;
    }
    return records;
}

// Checks each entry before any data is touched: supported method, sizes within the limits,
// local header and data inside the file, and no two entries sharing bytes (the shape of
// "overlapping" ZIP bombs that make one small stream count many times).
void locateData(const Reader& in, std::vector<CentralRecord>& records) {
    std::uint64_t total = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    spans.reserve(records.size());
    for (auto& r : records) {
        if (r.flags & kFlagEncrypted) throw ZipError("entrada cifrada");
        if (r.method != 0 && r.method != 8)
            throw ZipError("método de compresión " + std::to_string(r.method) + " no admitido");
        if (r.uncompressedSize > kMaxEntrySize) throw ZipError("entrada demasiado grande");
        // Adds the stated sizes, so an archive over the limit is refused before anything is
        // inflated. streamEntry later holds each deflated entry to its stated size.
        total += r.uncompressedSize;
        if (total > kMaxTotalSize) throw ZipError("contenido demasiado grande");
        // A stored entry is its own content, so the two sizes must agree. streamEntry relies on
        // this and does not compare sizes again for stored entries.
        if (r.method == 0 && r.compressedSize != r.uncompressedSize)
            throw ZipError("tamaño de entrada distinto del indicado");
        if (!fits(r.localOffset, kLocalHeaderSize, in.size()))
            throw ZipError("cabecera local fuera del archivo");
        if (in.u32(r.localOffset) != kLocalSig) throw ZipError("cabecera local no válida");
        // The name and extra lengths come from the local header, because its extra field may
        // differ in length from the one in the directory. The data starts after these.
        const std::uint64_t header = kLocalHeaderSize + std::uint64_t{in.u16(r.localOffset + 26)} +
                                     in.u16(r.localOffset + 28);
        if (!fits(r.localOffset, header, in.size())) throw ZipError("cabecera local truncada");
        r.dataStart = r.localOffset + header;
        if (!fits(r.dataStart, r.compressedSize, in.size())) throw ZipError("entrada truncada");
        // The span covers the local header as well as the data and excludes its end.
        spans.emplace_back(r.localOffset, r.dataStart + r.compressedSize);
    }
    std::sort(spans.begin(), spans.end());
    // After sorting by start, comparing neighbours is enough. [0, 40) and [40, 90) may touch; [0,
    // 40) and [39, 90) throw, and so do two records that share one local header.
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) throw ZipError("entradas superpuestas");
    for (const auto& r : records) {
        // Entries up to kRatioFloor are exempt, since short repetitive content can shrink a lot.
        // The division rounds down, so a size just over the ratio still passes.
        if (r.method == 8 && r.uncompressedSize > kRatioFloor &&
            r.uncompressedSize / kMaxDeflateRatio > r.compressedSize)
            throw ZipError("entrada que descomprime a un tamaño desproporcionado: " + r.name);
    }
}

// The most a sink receives at once from a deflated entry, and the most that read reserves for one
// before any data has been produced.
constexpr std::size_t kPiece = 64 * 1024;

// Hands the entry's data to the sink: a stored entry whole once its CRC-32 is checked, a
// deflated one piece by piece, never producing more than the stated size, with the size and the
// CRC-32 checked at the end. With `stopAfter`, it stops once it has delivered that many bytes,
// and checks nothing: the caller wants a beginning.
void streamEntry(std::span<const std::uint8_t> raw, const EntryInfo& entry, const Sink& sink,
                 std::uint64_t stopAfter = UINT64_MAX) {
    const bool whole = stopAfter == UINT64_MAX;  // a beginning is never checked, even a whole one
    // Fuzzing builds skip the CRC-32 so that mutated entries reach the JSON and migration code.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    constexpr bool kCheckCrc = true;
#else
    constexpr bool kCheckCrc = false;
#endif
    if (entry.method == Method::Stored) {
        // The bytes lie whole in the archive: checked first, then handed over in one piece, so a
        // damaged entry reaches no sink and a good one is written in one go.
        const std::span<const std::uint8_t> wanted =
            raw.first(static_cast<std::size_t>(std::min<std::uint64_t>(raw.size(), stopAfter)));
        if (whole && kCheckCrc && crc32Of(raw) != entry.crc) throw ZipError("CRC-32 incorrecto");
        // The sink may be empty, as in verify: the entry is then checked and its bytes go nowhere.
        if (sink && !wanted.empty()) sink(wanted);
        return;
    }
    z_stream zs{};
    // Negative window bits select raw DEFLATE, without zlib's header and checksum, which is the
    // form ZIP entries use.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw ZipError("no se pudo iniciar zlib");
    // Frees zlib's state on every way out, including an exception thrown by the sink.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&zs};
    std::vector<std::uint8_t> out(kPiece);
    std::uint32_t crc = 0;
    std::uint64_t produced = 0;
    std::size_t consumed = 0;
    for (;;) {
        // avail_in is a 32-bit count on usual platforms, so larger input is fed in parts: 5 GiB
        // goes in as 4294967295 bytes and then 1073741825.
        if (zs.avail_in == 0 && consumed < raw.size()) {
            const std::size_t chunk = std::min<std::size_t>(raw.size() - consumed, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(raw.data() + consumed);
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t got = out.size() - zs.avail_out;
        produced += got;
        // Tested before the piece is handed over, so bytes beyond the stated size do not reach the
        // sink.
        if (produced > entry.size) throw ZipError("la entrada descomprime a más de lo indicado");
        if (got) {
            crc = crc32Of({out.data(), got}, crc);
            if (sink) sink({out.data(), got});
        }
        // Stops on a piece boundary, so the sink may have received more than was asked for;
        // readStart trims the surplus.
        if (produced >= stopAfter) return;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR) {
            if (zs.avail_out == 0) continue;  // the piece was full: go on
            // No progress with output room left means the entry's bytes ran out before the
            // stream's end mark.
            throw ZipError("flujo DEFLATE truncado");
        }
        throw ZipError("flujo DEFLATE no válido");
    }
    if (!whole) return;
    // These checks come after the sink has had all the bytes, so what it collected from a deflated
    // entry counts only once the call returns normally.
    if (produced != entry.size) throw ZipError("tamaño de entrada distinto del indicado");
    if (kCheckCrc && crc != entry.crc) throw ZipError("CRC-32 incorrecto");
}

}  // namespace

// ---- public ----

DosDateTime dosDateTime(Time t) {
    // Rounds down to whole seconds, then converts to local time, as the DOS format carries no time
    // zone.
    const std::time_t secs = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
    std::tm tm{};
    // Month and day count from 1, so the earliest date is not zero but (1 << 5) | 1. The year
    // field is the distance from 1980.
    if (!localtime_r(&secs, &tm)) return {0, (0 << 9) | (1 << 5) | 1};
    const int year = tm.tm_year + 1900;
    if (year < 1980) return {0, (0 << 9) | (1 << 5) | 1};  // 1980-01-01 00:00:00
    // Later years are held at 2099-12-31 23:59:58; the 29 is seconds halved.
    if (year > 2099)
        return {static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29),
                static_cast<std::uint16_t>((119 << 9) | (12 << 5) | 31)};
    const int sec = std::min(tm.tm_sec, 59);  // a leap second does not fit
    // Seconds are stored in steps of two. 2024-03-05 14:30:21 gives the time (14 << 11) | (30 <<
    // 5) | 10 = 29642 and the date (44 << 9) | (3 << 5) | 5 = 22629, which reads back as 14:30:20.
    return {static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2)),
            static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)};
}

Bytes deflateRaw(std::span<const std::uint8_t> data) {
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    struct End {
        z_stream* s;
        ~End() { deflateEnd(s); }
    } end{&zs};
    // Room for the worst case, so normally the loop fills the buffer without growing it.
    Bytes out(deflateBound(&zs, static_cast<uLong>(std::min<std::size_t>(data.size(), ULONG_MAX))));
    std::size_t consumed = 0;
    std::size_t done = 0;
    for (;;) {
        if (zs.avail_in == 0 && consumed < data.size()) {
            const std::size_t chunk = std::min<std::size_t>(data.size() - consumed, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(data.data() + consumed);
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        // Growing may move the buffer, which is why next_out is set again from the count of
        // finished bytes on each pass.
        if (done == out.size()) out.resize(out.size() * 2 + 64);
        zs.next_out = out.data() + done;
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - done, UINT_MAX));
        // Z_FINISH is passed once the last input has been handed over, and on every pass after
        // that, as zlib requires. Empty data starts with it and still yields a valid short stream.
        const int rc = deflate(&zs, consumed == data.size() ? Z_FINISH : Z_NO_FLUSH);
        done = static_cast<std::size_t>(zs.next_out - out.data());
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that this pass could not advance; the next one brings more input
        // or room.
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error("zlib: deflate falló");
    }
    out.resize(done);
    return out;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> data, std::uint32_t crc) {
    // Passing the previous result as the start value continues it, so a checksum taken piece by
    // piece equals that of the whole.
    return static_cast<std::uint32_t>(libdeflate_crc32(crc, data.data(), data.size()));
}

Writer::Writer(ByteSink sink, Time modified)
    : sink_(std::move(sink)), when_(dosDateTime(modified)) {}

void Writer::put(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) sink_(bytes);
    // The running total doubles as the offset of the next record, so all output has to go through
    // here.
    written_ += bytes.size();
}

void Writer::add(std::string_view name, std::span<const std::uint8_t> data, Method method) {
    // The end record counts entries in 16 bits, so 65535 fit and one more throws.
    if (entries_.size() >= 0xffff) throw std::length_error("zip: demasiadas entradas sin ZIP64");
    if (name.size() > 0xffff) throw std::length_error("zip: nombre demasiado largo");
    Bytes deflated;
    std::span<const std::uint8_t> body = data;
    if (method == Method::Deflate) {
        // The body is a view of this buffer, which therefore has to live until the body has been
        // put out.
        deflated = deflateRaw(data);
        body = deflated;
    }
    // Filled before any output: the offset is where the local header will start, and an entry too
    // large for 32 bits throws with nothing written. The CRC-32 is that of the original data, not
    // of the deflated body.
    const Written w{std::string(name),
                    method,
                    static_cast<std::uint16_t>(isAscii(name) ? 0 : kFlagUtf8),
                    crc32Of(data),
                    narrow32(body.size()),
                    narrow32(data.size()),
                    narrow32(written_)};
    Bytes header;
    header.reserve(kLocalHeaderSize + name.size());
    put32(header, kLocalSig);
    put16(header, kVersion20);
    put16(header, w.flags);
    put16(header, static_cast<std::uint16_t>(method));
    put16(header, when_.time);
    put16(header, when_.date);
    put32(header, w.crc);
    put32(header, w.compressedSize);
    put32(header, w.size);
    put16(header, static_cast<std::uint16_t>(name.size()));
    put16(header, 0);  // no extra field
    header.insert(header.end(), name.begin(), name.end());
    put(header);
    put(body);
    // The position after the entry must fit in 32 bits too, since the next header or the directory
    // starts there.
    narrow32(written_);
    entries_.push_back(std::move(w));
}

void Writer::finish() {
    const std::uint32_t directoryOffset = narrow32(written_);
    Bytes directory;
    for (const auto& w : entries_) {
        put32(directory, kCentralSig);
        put16(directory, kVersion20);  // made by: version 2.0, host 0
        put16(directory, kVersion20);
        put16(directory, w.flags);
        put16(directory, static_cast<std::uint16_t>(w.method));
        put16(directory, when_.time);
        put16(directory, when_.date);
        put32(directory, w.crc);
        put32(directory, w.compressedSize);
        put32(directory, w.size);
        put16(directory, static_cast<std::uint16_t>(w.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, w.offset);
        directory.insert(directory.end(), w.name.begin(), w.name.end());
    }
    // Taken before the end record joins the same buffer. One entry with a 5-byte name gives 46 + 5
    // = 51, not the 73 bytes finally put out.
    const std::uint32_t directorySize = narrow32(directory.size());
    put32(directory, kEndSig);
    // Both disk numbers are zero for an archive in one part; the entry count then appears twice,
    // for this disk and in total.
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, static_cast<std::uint16_t>(entries_.size()));
    put16(directory, static_cast<std::uint16_t>(entries_.size()));
    put32(directory, directorySize);
    put32(directory, directoryOffset);
    put16(directory, 0);
    // Checks the final length before the directory is sent, so an archive that grew too long is
    // not closed with an end record.
    narrow32(written_ + directory.size());
    put(directory);
}

Bytes write(const std::vector<WriteEntry>& entries, Time modified) {
    std::size_t estimate = kEndSize;
    for (const auto& e : entries)
        estimate += kLocalHeaderSize + kCentralHeaderSize + 2 * e.name.size() + e.data.size();
    Bytes out;
    out.reserve(estimate);
    // Comes after reserve, when the capacity already spans the estimate, and before the first byte
    // is written.
    preferLargePages(out.data(), out.capacity());
    Writer writer(
        [&out](std::span<const std::uint8_t> piece) {
            out.insert(out.end(), piece.begin(), piece.end());
        },
        modified);
    for (const auto& e : entries) writer.add(e.name, e.data, e.method);
    writer.finish();
    return out;
}

Archive::Archive(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    const Reader in(bytes);
    const Directory dir = findDirectory(in);
    std::vector<CentralRecord> records = readDirectory(in, dir);
    // Runs before any entry is published: a single bad record throws, and no Archive exists then.
    // It also lets through only methods 0 and 8, which the cast below relies on.
    locateData(in, records);
    entries_.reserve(records.size());
    std::unordered_map<std::string, std::size_t> byName;
    for (auto& r : records) {
        EntryInfo info{std::move(r.name),
                       static_cast<Method>(r.method),
                       r.crc,
                       r.compressedSize,
                       r.uncompressedSize,
                       r.dataStart};
        // When a name repeats, the last record wins but keeps the place of the first: a, b, a
        // gives the second a, then b. The map copies the name, so the entry can still be moved
        // afterwards.
        const auto [it, fresh] = byName.try_emplace(info.name, entries_.size());
        if (fresh)
            entries_.push_back(std::move(info));
        else
            entries_[it->second] = std::move(info);
    }
}

// Searches in order and returns a pointer into the archive's own list, valid only as long as that
// list is.
const EntryInfo* Archive::find(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

void Archive::stream(const EntryInfo& entry, const Sink& sink) const {
    // The bounds were checked when the archive was opened and are not checked again, so the entry
    // must be one of this archive's own.
    streamEntry(bytes_.subspan(static_cast<std::size_t>(entry.dataStart),
                               static_cast<std::size_t>(entry.compressedSize)),
                entry, sink);
}

Bytes Archive::read(const EntryInfo& entry) const {
    // A stored entry's size is that of bytes it really holds; a deflated one grows with what is
    // really produced, since a stream may claim more than it holds.
    Bytes out;
    out.reserve(static_cast<std::size_t>(entry.method == Method::Stored
                                             ? entry.compressedSize
                                             : std::min<std::uint64_t>(entry.size, kPiece)));
    stream(entry, [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    return out;
}

// Returns fewer bytes when the entry is shorter than the count, and does not check the CRC-32 even
// if the whole entry was read.
Bytes Archive::readStart(const EntryInfo& entry, std::size_t count) const {
    Bytes out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({entry.size, count, kPiece})));
    streamEntry(
        bytes_.subspan(static_cast<std::size_t>(entry.dataStart),
                       static_cast<std::size_t>(entry.compressedSize)),
        entry,
        [&](std::span<const std::uint8_t> piece) {
            // Cuts the last piece: for a count of 100000, the first piece gives 65536 bytes and at
            // most 34464 are taken from the second. The result stays within the count, so the
            // subtraction cannot wrap.
            const std::size_t wanted = std::min(piece.size(), count - out.size());
            out.insert(out.end(), piece.begin(),
                       piece.begin() + static_cast<std::ptrdiff_t>(wanted));
        },
        count);
    return out;
}

void Archive::verify() const {
    // Unpacks and checks each entry without keeping its bytes; the first damaged one throws.
    for (const auto& e : entries_) stream(e, nullptr);
}

std::vector<Entry> read(std::span<const std::uint8_t> archive) {
    const Archive reader(archive);
    std::vector<Entry> entries;
    entries.reserve(reader.entries().size());
    // One damaged entry throws and discards those already read, so the caller gets the whole
    // archive or nothing.
    for (const auto& e : reader.entries()) entries.push_back(Entry{e.name, reader.read(e)});
    return entries;
}

}  // namespace murafel::zip
