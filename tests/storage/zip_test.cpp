// The ZIP writer and the reader that must survive archives from anyone.

#include "storage/zip.h"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>

#include "in_zone.h"
#include "programs.h"
#include "storage_fixtures.h"

namespace murafel {
namespace {

using namespace storagetest;

// The seed fixes the sequence, so a failure repeats on every run. Random bytes give DEFLATE
// nothing to shorten.
Bytes noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

using ScopedTimeZone = testing::InZone;

constexpr std::uint16_t dosTime(int h, int m, int s) {
    // Five bits of hours, six of minutes, five of seconds halved, so odd seconds are lost:
    // 10:20:31 packs to 20480 + 640 + 15 = 21135, the same as 10:20:30.
    return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}
constexpr std::uint16_t dosDate(int y, int mo, int d) {
    // Seven bits of years since 1980, four of month, five of day: 1 May 2024 is 44 << 9 | 5 << 5 |
    // 1 = 22689. Years before 1980 cannot be expressed, so clamping has to happen before packing.
    return static_cast<std::uint16_t>(((y - 1980) << 9) | (mo << 5) | d);
}

Time utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Local time matters because a DOS stamp carries no zone. The rows outside the range show that
// date and time are clamped together: noon in 1970 becomes midnight on 1 January 1980, not noon on
// that day.
TEST(ZipWriter, StampsEveryEntryWithThePackMomentInLocalTimeClampedToTheDosRange) {
    struct Case {
        const char* tz;
        Time moment;
        std::uint16_t date, time;
    };
    const Case cases[] = {
        {"UTC0", utc(2024, 5, 1, 10, 20, 31), dosDate(2024, 5, 1), dosTime(10, 20, 30)},
        // Three hours west of UTC: the previous evening.
        {"XYZ+3", utc(2024, 5, 1, 1, 0, 0), dosDate(2024, 4, 30), dosTime(22, 0, 0)},
        {"UTC0", utc(1980, 1, 1), dosDate(1980, 1, 1), dosTime(0, 0, 0)},
        {"UTC0", utc(1970, 1, 1, 12), dosDate(1980, 1, 1), dosTime(0, 0, 0)},
        {"UTC0", utc(2099, 12, 31, 23, 59, 59), dosDate(2099, 12, 31), dosTime(23, 59, 58)},
        {"UTC0", utc(2150, 6, 1), dosDate(2099, 12, 31), dosTime(23, 59, 58)},
    };
    for (const auto& c : cases) {
        // The zone has to be in place before zip::write runs, as the conversion to local time
        // happens there.
        ScopedTimeZone zone(c.tz);
        const Bytes data = bytesOf("hola");
        const Bytes archive = zip::write(
            {{"a.txt", data, zip::Method::Stored}, {"b.txt", data, zip::Method::Deflate}},
            c.moment);
        const RawArchive raw = parseArchive(archive);
        ASSERT_EQ(raw.central.size(), 2u);
        // The stamp is stored in the local and in the central header, and both copies must agree
        // with the expected one.
        for (const auto* records : {&raw.local, &raw.central})
            for (const auto& r : *records) {
                EXPECT_EQ(r.date, c.date) << c.tz << " " << formatIsoTime(c.moment);
                EXPECT_EQ(r.time, c.time) << c.tz << " " << formatIsoTime(c.moment);
            }
    }
}

// Bit 11 declares a name to be UTF-8. ASCII reads the same either way, so the flag stays clear
// there, and both headers have to carry the same value.
TEST(ZipWriter, SetsTheUtf8FlagOnlyForNamesThatAreNotAscii) {
    const Bytes data = bytesOf("x");
    const Bytes archive = zip::write({{"assets/portada", data, zip::Method::Stored},
                                      {"versions/canción.webp", data, zip::Method::Stored}},
                                     at());
    const RawArchive raw = parseArchive(archive);
    ASSERT_EQ(raw.central.size(), 2u);
    EXPECT_EQ(raw.local[0].flags, 0);
    EXPECT_EQ(raw.central[0].flags, 0);
    EXPECT_EQ(raw.local[1].flags, 1 << 11);
    EXPECT_EQ(raw.central[1].flags, 1 << 11);
    // parseArchive keeps the raw name bytes, so this checks what was written, while the last check
    // of the test covers the reader's decoding.
    EXPECT_EQ(raw.central[1].name, "versions/canción.webp");
    const auto entries = zip::read(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "versions/canción.webp");
}

TEST(ZipWriter, AnEmptyListIsJustTheEndRecord) {
    const Bytes archive = zip::write({}, at());
    // 4 bytes of signature, four 16-bit fields, two 32-bit ones and the 16-bit comment length make
    // 22. The size is asserted first so that get32 has bytes to read.
    ASSERT_EQ(archive.size(), 22u);
    EXPECT_EQ(get32(archive, 0), 0x06054b50u);
    EXPECT_TRUE(zip::read(archive).empty());
}

TEST(ZipRoundTrip, EveryEntryComesBackAsWritten) {
    const std::vector<std::pair<std::string, Bytes>> contents = {
        {"vacío-deflate", {}},
        {"vacío-stored", {}},
        {"texto", toBytes(std::string(100000, 'a') + "fin")},
        {"ruido", noise(300000, 7)},  // incompressible: deflate output larger than input
        {"uno", bytesOf("1")},
    };
    std::vector<zip::WriteEntry> entries;
    // The method follows from the position, even rows deflated and odd ones stored. A row inserted
    // higher up swaps the methods of those after it, and the two empty rows would no longer match
    // their names.
    for (std::size_t i = 0; i < contents.size(); ++i)
        entries.push_back({contents[i].first, contents[i].second,
                           i % 2 == 0 ? zip::Method::Deflate : zip::Method::Stored});
    const auto read = zip::read(zip::write(entries, at()));
    // ASSERT, because the loop below indexes `read` by the positions in `contents`.
    ASSERT_EQ(read.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(read[i].name, contents[i].first);
        EXPECT_EQ(read[i].data, contents[i].second) << contents[i].first;
    }
}

TEST(ZipWriter, HandsAStoredEntryToTheSinkAsTheBytesItWasGiven) {
    const Bytes text = toBytes(std::string(5000, 'x'));
    const Bytes image = noise(300000, 9);
    // The spans are kept for their address and length only. The bytes are copied to `streamed`
    // during the call, as a piece need not outlive it.
    std::vector<std::span<const std::uint8_t>> pieces;
    Bytes streamed;
    zip::Writer writer(
        [&](std::span<const std::uint8_t> piece) {
            pieces.push_back(piece);
            streamed.insert(streamed.end(), piece.begin(), piece.end());
        },
        at());
    writer.add("texto", text, zip::Method::Deflate);
    writer.add("imagen", image, zip::Method::Stored);
    writer.finish();
    EXPECT_EQ(writer.size(), streamed.size());
    // Writer and zip::write must produce the same bytes for the same entries and moment, so the
    // one-shot form can stand as the reference.
    EXPECT_EQ(streamed, zip::write({{"texto", text, zip::Method::Deflate},
                                    {"imagen", image, zip::Method::Stored}},
                                   at()));
    // An equal address and length mean that the caller's own buffer arrived, and in a single
    // piece.
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](auto piece) {
        return piece.data() == image.data() && piece.size() == image.size();
    })) << "the image is not copied on its way to the sink";
}

