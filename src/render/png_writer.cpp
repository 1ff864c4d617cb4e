// The PNG writer: the picture is cut into bands of rows, each filtered and deflated on its own
// core, and the bands' streams are joined into the one zlib stream a PNG holds, as parallel
// gzip tools join theirs. Every PNG the application writes comes from here.

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>

#include "model/parallel.h"
#include "model/vector_clones.h"
#include "render/image_codec.h"

namespace murafel {

namespace {

// libdeflate's level 7 writes files as small as zlib's level 7 (what the writer used before)
// in half zlib's time; 6 and below grow flat artwork by a tenth, 8 and up cost three times as
// much for 3 % fewer bytes.
constexpr int kDeflateLevel = 7;
// A band restarts the compressor's window, which costs a few hundred bytes; below this much
// filtered data per band, that outweighs what another core saves.
constexpr std::size_t kMinBandBytes = std::size_t(512) << 10;
// Bands per core: a core that the system takes away for a moment leaves its later bands to the
// others.
constexpr int kBandsPerThread = 2;
constexpr std::size_t kMaxChunkData = std::size_t(1) << 30;

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                               std::uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// One chunk whose data is the pieces one after the other.
void putChunk(std::vector<std::uint8_t>& out, const char type[4],
              std::initializer_list<std::span<const std::uint8_t>> pieces) {
    std::size_t length = 0;
    for (const auto& p : pieces) length += p.size();
    put32(out, static_cast<std::uint32_t>(length));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
    put32(out, static_cast<std::uint32_t>(
                   libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt)));
}

// The formats rows are read from directly; anything else is converted first.
bool readsDirectly(QImage::Format format) {
    switch (format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return true;
        default:
            return false;
    }
}

// True when every pixel of rows [first, last) has full alpha; in the 32-bit formats above alpha
// is the word's top byte.
bool rowsOpaque(const QImage& image, int first, int last) {
    std::uint32_t all = 0xffffffffu;
    for (int y = first; y < last; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) all &= row[x];
        if ((all >> 24) != 0xff) return false;
    }
    return true;
}

// The size of a filtered byte read as signed: what libpng's filter choice adds up.
inline std::uint32_t magnitude(int v) {
    const int s = static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
    return static_cast<std::uint32_t>(s < 0 ? -s : s);
}

inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The sums for the five filters (none, sub, up, average, Paeth) of a row `x` of n bytes under
// the row `b`, with bpp bytes a pixel: one pass with no stores, so it vectorizes.
MURAFEL_VECTOR_CLONES void filterCosts(const std::uint8_t* __restrict x,
                                       const std::uint8_t* __restrict b, std::size_t n,
                                       std::size_t bpp, std::uint32_t* __restrict costs) {
    std::uint32_t none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
    for (std::size_t i = 0; i < bpp; ++i) {
        const int xi = x[i], bi = b[i];
        none += magnitude(xi);
        sub += magnitude(xi);
        up += magnitude(xi - bi);
        avg += magnitude(xi - (bi >> 1));
        paeth += magnitude(xi - bi);
    }
    for (std::size_t i = bpp; i < n; ++i) {
        // 16-bit lanes: wide enough for every difference, twice as many per vector as int.
        const std::int16_t xi = x[i], a = x[i - bpp], bi = b[i], c = b[i - bpp];
        std::int16_t pa = static_cast<std::int16_t>(bi - c), pb = static_cast<std::int16_t>(a - c),
                     pc = static_cast<std::int16_t>(a + bi - 2 * c);
        pa = pa < 0 ? static_cast<std::int16_t>(-pa) : pa;
        pb = pb < 0 ? static_cast<std::int16_t>(-pb) : pb;
        pc = pc < 0 ? static_cast<std::int16_t>(-pc) : pc;
        const std::int16_t predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? bi : c);
        none += magnitude(xi);
        sub += magnitude(xi - a);
        up += magnitude(xi - bi);
        avg += magnitude(xi - ((a + bi) >> 1));
        paeth += magnitude(xi - predicted);
    }
    costs[0] = none;
    costs[1] = sub;
    costs[2] = up;
    costs[3] = avg;
    costs[4] = paeth;
}

