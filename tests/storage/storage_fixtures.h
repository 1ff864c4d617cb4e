/*
 * Gives the storage tests their own view of the ZIP layout, separate from the code being tested.
 * The get, set and put helpers handle little-endian fields; parseArchive uses the first to turn
 * finished bytes into records, while buildArchive uses the last to turn FixtureEntry values into
 * bytes plus the offsets of their headers. Tests then either alter an entry before building or
 * overwrite fields at those offsets afterwards. The project, history and manifest samples are cut
 * to fit each other, so ids, times and sequence numbers have to be changed together.
 */
#pragma once

// Shared by the storage tests: a sample project, and archives read and built byte by byte, so
// that the layout is checked and hostile input is crafted without the code under test.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "document/history.h"
#include "document/op_json.h"
#include "model/json.h"
#include "storage/bytes.h"
#include "storage/container.h"

namespace murafel {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads sit in murafel rather
// than in storagetest. A failed comparison then shows compact JSON.
inline void PrintTo(const Project& project, std::ostream* os) {
    *os << dumpCompact(toJson(project));
}
inline void PrintTo(const HistoryEntry& entry, std::ostream* os) {
    *os << dumpCompact(toJson(entry));
}
inline void PrintTo(const Manifest& manifest, std::ostream* os) {
    *os << dumpCompact(toJson(manifest));
}

namespace storagetest {

// 2024-05-01T10:00:00.000Z plus `ms` milliseconds.
inline Time at(long long ms = 0) {
    using namespace std::chrono;
    // For example at(5000) is 10:00:05.000Z on that day; a negative value goes back before ten
    // o'clock.
    return sys_days{year{2024} / 5 / 1} + hours{10} + milliseconds{ms};
}

// Shorthand for literals in test tables.
inline Bytes bytesOf(std::string_view s) { return toBytes(s); }

// ---- little-endian fields ----

inline std::uint16_t get16(const Bytes& b, std::size_t at) {
    // Low byte first: 0x34, 0x12 reads as 0x1234. The bounds-checked at() makes a read past the
    // end throw, so a walk over a cut archive ends in an exception.
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline std::uint32_t get32(const Bytes& b, std::size_t at) {
    // The upper half is widened to unsigned before the shift; as a plain int, a half of 0x8000 or
    // more would be shifted into the sign bit.
    return get16(b, at) | (static_cast<std::uint32_t>(get16(b, at + 2)) << 16);
}
inline void set16(Bytes& b, std::size_t at, std::uint16_t v) {
    // Overwrites two bytes that must already exist. Nothing grows here, which is what lets tests
    // patch a finished archive without moving its other offsets.
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    set16(b, at, static_cast<std::uint16_t>(v));
    set16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void set64(Bytes& b, std::size_t at, std::uint64_t v) {
    // Low half first, so the eight bytes are little-endian as a whole and not just within each
    // half.
    set32(b, at, static_cast<std::uint32_t>(v));
    set32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void put16(Bytes& b, std::uint16_t v) {
    // Grows first, then writes through set16 at the old size, so appending and patching share one
    // byte order. put32 and put64 work the same way.
    b.resize(b.size() + 2);
    set16(b, b.size() - 2, v);
}
inline void put32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    set32(b, b.size() - 4, v);
}
inline void put64(Bytes& b, std::uint64_t v) {
    b.resize(b.size() + 8);
    set64(b, b.size() - 8, v);
}

inline std::uint32_t crcOf(const Bytes& b) {
    return static_cast<std::uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size())));
}

inline Bytes rawDeflate(const Bytes& data, int level = 6) {
    z_stream zs{};
    // Negative window bits ask zlib for a raw stream without its header and checksum, which is the
    // form ZIP entries hold.
    deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst case for this input, so the single Z_FINISH call below has room to
    // complete; the buffer is trimmed to the real length afterwards.
    Bytes out(deflateBound(&zs, data.size()));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// `size` is the expected uncompressed length and is also all the room the output gets. A stream
// that holds more cannot reach Z_STREAM_END, and the check on rc fails the test.
inline Bytes rawInflate(const Bytes& data, std::size_t size) {
    Bytes out(size);
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

// ---- an archive read straight from its bytes ----

struct RawRecord {
    std::size_t at = 0;  // offset of the header
    // One type serves both kinds of header. versionMadeBy, commentLength, externalAttributes and
    // localOffset exist only in the central directory, so they stay 0 in local records.
    std::uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0, time = 0, date = 0;
    std::uint32_t crc = 0, compressedSize = 0, size = 0;
    std::uint16_t extraLength = 0, commentLength = 0;
    std::uint32_t externalAttributes = 0, localOffset = 0;
    std::string name;
};

// data[i] belongs to local[i]. The central list is kept as found and is not matched against the
// local one, so a test that relies on equal order has to check it.
struct RawArchive {
    std::vector<RawRecord> local;    // in file order, read from offset 0 onwards
    std::vector<Bytes> data;         // the bytes after each local header, as stored
    std::vector<RawRecord> central;  // in directory order
    std::uint16_t count = 0;
    // Both values are what the end record states, whereas endOffset is where the walk really
    // arrived; comparing them is left to the test.
    std::uint32_t directorySize = 0, directoryOffset = 0;
    std::uint16_t commentLength = 0;
    std::size_t endOffset = 0;
};

// Walks a tightly packed archive front to back, failing the test on anything unexpected.
inline RawArchive parseArchive(const Bytes& b) {
    RawArchive a;
    std::size_t at = 0;
    // The signature alone decides whether another entry follows. Each step is 30 fixed bytes plus
    // name, extra field and data: a 5-byte name, no extra and 4 data bytes put the next header 39
    // bytes on.
    while (get32(b, at) == 0x04034b50) {
        RawRecord r;
        r.at = at;
        r.versionNeeded = get16(b, at + 4);
        r.flags = get16(b, at + 6);
        r.method = get16(b, at + 8);
        r.time = get16(b, at + 10);
        r.date = get16(b, at + 12);
        r.crc = get32(b, at + 14);
        // The walk depends on this size to find the next header, so an entry that leaves it 0 here
        // and states it in a data descriptor would make the signature check after the loop fail.
        r.compressedSize = get32(b, at + 18);
        r.size = get32(b, at + 22);
        const std::uint16_t nameLength = get16(b, at + 26);
        r.extraLength = get16(b, at + 28);
        r.name.assign(b.begin() + at + 30, b.begin() + at + 30 + nameLength);
        const std::size_t data = at + 30 + nameLength + r.extraLength;
        a.data.emplace_back(b.begin() + data, b.begin() + data + r.compressedSize);
        a.local.push_back(r);
        at = data + r.compressedSize;
    }
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. On a mismatch the
    // walk goes on, and the loop below simply finds nothing.
    EXPECT_EQ(get32(b, at), 0x02014b50u) << "central directory right after the data";
    while (get32(b, at) == 0x02014b50) {
        RawRecord r;
        r.at = at;
        r.versionMadeBy = get16(b, at + 4);
        r.versionNeeded = get16(b, at + 6);
        r.flags = get16(b, at + 8);
        r.method = get16(b, at + 10);
        r.time = get16(b, at + 12);
        r.date = get16(b, at + 14);
        r.crc = get32(b, at + 16);
        r.compressedSize = get32(b, at + 20);
        r.size = get32(b, at + 24);
        const std::uint16_t nameLength = get16(b, at + 28);
        r.extraLength = get16(b, at + 30);
        r.commentLength = get16(b, at + 32);
        r.externalAttributes = get32(b, at + 38);
        r.localOffset = get32(b, at + 42);
        r.name.assign(b.begin() + at + 46, b.begin() + at + 46 + nameLength);
        a.central.push_back(r);
        // 46 fixed bytes and three variable parts; a central header has a comment after its extra
        // field, which the local one lacks.
        at += 46 + nameLength + r.extraLength + r.commentLength;
    }
    EXPECT_EQ(get32(b, at), 0x06054b50u) << "end record right after the directory";
    a.endOffset = at;
    a.count = get16(b, at + 10);
    // The end record holds the count twice, for this disk at 8 and for the whole archive at 10.
    // They agree when there is a single disk.
    EXPECT_EQ(get16(b, at + 8), a.count);
    a.directorySize = get32(b, at + 12);
    a.directoryOffset = get32(b, at + 16);
    a.commentLength = get16(b, at + 20);
    // The end record is 22 bytes without a comment, so an archive that carries a comment fails
    // here.
    EXPECT_EQ(at + 22, b.size()) << "nothing after the end record";
    return a;
}

// ---- archives built field by field ----

struct FixtureEntry {
    std::string name;
    // Written in full whatever compressedSize says. The fields below are copied into the headers
    // unchecked, which is how a test makes an entry lie about its contents.
    Bytes stored;  // what follows the local header
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0, compressedSize = 0, size = 0;
    // Goes into the local header only; buildArchive states an extra length of 0 in the central
    // one.
    Bytes localExtra;
};

inline FixtureEntry storedEntry(std::string name, const Bytes& data) {
    return {std::move(name),
            data,
            0,
            0,
            crcOf(data),
            static_cast<std::uint32_t>(data.size()),
            static_cast<std::uint32_t>(data.size()),
            {}};
}

inline FixtureEntry deflatedEntry(std::string name, const Bytes& data) {
    Bytes z = rawDeflate(data);
    // Read before z is moved from: the braces below evaluate left to right, so z.size() there
    // would see a vector already emptied.
    const auto compressed = static_cast<std::uint32_t>(z.size());
    return {std::move(name),
            std::move(z),
            8,
            0,
            crcOf(data),
            compressed,
            static_cast<std::uint32_t>(data.size()),
            {}};
}

// `mebibytes` MiB of zeros, deflated: one self-contained piece of a mebibyte repeated, so that a
// test can claim hundreds of megabytes without compressing them. The data is padded after the
// stream's end, where no reader looks, to stay within the reader's 200:1 limit.
inline FixtureEntry zerosEntry(std::string name, std::uint32_t mebibytes) {
    const Bytes zeros(std::size_t{1} << 20, 0);
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The extra 64 bytes leave room for the marker a full flush adds, since deflateBound reckons
    // with a stream that is simply finished.
    Bytes piece(deflateBound(&zs, zeros.size()) + 64);
    zs.next_in = const_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(zeros.size());
    zs.next_out = piece.data();
    zs.avail_out = static_cast<uInt>(piece.size());
    deflate(&zs, Z_FULL_FLUSH);  // forgets the window: the next piece refers to nothing before it
    piece.resize(piece.size() - zs.avail_out);
    // With no input left, Z_FINISH adds only a short closing block. The full flush ended on a byte
    // boundary, so this ending fits after any number of copies of the piece.
    Bytes last(64);
    zs.next_out = last.data();
    zs.avail_out = static_cast<uInt>(last.size());
    deflate(&zs, Z_FINISH);
    // Measured from avail_out, because total_out also counts the bytes already written to `piece`.
    last.resize(last.size() - zs.avail_out);
    deflateEnd(&zs);

    Bytes stream;
    const uLong pieceCrc = crc32(0L, zeros.data(), static_cast<uInt>(zeros.size()));
    uLong crc = crc32(0L, nullptr, 0);
    for (std::uint32_t i = 0; i < mebibytes; ++i) {
        stream.insert(stream.end(), piece.begin(), piece.end());
        // Derives the checksum of the joined data from the two checksums and the second part's
        // length, so the mebibyte is run through crc32 just once.
        crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(zeros.size()));
    }
    stream.insert(stream.end(), last.begin(), last.end());
    // Widened before the shift. The size field has 32 bits, so `mebibytes` must stay below 4096
    // for the entry to state its true size.
    const std::uint64_t size = std::uint64_t{mebibytes} << 20;
    // For 300 MiB the floor is 314572800 / 200 + 1 = 1572865 bytes, just inside the limit. Taking
    // the maximum means the stream is never cut.
    stream.resize(std::max<std::size_t>(stream.size(), size / 200 + 1), 0);
    const auto compressed = static_cast<std::uint32_t>(stream.size());
    return {std::move(name),
            std::move(stream),
            8,
            0,
            static_cast<std::uint32_t>(crc),
            compressed,
            static_cast<std::uint32_t>(size),
            {}};
}

// The first bytes of a PNG image of the given size: signature and IHDR chunk.
inline Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG integers are big-endian, unlike the ZIP fields above: a width of 640 becomes 00 00 02
    // 80.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    // With these nine the header is 33 bytes long. The CRC bytes are plain zeros, not computed
    // from the chunk.
    const Bytes rest = {8, 6, 0, 0, 0, 0, 0, 0, 0};  // depth, colour type, methods, CRC
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// Offsets of the built archive's parts, for tests that patch fields afterwards.
struct FixtureLayout {
    // Both lists are in entry order, so local[i] and central[i] are the two headers of entry i.
    std::vector<std::size_t> local, central;
    std::size_t directory = 0, end = 0;
};

struct BuiltArchive {
    Bytes bytes;
    FixtureLayout layout;
};

inline BuiltArchive buildArchive(const std::vector<FixtureEntry>& entries,
                                 const Bytes& comment = {}) {
    BuiltArchive out;
    Bytes& b = out.bytes;
    for (const auto& e : entries) {
        // Recorded before anything is written, so it points at the signature and a field's
        // position is this plus its offset in the header.
        out.layout.local.push_back(b.size());
        put32(b, 0x04034b50);
        put16(b, 20);
        put16(b, e.flags);
        put16(b, e.method);
        put16(b, 0);
        // Date 0x21 is 1 January 1980, the first a DOS date can express: year 0, month 1 << 5, day
        // 1. The 0 before it is midnight.
        put16(b, 0x21);
        put32(b, e.crc);
        put32(b, e.compressedSize);
        put32(b, e.size);
        put16(b, static_cast<std::uint16_t>(e.name.size()));
        put16(b, static_cast<std::uint16_t>(e.localExtra.size()));
        b.insert(b.end(), e.name.begin(), e.name.end());
        b.insert(b.end(), e.localExtra.begin(), e.localExtra.end());
        b.insert(b.end(), e.stored.begin(), e.stored.end());
    }
    // One stored entry "a" holding "uno" takes 30 + 1 + 3 bytes, so the directory starts at 34,
    // the end record at 34 + 46 + 1 = 81, and the archive is 103 bytes.
    out.layout.directory = b.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        out.layout.central.push_back(b.size());
        put32(b, 0x02014b50);
        put16(b, 20);
        put16(b, 20);
        put16(b, e.flags);
        put16(b, e.method);
        put16(b, 0);
        put16(b, 0x21);
        put32(b, e.crc);
        put32(b, e.compressedSize);
        put32(b, e.size);
        put16(b, static_cast<std::uint16_t>(e.name.size()));
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        put32(b, 0);
        put32(b, static_cast<std::uint32_t>(out.layout.local[i]));
        b.insert(b.end(), e.name.begin(), e.name.end());
    }
    out.layout.end = b.size();
    put32(b, 0x06054b50);
    put16(b, 0);
    put16(b, 0);
    put16(b, static_cast<std::uint16_t>(entries.size()));
    put16(b, static_cast<std::uint16_t>(entries.size()));
    put32(b, static_cast<std::uint32_t>(out.layout.end - out.layout.directory));
    put32(b, static_cast<std::uint32_t>(out.layout.directory));
    put16(b, static_cast<std::uint16_t>(comment.size()));
    b.insert(b.end(), comment.begin(), comment.end());
    return out;
}

// Inserts a ZIP64 end record and its locator before the end record; the ZIP64 record states
// `count` entries and the directory at `directory`.
inline Bytes withZip64(const BuiltArchive& archive, std::uint64_t count, std::uint64_t directory) {
    // The new records go after the directory, so local, central and directory offsets in the
    // layout still hold. The end record moves 76 bytes on, and layout.end then marks the ZIP64
    // record.
    Bytes b(archive.bytes.begin(), archive.bytes.begin() + archive.layout.end);
    const std::size_t record = b.size();
    put32(b, 0x06064b50);
    // Counts what follows this field: the whole record is 56 bytes, less the 4-byte signature and
    // these 8.
    put64(b, 44);
    put16(b, 45);
    put16(b, 45);
    put32(b, 0);
    put32(b, 0);
    put64(b, count);
    put64(b, count);
    put64(b, archive.layout.end - archive.layout.directory);
    put64(b, directory);
    put32(b, 0x07064b50);
    put32(b, 0);
    put64(b, record);
    put32(b, 1);
    Bytes end(archive.bytes.begin() + archive.layout.end, archive.bytes.end());
    // All ones in the 16-bit counts and the 32-bit offset send a reader to the ZIP64 record. The
    // directory size at 12 keeps its real value.
    set16(end, 8, 0xffff);
    set16(end, 10, 0xffff);
    set32(end, 16, 0xffffffff);
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

// ---- projects ----

inline Element badgesElement(const std::string& id) {
    Element e;
    e.id = id;
    e.name = "Plataformas";
    e.body = BadgesBody{};
    e.box = Box{0.1, 0.8, 0.8, 0.1};
    return e;
}

inline Element stickerElement(const std::string& id) {
    Element e;
    e.id = id;
    e.name = "Pegatina";
    StickerBody body;
    body.stockId = "estrella";
    body.outline = StickerOutline{"#ffffff", 0.01};
    body.shadow = DropShadow{"#000000", 0.02, 0, 0.01};
    e.body = body;
    e.box = Box{0.7, 0.1, 0.2, 0.2};
    return e;
}

inline Element textElement(const std::string& id, const std::string& text) {
    Element e;
    e.id = id;
    e.name = text;
    TextBody body;
    body.text = text;
    body.style.paint = SolidPaint{"#ffeedd"};
    e.body = body;
    e.box = Box{0.25, 0.5, 0.5, 0.125};
    return e;
}

inline Element imageElement(const std::string& id, const std::string& assetId) {
    Element e;
    e.id = id;
    e.name = "Portada";
    e.body = ImageBody{assetId, ImageEffects{}, 0};
    e.box = Box{0.1, 0.1, 0.5, 0.5};
    return e;
}

inline Project sampleProject() {
    NewProjectOptions options;
    options.name = "Canción de prueba";
    options.now = at(0);
    Project p = newProject(options);
    p.id = "proyecto00000001";
    // The text element has to stay first: sampleHistory edits elements.at(0).
    p.elements = ElementList({share(textElement("texto0000000001", "Título")),
                              share(badgesElement("insignias000001")),
                              share(stickerElement("pegatina0000001")),
                              share(imageElement("foto00000000001", "imagen000000001"))});
    // The map key, the asset's own id and the id given to imageElement are the same string;
    // changing one alone leaves the image without its asset.
    AssetMap assets;
    assets["imagen000000001"] =
        AssetPtr::make(Asset{"imagen000000001", "assets/imagen000000001", "image/png", 64, 64, 4,
                             UserFileSource{"portada.png"}});
    p.assets = Shared<AssetMap>::make(std::move(assets));
    return p;
}

inline std::vector<HistoryEntry> sampleHistory(const Project& p, int count = 3) {
    std::vector<HistoryEntry> entries;
    const ElementPtr first = p.elements.at(0);
    for (int i = 1; i <= count; ++i) {
        // Copied from the original each time, so entries differ from it only in name and do not
        // build on one another. The project passed in is left unchanged and needs at least one
        // element.
        Element after = *first;
        after.name = "Paso " + std::to_string(i);
        // Numbers start at 1 and entry i is dated i seconds after at(0): entry 2 is "Paso 2" at
        // at(2000).
        entries.push_back(HistoryEntry{i, at(i * 1000), EntryKind::Do, "Editar texto",
                                       ops::ElementUpdate{first->id, first, share(after)},
                                       std::string("name:") + first->id, std::nullopt});
    }
    return entries;
}

inline Manifest sampleManifest(const Project& p) {
    Manifest m;
    m.appVersion = "0.1.3";
    m.createdAt = at(0);
    m.updatedAt = at(5000);
    m.projectId = p.id;
    // Sequence 2 is in the middle of the default three-entry history, and the save point below
    // bears the number and time of that same entry.
    m.snapshotSeq = 2;
    m.savePoints = {SavePoint{"guardado00000001", "Primera versión", at(2000), 2,
                              std::string("versions/guardado00000001.webp")}};
    return m;
}

}  // namespace storagetest
}  // namespace murafel