TEST(ZipReader, AStoredEntryComesWholeOnceCheckedAndADamagedOneNotAtAll) {
    const Bytes image = noise(200000, 4);  // larger than the pieces deflated entries come in
    auto good = storedEntry("buena", image);
    auto bad = storedEntry("danada", image);
    // Flipping one bit makes the checksum wrong whatever its value. buildArchive copies it to both
    // headers, so they agree with each other and only the data contradicts them.
    bad.crc ^= 1;
    const Bytes bytes = buildArchive({good, bad}).bytes;
    const zip::Archive archive(bytes);
    std::vector<std::size_t> got;
    // Records the size of each call, so the number of calls shows as well as the bytes delivered.
    const auto sink = [&](std::span<const std::uint8_t> piece) { got.push_back(piece.size()); };
    archive.stream(*archive.find("buena"), sink);
    // One call with all 200000 bytes, which requires the checksum to be verified before the sink
    // is called.
    EXPECT_EQ(got, std::vector<std::size_t>{image.size()});
    got.clear();
    EXPECT_THROW(archive.stream(*archive.find("danada"), sink), zip::ZipError);
    EXPECT_TRUE(got.empty()) << "a damaged entry reaches no sink";
    // Its header can still be looked at: a beginning is not checked.
    EXPECT_EQ(archive.readStart(*archive.find("danada"), 10),
              Bytes(image.begin(), image.begin() + 10));
}