// Writes the row filtered with filter `f` to `out`.
MURAFEL_VECTOR_CLONES void applyFilter(int f, const std::uint8_t* __restrict x,
                                       const std::uint8_t* __restrict b, std::size_t n,
                                       std::size_t bpp, std::uint8_t* __restrict out) {
    const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    switch (f) {
        case 0:
            std::memcpy(out, x, n);
            break;
        case 1:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = x[i];
            for (std::size_t i = bpp; i < n; ++i) out[i] = u8(x[i] - x[i - bpp]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i) out[i] = u8(x[i] - b[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = u8(x[i] - (b[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i) out[i] = u8(x[i] - ((x[i - bpp] + b[i]) >> 1));
            break;
        default:
            for (std::size_t i = 0; i < bpp; ++i) out[i] = u8(x[i] - b[i]);
            for (std::size_t i = bpp; i < n; ++i)
                out[i] = u8(x[i] - paethPredictor(x[i - bpp], b[i], b[i - bpp]));
            break;
    }
}

// Filters rows the way libpng does: each with the filter that leaves the least sum of its bytes
// read as signed values.
class RowFilter {
  public:
    RowFilter(std::size_t rowBytes, int pixelBytes)
        : n_(rowBytes),
          bpp_(std::min(static_cast<std::size_t>(pixelBytes), rowBytes)),
          zeros_(rowBytes, 0) {}

    // Writes the filter byte and the filtered row to `out` (n + 1 bytes); `above` is null for
    // the image's first row, which filters against zeros.
    void filter(const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out) const {
        if (!above) above = zeros_.data();
        std::uint32_t costs[5];
        filterCosts(row, above, n_, bpp_, costs);
        int best = 0;
        for (int f = 1; f < 5; ++f)
            if (costs[f] < costs[best]) best = f;
        out[0] = static_cast<std::uint8_t>(best);
        applyFilter(best, row, above, n_, bpp_, out + 1);
    }

  private:
    std::size_t n_, bpp_;
    std::vector<std::uint8_t> zeros_;
};

// Makes a complete raw DEFLATE stream one that another can follow: clears the final-block bit
// of its last block and ends it, byte-aligned, with an empty stored block (a sync flush).
// Finding the last block takes walking the blocks, which zlib's inflate does block by block.
// Returns the new size, or 0 when the stream does not inflate.
std::size_t makeJoinable(std::vector<std::uint8_t>& stream, std::size_t size) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return 0;
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&zs};
    std::uint8_t junk[1 << 15];
    zs.next_in = stream.data();
    zs.avail_in = static_cast<uInt>(size);
    std::uint64_t header = 0;  // bit offset of the block being read
    std::uint64_t finalHeader = 0, streamEnd = 0;
    for (;;) {
        zs.next_out = junk;
        zs.avail_out = sizeof junk;
        const int rc = inflate(&zs, Z_BLOCK);
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_out == 0)) return 0;
        if (!(zs.data_type & 128)) continue;  // not at a block boundary yet
        const std::uint64_t at = std::uint64_t(zs.next_in - stream.data()) * 8 - (zs.data_type & 7);
        if (zs.data_type & 64) {  // the last block has just ended
            finalHeader = header;
            streamEnd = at;
            break;
        }
        header = at;
    }
    stream[finalHeader / 8] &= static_cast<std::uint8_t>(~(1u << (finalHeader % 8)));
    std::size_t bytes = static_cast<std::size_t>((streamEnd + 7) / 8);
    const unsigned used = static_cast<unsigned>(streamEnd % 8);
    if (used) stream[bytes - 1] &= static_cast<std::uint8_t>((1u << used) - 1);
    // The stored block's three header bits fit in what is left of the last byte, or take one
    // more; either way the padding after them ends the byte.
    const bool spills = used == 0 || used > 5;
    stream.resize(bytes + (spills ? 1 : 0) + 4);
    if (spills) stream[bytes++] = 0;
    const std::uint8_t emptyStored[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(stream.data() + bytes, emptyStored, 4);
    return bytes + 4;
}

struct Band {
    int first = 0, last = 0;  // rows
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t filteredBytes = 0;
    bool ok = false;
};

void encodeBand(const QImage& image, bool alpha, Band& band, bool last) {
    try {
        const int pixelBytes = alpha ? 4 : 3;
        const int width = image.width();
        const std::size_t rowBytes = std::size_t(width) * std::size_t(pixelBytes);
        const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
        // Rows [first, last) in the bytes the file holds (straight alpha, or RGB), converted by
        // Qt a few at a time: a picture this small Qt converts in place, where a larger one
        // would go to its thread pool from each band's thread.
        const int chunkRows = std::max(1, 65535 / width);
        const auto converted = [&](int first, int last) {
            return QImage(image.constScanLine(first), width, last - first, image.bytesPerLine(),
                          image.format())
                .convertToFormat(format);
        };
        const int rows = band.last - band.first;
        std::vector<std::uint8_t> filtered(std::size_t(rows) * (rowBytes + 1));
        RowFilter filter(rowBytes, pixelBytes);
        // The row above the band's first, then above each chunk's first, filters against it.
        std::vector<std::uint8_t> above;
        if (band.first > 0) {
            const QImage row = converted(band.first - 1, band.first);
            if (row.isNull()) return;
            above.assign(row.constScanLine(0), row.constScanLine(0) + rowBytes);
        }
        for (int first = band.first; first < band.last; first += chunkRows) {
            const int last = std::min(band.last, first + chunkRows);
            const QImage pixels = converted(first, last);
            if (pixels.isNull()) return;
            for (int y = first; y < last; ++y) {
                const std::uint8_t* up = y > first ? pixels.constScanLine(y - 1 - first)
                                                   : (above.empty() ? nullptr : above.data());
                filter.filter(pixels.constScanLine(y - first), up,
                              filtered.data() + std::size_t(y - band.first) * (rowBytes + 1));
            }
            const std::uint8_t* lastRow = pixels.constScanLine(last - 1 - first);
            above.assign(lastRow, lastRow + rowBytes);
        }
        band.filteredBytes = filtered.size();
        band.adler =
            static_cast<std::uint32_t>(libdeflate_adler32(1, filtered.data(), filtered.size()));
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
        if (!compressor) return;
        struct Free {
            libdeflate_compressor* c;
            ~Free() { libdeflate_free_compressor(c); }
        } free{compressor};
        band.deflated.resize(libdeflate_deflate_compress_bound(compressor, filtered.size()));
        std::size_t size = libdeflate_deflate_compress(compressor, filtered.data(), filtered.size(),
                                                       band.deflated.data(), band.deflated.size());
        if (size == 0) return;
        if (!last) size = makeJoinable(band.deflated, size);
        if (size == 0) return;
        band.deflated.resize(size);
        band.deflated.shrink_to_fit();
        band.ok = true;
    } catch (const std::bad_alloc&) {
        band.ok = false;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodePng(const QImage& picture,
                                                   const PngOptions& options) {
    if (picture.isNull()) return std::nullopt;
    QImage image = picture;
    if (!readsDirectly(image.format()))
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    const int width = image.width(), height = image.height();
    const int threads = options.threads > 0 ? options.threads : coreCount();
    int bands = options.bands;
    if (bands <= 0) {
        const std::size_t bytes = std::size_t(width) * 4 * std::size_t(height);
        const std::size_t byteBands = std::max<std::size_t>(1, bytes / kMinBandBytes);
        bands = static_cast<int>(
            std::min<std::size_t>(byteBands, std::size_t(threads) * kBandsPerThread));
    }
    bands = std::clamp(bands, 1, height);

    std::vector<Band> parts(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        // Rows shared out as evenly as they go: the first bands take one row more.
        const int base = height / bands, extra = height % bands;
        parts[std::size_t(b)].first = b * base + std::min(b, extra);
        parts[std::size_t(b)].last = parts[std::size_t(b)].first + base + (b < extra ? 1 : 0);
    }
    // A picture with an alpha channel that no pixel uses is written as RGB: a quarter fewer
    // bytes to compress and store.
    bool alpha = image.hasAlphaChannel();
    if (alpha) {
        std::vector<char> opaque(parts.size(), 0);
        parallelFor(parts.size(), threads, [&](std::size_t b) {
            opaque[b] = rowsOpaque(image, parts[b].first, parts[b].last);
        });
        alpha = std::find(opaque.begin(), opaque.end(), 0) != opaque.end();
    }
    parallelFor(parts.size(), threads,
                [&](std::size_t b) { encodeBand(image, alpha, parts[b], b + 1 == parts.size()); });

    std::size_t deflated = 0;
    std::uint32_t adler = 1;
    for (const Band& band : parts) {
        if (!band.ok) return std::nullopt;
        deflated += band.deflated.size();
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredBytes)));
    }

    try {
        std::vector<std::uint8_t> out;
        out.reserve(64 + deflated + 24 * parts.size());
        out.insert(out.end(), kSignature, kSignature + 8);
        std::vector<std::uint8_t> header;
        put32(header, static_cast<std::uint32_t>(width));
        put32(header, static_cast<std::uint32_t>(height));
        const std::uint8_t rest[5] = {8, std::uint8_t(alpha ? 6 : 2), 0, 0, 0};
        header.insert(header.end(), rest, rest + 5);
        putChunk(out, "IHDR", {header});
        if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
            std::vector<std::uint8_t> density;
            put32(density, static_cast<std::uint32_t>(image.dotsPerMeterX()));
            put32(density, static_cast<std::uint32_t>(image.dotsPerMeterY()));
            density.push_back(1);  // per metre
            putChunk(out, "pHYs", {density});
        }
        // The zlib header (deflate, 32 KiB window, "maximum compression") before the first
        // band, the Adler-32 of everything after the last; a chunk per band.
        const std::uint8_t zlibHeader[2] = {0x78, 0xda};
        std::uint8_t trailer[4];
        for (int i = 0; i < 4; ++i) trailer[i] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));
        const std::span<const std::uint8_t> none;
        for (std::size_t b = 0; b < parts.size(); ++b) {
            std::span<const std::uint8_t> data = parts[b].deflated;
            bool firstPiece = true;
            do {
                const auto piece = data.first(std::min(data.size(), kMaxChunkData));
                data = data.subspan(piece.size());
                const bool lastPiece = b + 1 == parts.size() && data.empty();
                putChunk(out, "IDAT",
                         {b == 0 && firstPiece ? std::span<const std::uint8_t>(zlibHeader) : none,
                          piece, lastPiece ? std::span<const std::uint8_t>(trailer) : none});
                firstPiece = false;
            } while (!data.empty());
            std::vector<std::uint8_t>().swap(parts[b].deflated);
        }
        putChunk(out, "IEND", {});
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace murafel