// ---- reading archives written elsewhere ----

TEST(ZipReader, ReadsWhatOtherWritersProduce) {
    const Bytes text = bytesOf("{\"a\":1}");
    const Bytes image = noise(1000, 3);

    // Data begins after the LOCAL header's extra field, which may differ from the central one.
    auto withExtra = storedEntry("assets/img", image);
    // Nine bytes that the central header does not mention. A reader that found the data by the
    // central lengths would start nine bytes too early.
    withExtra.localExtra = {0x55, 0x54, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    // Without bit 11 a name is ISO-8859-1: 0xF1 is "ñ".
    auto latin1 = storedEntry(std::string("pi\xf1"
                                          "a"),
                              image);
    auto utf8 = storedEntry("piña-utf8", text);
    utf8.flags = 1 << 11;
    auto badUtf8 = storedEntry(std::string("x\xff"
                                           "y"),
                               text);
    // The flag promises UTF-8, but 0xFF occurs in no UTF-8 sequence.
    badUtf8.flags = 1 << 11;

    // The comment at the end also keeps the end record from being the last 22 bytes, so the reader
    // has to search for it.
    const auto archive =
        buildArchive({deflatedEntry("manifest.json", text), withExtra, latin1, utf8, badUtf8},
                     bytesOf("un comentario al final"));
    const auto entries = zip::read(archive.bytes);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "manifest.json");
    EXPECT_EQ(entries[0].data, text);
    EXPECT_EQ(entries[1].data, image);
    EXPECT_EQ(entries[2].name, "piña");
    EXPECT_EQ(entries[3].name, "piña-utf8");
    // The invalid byte turns into U+FFFD, encoded as EF BF BD, and its neighbours survive. A bad
    // name does not make the entry unreadable.
    EXPECT_EQ(entries[4].name, "x\xef\xbf\xbdy");
}

TEST(ZipReader, ALaterEntryWithTheSameNameWins) {
    const auto archive =
        buildArchive({storedEntry("a", bytesOf("primero")), storedEntry("b", bytesOf("b")),
                      storedEntry("a", bytesOf("segundo"))});
    const auto entries = zip::read(archive.bytes);
    // Three entries become two. The repeated name keeps its first position, ahead of "b", but
    // carries the data of the last one.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(asText(entries[0].data), "segundo");
    EXPECT_EQ(entries[1].name, "b");
}

TEST(ZipReader, TakesCountAndDirectoryFromAZip64EndRecord) {
    const auto archive =
        buildArchive({storedEntry("a", bytesOf("uno")), storedEntry("b", bytesOf("dos"))});
    // The ordinary end record now holds 0xffff entries and offset 0xffffffff, so two entries come
    // back only if the reader used the ZIP64 values.
    const auto entries = zip::read(withZip64(archive, 2, archive.layout.directory));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(asText(entries[1].data), "dos");
}

TEST(ZipReader, FindsTheEndRecordBehindTheLongestComment) {
    // 65535 is the most the 16-bit comment length can state, which puts the end record 65557 bytes
    // from the end. The search must reach that far.
    const auto archive = buildArchive({storedEntry("a", bytesOf("uno"))}, Bytes(0xffff, 'c'));
    EXPECT_EQ(zip::read(archive.bytes).size(), 1u);
}

TEST(ZipReader, ReadsAnArchiveMadeByTheZipTool) {
    REQUIRE_PROGRAM("zip", "zip");
    const std::string dir = ::testing::TempDir() + "murafel-zip-tool";
    // The second zip run replaces manifest.json in the existing archive, so there are still two
    // entries in the same order. The && chain stops at the first failure, which the check on
    // std::system then reports.
    const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/assets' && cd '" + dir +
                            "' && printf '{\"schemaVersion\":6}' > manifest.json && "
                            "head -c 5000 /dev/zero > assets/cero && "
                            "zip -q -X -r out.zip manifest.json assets/cero && "
                            "zip -q out.zip manifest.json";  // -X off here: extras present
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::FILE* f = std::fopen((dir + "/out.zip").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes archive;
    std::uint8_t buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        archive.insert(archive.end(), buf, buf + n);
    std::fclose(f);
    const auto entries = zip::read(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(asText(entries[0].data), "{\"schemaVersion\":6}");
    EXPECT_EQ(entries[1].name, "assets/cero");
    EXPECT_EQ(entries[1].data, Bytes(5000, 0));
}

// ---- hostile archives ----

struct Hostile {
    const char* name;
    // A function, so each archive is built when its own test runs and not while the table is set
    // up at program start.
    std::function<Bytes()> make;
    // Matched as a substring of the message, so some rows give only the part shared by several
    // possible wordings.
    const char* reason;  // the fault the reader must name
};

Bytes valid() {
    return buildArchive({deflatedEntry("manifest.json", bytesOf("{\"schemaVersion\":6}")),
                         storedEntry("assets/a", bytesOf("imagen"))})
        .bytes;
}

// Patches count on this order: entry 0 is deflated and entry 1 is stored, with six bytes of data.
BuiltArchive validBuilt() {
    return buildArchive({deflatedEntry("manifest.json", bytesOf("{\"schemaVersion\":6}")),
                         storedEntry("assets/a", bytesOf("imagen"))});
}

// Patches one field of the built archive.
Bytes patched(const std::function<void(Bytes&, const FixtureLayout&)>& patch) {
    // A new archive for each call, so no row sees another's changes. Patches overwrite fields in
    // place, which keeps the layout's offsets true.
    auto a = validBuilt();
    patch(a.bytes, a.layout);
    return a.bytes;
}

// Each row should break one thing and leave the rest consistent, otherwise the reader may stop at
// a different fault from the one named.
const Hostile kHostile[] = {
    {"empty file", [] { return Bytes{}; }, "no es un archivo ZIP"},
    {"not a zip", [] { return bytesOf("esto no es un zip, solo texto suelto"); },
     "no se encontró el final del directorio central"},
    {"cut in half",
     [] {
         Bytes b = valid();
         b.resize(b.size() / 2);
         return b;
     },
     "no se encontró el final del directorio central"},
    {"last byte missing",
     [] {
         Bytes b = valid();
         // The end record's signature is still there, but only 21 of its 22 bytes are, so finding
         // the signature is not enough.
         b.pop_back();
         return b;
     },
     "no se encontró el final del directorio central"},
    {"end record only 65,559 bytes from the end",
     [] {
         auto a = buildArchive({storedEntry("a", bytesOf("uno"))}, Bytes(0xffff, 'c'));
         a.bytes.insert(a.bytes.end(), 2, 'c');  // two bytes more than the longest comment
         return a.bytes;
     },
     "no se encontró el final del directorio central"},
    {"directory offset past the end",
     [] {
         // Offset 16 in the end record is where the directory starts.
         return patched([](Bytes& b, const FixtureLayout& l) { set32(b, l.end + 16, 0xfffffff0); });
     },
     "directorio central fuera del archivo"},
    {"directory offset into the data",
     [] { return patched([](Bytes& b, const FixtureLayout& l) { set32(b, l.end + 16, 3); }); },
     "directorio central no válido"},
    {"more entries stated than present",
     [] { return patched([](Bytes& b, const FixtureLayout& l) { set16(b, l.end + 10, 3); }); },
     "directorio central"},
    {"directory header cut by the end of the file",
     [] {
         return patched([](Bytes& b, const FixtureLayout& l) {
             // Only 30 bytes remain from there, fewer than the 46 of a directory header. With the
             // count set to 1, the reader has no later entry to fail on.
             set32(b, l.end + 16, static_cast<std::uint32_t>(b.size() - 30));
             set16(b, l.end + 10, 1);
         });
     },
     "directorio central"},
    {"name length running past the end",
     [] {
         return patched(
             [](Bytes& b, const FixtureLayout& l) { set16(b, l.central[1] + 28, 0xffff); });
     },
     "directorio central truncado"},
    {"local header offset past the end",
     [] {
         return patched(
             [](Bytes& b, const FixtureLayout& l) { set32(b, l.central[1] + 42, 0xffffffff); });
     },
     "cabecera local fuera del archivo"},
    {"local header offset to other bytes",
     [] {
         // Position 1 is inside the file but within the first header, so the range check passes
         // and the signature has to catch it.
         return patched([](Bytes& b, const FixtureLayout& l) { set32(b, l.central[1] + 42, 1); });
     },
     "cabecera local no válida"},
    {"local extra length past the end",
     [] {
         // Changes the local header alone. The central one stays correct, so the fault shows only
         // when the reader works out where the data begins.
         return patched(
             [](Bytes& b, const FixtureLayout& l) { set16(b, l.local[1] + 28, 0xffff); });
     },
     "truncad"},
    {"compressed size past the end",
     [] {
         return patched([](Bytes& b, const FixtureLayout& l) {
             set32(b, l.central[0] + 20, 0xfffffff0);  // offset + size overflows 32 bits
         });
     },
     "entrada truncada"},
    {"stored sizes that disagree",
     [] {
         // A stored entry is its own data, so both sizes must be equal; "imagen" has 6 bytes and
         // the uncompressed size now says 5.
         return patched([](Bytes& b, const FixtureLayout& l) { set32(b, l.central[1] + 24, 5); });
     },
     "tamaño de entrada distinto del indicado"},
    {"two entries sharing one local header",
     [] {
         // Offset 0 holds a perfectly good header, that of the first entry. What gives it away is
         // that two entries claim the same bytes.
         return patched([](Bytes& b, const FixtureLayout& l) { set32(b, l.central[1] + 42, 0); });
     },
     "superpuestas"},
    {"entry data running into the next entry",
     [] {
         return patched([](Bytes& b, const FixtureLayout& l) {
             const auto size =
                 static_cast<std::uint32_t>(l.local[1] - l.local[0]);  // header included
             // The distance between the headers includes 30 + 13 bytes of header and name, so
             // counting it from the start of the data runs 43 bytes into the second entry.
             set32(b, l.central[0] + 20, size);
         });
     },
     "superpuestas"},
    {"method 12",
     [] {
         return patched([](Bytes& b, const FixtureLayout& l) { set16(b, l.central[1] + 10, 12); });
     },
     "método de compresión 12 no admitido"},
    {"encrypted entry",
     [] {
         // Bit 0 of the flags marks an entry as encrypted.
         return patched([](Bytes& b, const FixtureLayout& l) { set16(b, l.central[1] + 8, 1); });
     },
     "entrada cifrada"},
    {"CRC-32 mismatch",
     [] {
         return patched([](Bytes& b, const FixtureLayout& l) {
             // Taken from the stored value and flipped, so it is wrong whatever the right checksum
             // is.
             set32(b, l.central[1] + 16, get32(b, l.central[1] + 16) ^ 1);
         });
     },
     "CRC-32 incorrecto"},
    {"deflate stream shorter than stated",
     [] {
         // The JSON is 19 bytes long: stating 25 leaves the stream short, and the 4 in the next
         // row is passed while it is still inflating.
         return patched([](Bytes& b, const FixtureLayout& l) { set32(b, l.central[0] + 24, 25); });
     },
     "tamaño de entrada distinto del indicado"},
    {"deflate stream longer than stated",
     [] {
         return patched([](Bytes& b, const FixtureLayout& l) { set32(b, l.central[0] + 24, 4); });
     },
     "descomprime a más de lo indicado"},
    {"deflate stream cut short",
     [] {
         const Bytes big = noise(5000, 1);
         auto e = deflatedEntry("a", big);
         e.stored.resize(e.stored.size() / 2);
         // The stated size follows the cut, so the entry lies within the file and the only thing
         // missing is the end of the stream.
         e.compressedSize = static_cast<std::uint32_t>(e.stored.size());
         return buildArchive({e}).bytes;
     },
     "flujo DEFLATE truncado"},
    {"deflate stream of garbage",
     [] {
         auto e = deflatedEntry("a", bytesOf("hola"));
         // The low three bits of 0xff announce a final block of the reserved type 3, so the stream
         // is invalid from its first byte.
         e.stored = Bytes(16, 0xff);
         e.compressedSize = 16;
         return buildArchive({e}).bytes;
     },
     "flujo DEFLATE no válido"},
    {"bomb claiming 4 GiB",
     [] {
         auto e = deflatedEntry("a", Bytes(1 << 20, 0));
         // The stream really holds 1 MiB; only the stated size is raised, to the largest value the
         // field can hold.
         e.size = 0xffffffff;
         return buildArchive({e}).bytes;
     },
     "entrada demasiado grande"},
    {"a small stream that inflates out of all proportion",
     [] {
         // 8 MiB of zeros deflate to about 8 KiB: a thousand times, where text stays far below
         // two hundred.
         return buildArchive({deflatedEntry("assets/bomba", Bytes(8 << 20, 0))}).bytes;
     },
     "desproporcionado"},
    {"entries claiming more than the total limit",
     [] {
         std::vector<FixtureEntry> entries;
         for (int i = 0; i < 3; ++i) {
             auto e = deflatedEntry("e" + std::to_string(i), Bytes(100, 0));
             // Each entry claims one byte less than 1 GiB, so the three come to almost 3 GiB. For
             // the total to be the fault named, each of them has to pass the check on a single
             // entry.
             e.size = 0x3fffffff;
             entries.push_back(e);
         }
         return buildArchive(entries).bytes;
     },
     "contenido demasiado grande"},
    {"ZIP64 locator pointing outside the file",
     [] {
         auto a = validBuilt();
         Bytes b = withZip64(a, 2, a.layout.directory);
         // Back over the 22-byte end record and the 20-byte locator, then 8 in, to the locator's
         // offset of the ZIP64 record. This works because the archive has no comment.
         set64(b, b.size() - 22 - 20 + 8, 0xfffffffffff0);
         return b;
     },
     "registro ZIP64 fuera del archivo"},
    {"ZIP64 locator pointing at other bytes",
     [] {
         auto a = validBuilt();
         Bytes b = withZip64(a, 2, a.layout.directory);
         // Offset 0 is inside the file but holds a local header, so the signature check has to
         // refuse it.
         set64(b, b.size() - 22 - 20 + 8, 0);
         return b;
     },
     "registro ZIP64 no válido"},
    {"ZIP64 count of 2^64-1",
     [] {
         auto a = validBuilt();
         // At 46 bytes a header, the space this count needs does not fit in 64 bits, so a bound
         // worked out by multiplying would wrap around.
         return withZip64(a, ~std::uint64_t{0}, a.layout.directory);
     },
     "directorio central no válido"},
    {"ZIP64 directory offset past the end",
     [] {
         auto a = validBuilt();
         return withZip64(a, 2, std::uint64_t{1} << 62);
     },
     "directorio central fuera del archivo"},
};

// Without this overload GoogleTest would print the parameter as raw bytes.
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; it only ties the tests to their Hostile parameter.
class ZipHostile : public ::testing::TestWithParam<Hostile> {};

// Catches the exceptions by hand because EXPECT_THROW would not give access to the message. FAIL
// leaves the function by returning, so neither handler can swallow it.
TEST_P(ZipHostile, IsRefusedWithTheFaultNamed) {
    const Hostile& c = GetParam();
    const Bytes bytes = c.make();
    try {
        zip::read(bytes);
        FAIL() << c.name << ": read without complaint";
    } catch (const zip::ZipError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(c.reason)) << c.name;
    }
    // The container reports the same fault as a damaged file.
    try {
        unpack(bytes);
        FAIL() << c.name << ": unpacked without complaint";
    } catch (const CorruptFileError& e) {
        // rfind with position 0 matches only at the start. Together with the closing bracket
        // below, this pins the detail down to the container's phrase wrapped around the reader's
        // own message.
        EXPECT_EQ(e.detail().rfind("no se pudo abrir el contenedor (", 0), 0u) << e.detail();
        EXPECT_THAT(e.detail(), ::testing::HasSubstr(c.reason));
        EXPECT_EQ(e.detail().back(), ')');
    }
}

// Test names may hold only letters, digits and underscores, so "bomb claiming 4 GiB" becomes
// bomb_claiming_4_GiB. Names must also be unique, so two rows may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Fixtures, ZipHostile, ::testing::ValuesIn(kHostile), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// The highest resident size the process has reached so far, in KiB on Linux. It never goes down,
// so only the growth between two calls says anything.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ZipReader, DoesNotAllocateWhatASmallEntryMerelyClaims) {
    // 1 MiB of zeros deflates to about 1 KiB; the entry claims the largest size allowed.
    auto e = deflatedEntry("a", Bytes(1 << 20, 0));
    // Exactly the limit, so the claim itself is not too large, and the entry has to be refused
    // without first setting aside the memory it asks for.
    e.size = static_cast<std::uint32_t>(zip::kMaxEntrySize);
    const Bytes archive = buildArchive({e}).bytes;
    // Read after the archive is built, so the mebibyte of input and its compression are already
    // part of the baseline.
    const long before = peakRssKb();
    EXPECT_THROW(zip::read(archive), zip::ZipError);
    // The limit is 256 MiB, as both sides are in KiB.
    EXPECT_LT(peakRssKb() - before, 256 * 1024) << "peak memory grew by the claimed size";
}

}  // namespace
}  // namespace murafel
