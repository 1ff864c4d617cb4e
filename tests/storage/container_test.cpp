// The .murafel container: what pack writes, byte by byte, and what unpack accepts and refuses.

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/history_log.h"
#include "programs.h"
#include "storage/zip.h"
#include "storage_fixtures.h"

namespace murafel {
namespace {

using namespace storagetest;
using ::testing::HasSubstr;

// Fills n bytes with a repeating pattern: image(300, 1) starts 1, 32, 63. The sum wraps at 256,
// and since 31 is odd the pattern repeats only after 256 bytes. Different seeds give different
// contents, so two entries swapped by mistake would not compare equal. The bytes are not a real
// picture.
Bytes image(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 31);
    return b;
}

// An archive of stored entries with exactly these names and texts.
Bytes archiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<FixtureEntry> list;
    // The list keeps duplicates and the given order, which a map would not. The tests need both:
    // one of them puts "assets/uno" in twice.
    for (const auto& [name, text] : entries) list.push_back(storedEntry(name, toBytes(text)));
    return buildArchive(list).bytes;
}

// Takes the version as Json, not as an int, so that a test can write 6, 0, 2.5 or the string "6".
// The projectId is the sample project's own, so a manifest made here agrees with documentText()
// and a refusal comes from something else.
std::string manifestText(const Json& version) {
    return dumpCompact(Json{{"schemaVersion", version}, {"projectId", "proyecto00000001"}});
}

// The sample project as pack would write it, for tests that build an archive by hand and need a
// document with no fault of its own.
std::string documentText() { return dumpCompact(toJson(sampleProject())); }

// ---- packing ----

TEST(Pack, WritesTheEntriesInOrderWithTheirMethodsAndNothingExtra) {
    // One archive with each kind of entry at least once. It is read back with parseArchive, not
    // unpack, so a mistake that writer and reader share cannot hide.
    const Project project = sampleProject();
    const Manifest manifest = sampleManifest(project);
    const auto history = sampleHistory(project);
    // Assets and previews keep the caller's order, not sorted.
    const NamedBytes assets = {{"zeta0000000000001", image(300, 1)},
                               {"alfa0000000000001", image(200, 2)}};
    const Bytes thumbnail = image(100, 3);
    const NamedBytes previews = {{"p2.webp", image(50, 4)}, {"p1.png", image(60, 5)}};

    const Bytes bytes = pack(manifest, project, history, assets, thumbnail, previews, at());
    const RawArchive raw = parseArchive(bytes);

    const std::vector<std::string> names = {"manifest.json",
                                            "document.json",
                                            "history.ndjson",
                                            "assets/zeta0000000000001",
                                            "assets/alfa0000000000001",
                                            "thumbnail.png",
                                            "versions/p2.webp",
                                            "versions/p1.png"};
    // The expected manifest differs from the given one in its version alone: pack stamps the
    // current format, 6, whatever the caller's manifest says.
    Manifest written = manifest;
    written.schemaVersion = 6;
    // In the same order as names, since the loop below pairs them by index. The three texts come
    // first, and that is what its test i < 3 relies on.
    const std::vector<Bytes> contents = {toBytes(dumpIndented(toJson(written))),
                                         toBytes(dumpCompact(toJson(project))),
                                         toBytes(writeHistoryLines(history)),
                                         assets[0].second,
                                         assets[1].second,
                                         thumbnail,
                                         previews[0].second,
                                         previews[1].second};

    // These two are ASSERTs because the loop indexes both lists by position; with a record missing
    // it would read past the end.
    ASSERT_EQ(raw.local.size(), names.size());
    ASSERT_EQ(raw.central.size(), names.size());
    EXPECT_EQ(raw.count, names.size());
    // The directory starts at its first record and runs without a gap to the end record, so offset
    // plus size must land exactly on endOffset.
    EXPECT_EQ(raw.directoryOffset, raw.central.front().at);
    EXPECT_EQ(raw.directorySize, raw.endOffset - raw.central.front().at);
    EXPECT_EQ(raw.commentLength, 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const RawRecord& l = raw.local[i];
        const RawRecord& c = raw.central[i];
        // 8 is DEFLATE and 0 is stored. The first three entries are texts, which shrink; the
        // pictures after them go in as they are.
        const std::uint16_t method = i < 3 ? 8 : 0;
        EXPECT_EQ(l.name, names[i]);
        EXPECT_EQ(c.name, names[i]);
        EXPECT_EQ(c.localOffset, l.at);
        // ZIP states these fields twice, once before the data and once in the directory. Both
        // copies are held to the same values, so readers that trust either one agree.
        for (const RawRecord* r : {&l, &c}) {
            EXPECT_EQ(r->method, method);
            // No flag bits means that sizes and CRC stand in the local header itself and no data
            // descriptor follows the data.
            EXPECT_EQ(r->flags, 0);
            EXPECT_EQ(r->versionNeeded, 20);
            EXPECT_EQ(r->extraLength, 0);
            EXPECT_EQ(r->crc, crcOf(contents[i]));
            EXPECT_EQ(r->size, contents[i].size());
            EXPECT_EQ(r->compressedSize, raw.data[i].size());
            // Compared with the local record, so for l itself it holds trivially; the check that
            // counts is the one on the directory's copy.
            EXPECT_EQ(r->time, l.time);
            EXPECT_EQ(r->date, l.date);
        }
        EXPECT_EQ(c.versionMadeBy, 20) << "version 2.0, host byte 0";
        EXPECT_EQ(c.commentLength, 0);
        EXPECT_EQ(c.externalAttributes, 0u);
        // A deflated entry is inflated before comparing, with the expected length passed along; a
        // stored one is compared byte for byte.
        const Bytes data = method == 8 ? rawInflate(raw.data[i], contents[i].size()) : raw.data[i];
        EXPECT_EQ(data, contents[i]);
    }
    // The manifest is indented by two spaces.
    EXPECT_TRUE(asText(contents[0]).starts_with("{\n  \"schemaVersion\": 6,\n  \"appVersion\": "));
}

// With no history, assets, thumbnail or previews, the three texts are still written. An empty
// history gives an entry of size 0, not a missing entry, and it keeps method 8 like the other
// texts.
TEST(Pack, AnEmptyProjectHasExactlyTheThreeTextEntries) {
    const Project project = sampleProject();
    const Bytes bytes = pack(sampleManifest(project), project, {}, {}, std::nullopt, {}, at());
    const RawArchive raw = parseArchive(bytes);
    ASSERT_EQ(raw.central.size(), 3u);
    EXPECT_EQ(raw.central[0].name, "manifest.json");
    EXPECT_EQ(raw.central[1].name, "document.json");
    EXPECT_EQ(raw.central[2].name, "history.ndjson");
    EXPECT_EQ(raw.central[2].method, 8);
    EXPECT_EQ(raw.central[2].size, 0u);
}

TEST(Pack, IsReadByTheUnzipTool) {
    REQUIRE_PROGRAM("unzip", "unzip");
    const Project project = sampleProject();
    // Includes a stored picture and a thumbnail beside the deflated texts, so the tool meets both
    // methods.
    const Bytes bytes = pack(sampleManifest(project), project, sampleHistory(project),
                             {{"imagen000000001", image(1000, 9)}}, image(10, 1), {}, at());
    const std::string path = ::testing::TempDir() + "murafel-unzip-test.murafel";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // whole file is on disk before unzip starts. Binary mode keeps newline bytes from being
    // translated on platforms that do so.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // -t checks each entry against its CRC without extracting, and -qq silences the listing. An
    // exit status of 0 means neither errors nor warnings. As an EXPECT it does not return on
    // failure, so the file is still removed below.
    EXPECT_EQ(std::system(("unzip -tqq '" + path + "'").c_str()), 0);
    std::remove(path.c_str());
}

// ---- round trip ----

TEST(Unpack, GivesBackWhatWasPacked) {
    const Project project = sampleProject();
    Manifest manifest = sampleManifest(project);
    manifest.schemaVersion = 3;  // pack always writes the current version
    const auto history = sampleHistory(project, 5);
    // Both names matter: unpack keeps an asset only if the project shows it, and a preview only if
    // a save point names it. The sample project and manifest refer to these two; with other names
    // the comparisons below would fail.
    const NamedBytes assets = {{"imagen000000001", image(5000, 1)}};
    const NamedBytes previews = {{"guardado00000001.webp", image(70, 2)}};

    // The packed bytes are a temporary, gone once this statement ends, yet the assets and previews
    // are read further down. The bundle must therefore keep what it needs to read them by itself.
    const ProjectBundle bundle =
        unpack(pack(manifest, project, history, assets, image(30, 3), previews, at()));

    // Only now is the expected manifest raised to 6; pack had to be given the 3 for the test to
    // show that it does not copy it.
    manifest.schemaVersion = 6;
    EXPECT_EQ(bundle.manifest, manifest);
    EXPECT_EQ(bundle.document, storedForm(project));
    EXPECT_EQ(bundle.history, history);
    EXPECT_EQ(bundle.skippedHistoryLines, 0u);
    EXPECT_EQ(readAll(bundle.assets), assets);
    EXPECT_EQ(bundle.thumbnail, image(30, 3));
    EXPECT_EQ(readAll(bundle.previews), previews);
}

TEST(Unpack, ManifestFieldsItDoesNotKnowAreWrittenBackAfterTheKnownOnes) {
    // The unknown "origen" stands before the known fields and "futuro" between them, so the check
    // on the order below cannot pass by merely copying the input's order.
    const Json stored = Json::parse(R"({"origen":{"app":"otra","n":[1,2]},"schemaVersion":6,
        "projectId":"proyecto00000001","futuro":true,"snapshotSeq":4})");
    const Bytes container =
        archiveOf({{"manifest.json", stored.dump()}, {"document.json", documentText()}});
    const ProjectBundle bundle = unpack(container);
    EXPECT_EQ(bundle.manifest.snapshotSeq, 4);
    EXPECT_TRUE(bundle.manifest.savePoints.empty());

    const Project& p = bundle.document;
    // Goes through pack and unpack once more: the unknown fields have to survive being written,
    // not just being read.
    const ProjectBundle again = unpack(pack(bundle.manifest, p, {}, {}, std::nullopt, {}, at()));
    const Json written = toJson(again.manifest);
    std::vector<std::string> keys;
    // Collects the keys in the order written. Known fields come first in a fixed order, including
    // appVersion and savePoints, which the input did not have; the unknown ones follow in their
    // original order.
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "appVersion", "createdAt",
                                              "updatedAt", "projectId", "snapshotSeq", "savePoints",
                                              "origen", "futuro"}));
    EXPECT_EQ(written["origen"], stored["origen"]);
    EXPECT_EQ(written["futuro"], true);
}

TEST(Unpack, ReadsTheManifestLeniently) {
    // One oddity per field: 6.0 counts as the integer 6, a number where appVersion should be text
    // gives "", an absent snapshotSeq gives 0, and the save point that is a bare 3 is dropped
    // while its valid neighbour stays.
    const Json stored = Json::parse(R"({"schemaVersion":6.0,"appVersion":5,"createdAt":"ayer",
        "savePoints":[3,{"id":"s1","label":"Uno","at":"2024-05-01T10:00:00.000Z","seq":2}]})");
    const ProjectBundle bundle =
        unpack(archiveOf({{"manifest.json", stored.dump()}, {"document.json", documentText()}}));
    EXPECT_EQ(bundle.manifest.schemaVersion, 6);
    EXPECT_EQ(bundle.manifest.appVersion, "");
    EXPECT_EQ(bundle.manifest.snapshotSeq, 0);
    ASSERT_EQ(bundle.manifest.savePoints.size(), 1u);
    EXPECT_EQ(bundle.manifest.savePoints[0].seq, 2);
}

// ---- refusals ----

struct Refusal {
    const char* name;
    // Names and texts in archive order; an empty list makes an archive with no entries at all.
    std::vector<std::pair<std::string, std::string>> entries;
    // The detail alone, without the sentence that what() puts before it.
    const char* detail;
};

// Balanced brackets, so deepArray(2) is "[[]]" and the result is valid JSON at any depth. What a
// reader refuses in it is the nesting, not the syntax.
std::string deepArray(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Patches the JSON and not the Project, because the damage wanted here, such as a string in place
// of a box, could not be held by the typed document.
std::string documentWith(const std::function<void(Json&)>& patch) {
    Json doc = toJson(sampleProject());
    patch(doc);
    return doc.dump();
}

TEST(Unpack, RefusesADamagedContainerWithTheFirstFaultFound) {
    const std::string m6 = manifestText(6);
    // The cases fix the order of the checks too. A bad manifest is reported even when the document
    // is absent, so the manifest is judged first. An array as document is reported even under
    // version 7, so that check comes before the one for newer formats. The last case puts the same
    // bad id in both texts, since otherwise the two would disagree and that could be the fault
    // reported.
    const Refusal cases[] = {
        {"no entries", {}, "falta manifest.json"},
        {"only a document", {{"document.json", documentText()}}, "falta manifest.json"},
        {"manifest not JSON",
         {{"manifest.json", "{\"schemaVersion\":"}},
         "manifest.json no es JSON válido"},
        {"manifest nested too deep",
         {{"manifest.json", deepArray(100000)}},
         "manifest.json no es JSON válido"},
        {"version as a string",
         {{"manifest.json", manifestText("6")}},
         "manifest.json sin schemaVersion"},
        {"manifest an array", {{"manifest.json", "[6]"}}, "manifest.json sin schemaVersion"},
        {"no version",
         {{"manifest.json", "{}"}, {"document.json", documentText()}},
         "manifest.json sin schemaVersion"},
        {"no document", {{"manifest.json", m6}}, "falta document.json"},
        {"document not JSON",
         {{"manifest.json", m6}, {"document.json", "{'id':1}"}},
         "document.json no es JSON válido"},
        {"document nested too deep",
         {{"manifest.json", m6}, {"document.json", deepArray(100000)}},
         "document.json no es JSON válido"},
        {"document an array even when newer",
         {{"manifest.json", manifestText(7)}, {"document.json", "[]"}},
         "el documento no es un objeto"},
        {"version 0",
         {{"manifest.json", manifestText(0)}, {"document.json", documentText()}},
         "schemaVersion inválida: 0"},
        {"version 2.5",
         {{"manifest.json", manifestText(2.5)}, {"document.json", documentText()}},
         "falta la migración de la versión 2.5 a la 3.5"},
        {"no artboards",
         {{"manifest.json", m6},
          {"document.json", documentWith([](Json& d) { d["artboards"] = Json::array(); })}},
         "el campo \"artboards\" falta o no es válido"},
        {"primary artboard missing",
         {{"manifest.json", m6},
          {"document.json", documentWith([](Json& d) { d["primaryArtboardId"] = "ninguno"; })}},
         "el artboard principal no existe en la lista"},
        {"manifest of another project",
         {{"manifest.json",
           dumpCompact(Json{{"schemaVersion", 6}, {"projectId", "otro000000000001"}})},
          {"document.json", documentText()}},
         "el manifiesto y el documento son de proyectos distintos"},
        {"an id that cannot name a folder",
         {{"manifest.json", dumpCompact(Json{{"schemaVersion", 6}, {"projectId", "../fuera"}})},
          {"document.json", documentWith([](Json& d) { d["id"] = "../fuera"; })}},
         "el identificador del proyecto no es válido"},
    };
    for (const auto& c : cases) {
        try {
            unpack(archiveOf(c.entries));
            // ADD_FAILURE, unlike FAIL, does not return, so the remaining cases still run and each
            // reports under its own name.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const CorruptFileError& e) {
            EXPECT_EQ(e.detail(), c.detail) << c.name;
            // The message is a fixed sentence followed by the detail, so the two texts cannot
            // drift apart.
            EXPECT_EQ(std::string(e.what()),
                      std::string("El archivo .murafel está dañado: ") + c.detail);
        }
    }
}

TEST(Unpack, ADocumentThatPassesTheCheckButCannotBeReadIsDamaged) {
    // The box is a string where an object belongs. The refusal cases above fail at an earlier
    // check; here the failure comes while the elements are being read, and it must still surface
    // as a CorruptFileError.
    const std::string doc = documentWith([](Json& d) { d["elements"][1]["box"] = "grande"; });
    try {
        unpack(archiveOf({{"manifest.json", manifestText(6)}, {"document.json", doc}}));
        FAIL() << "accepted";
    } catch (const CorruptFileError& e) {
        EXPECT_THAT(e.detail(), HasSubstr("elements"));
        EXPECT_THAT(e.detail(), HasSubstr("falta o no es válido"));
    }
}

TEST(Unpack, ErrorsCarryTheirNamesAndUserTexts) {
    try {
        // Starts with the letters PK like a real ZIP, but has no directory to be found.
        unpack(bytesOf("PK no es un zip"));
        FAIL();
    } catch (const CorruptFileError& e) {
        EXPECT_EQ(e.name(), "CorruptFileError");
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
        // The reason inside the parentheses is left open.
        EXPECT_EQ(e.detail().rfind("no se pudo abrir el contenedor (", 0), 0u) << e.detail();
        EXPECT_EQ(e.userTitle, "Este proyecto no se puede abrir");
        EXPECT_EQ(
            e.userDetail,
            "El archivo está dañado o incompleto. Si lo tienes en Drive, prueba a abrirlo desde "
            "ahí: esa copia es independiente.");
        EXPECT_EQ(e.userAction, "none");
    }
    try {
        // The document is sound, so the version is the one thing left to object to. A newer format
        // gets its own error type, because the user is told to update and not that the file is
        // damaged.
        unpack(archiveOf({{"manifest.json", manifestText(7)}, {"document.json", documentText()}}));
        FAIL();
    } catch (const NewerSchemaError& e) {
        EXPECT_EQ(e.name(), "NewerSchemaError");
        EXPECT_STREQ(e.what(),
                     "El proyecto se creó con una versión más reciente de Murafel (formato 7, esta "
                     "versión entiende hasta 6). Actualiza la app para abrirlo.");
        EXPECT_EQ(e.fileVersion(), 7);
        EXPECT_EQ(e.supportedVersion(), 6);
        EXPECT_EQ(e.userTitle, "Este proyecto es de una versión más nueva");
        EXPECT_EQ(
            e.userDetail,
            "Se creó con una versión de Murafel posterior a esta. Actualiza la app para abrirlo; "
            "abrirlo a ciegas perdería lo que esta versión no entiende.");
        EXPECT_EQ(e.userAction, "update");
    }
}

// ---- entries ----

// A document with an image element showing each of these ids, and their records in the asset
// table.
std::string documentShowing(const std::vector<std::string>& ids) {
    // Appends to the sample document, so the sample's own elements and the image they show remain.
    // With no ids the result is the sample document unchanged.
    return documentWith([&](Json& d) {
        int n = 0;
        for (const auto& id : ids) {
            // Element ids count from 1 (imagen-1, imagen-2) and stay distinct from the asset ids,
            // so a match on the element's id could not pass for one on the asset's.
            d["elements"].push_back(toJson(imageElement("imagen-" + std::to_string(++n), id)));
            d["assets"][id] = Json{{"id", id},
                                   {"path", "assets/" + id},
                                   {"mimeType", "image/png"},
                                   {"width", 1},
                                   {"height", 1},
                                   {"byteSize", 1},
                                   {"source", {{"kind", "userFile"}, {"originalName", "x.png"}}}};
        }
    });
}

// One save point per preview, with ids s1, s2 and so on in the given order. The preview text goes
// in unchecked, so a test can name something that is not a preview.
std::string manifestWithPreviews(const std::vector<std::string>& previews) {
    Json points = Json::array();
    int n = 0;
    for (const auto& p : previews)
        points.push_back(Json{{"id", "s" + std::to_string(++n)},
                              {"label", "Uno"},
                              {"at", "2024-05-01T10:00:00.000Z"},
                              {"seq", 0},
                              {"preview", p}});
    return dumpCompact(
        Json{{"schemaVersion", 6}, {"projectId", "proyecto00000001"}, {"savePoints", points}});
}

// The document shows "a:b" and "../../fuera" too, so those are left out for their names and not
// for being unused. An exact prefix with nothing after it, and one in other capitals, do not count
// either.
TEST(Unpack, CollectsImagesByExactPrefixAndIgnoresEveryOtherName) {
    const Bytes container = archiveOf({
        {"manifest.json", manifestWithPreviews({"versions/s1.webp"})},
        {"document.json", documentShowing({"uno", "sub/carpeta.png", "a:b", "../../fuera"})},
        {"assets/", "solo el prefijo"},
        {"Assets/mayuscula", "otro caso"},
        {"assets/sub/carpeta.png", "con barra"},
        {"assets/uno", "primero"},
        {"assets/../../fuera", "escapa"},
        {"assets//raiz", "vacío"},
        {"assets/a:b", "un nombre que la copia de trabajo no puede guardar"},
        {"versions/", "solo el prefijo"},
        {"versions/s1.webp", "vista"},
        {"versions/../s2.webp", "escapa"},
        {"THUMBNAIL.PNG", "mayúsculas"},
        {"otro.txt", "ignorado"},
        {"thumbnail.png", "miniatura"},
        {"assets/uno", "segundo"},
    });
    const ProjectBundle bundle = unpack(container);
    // The result follows the archive, not the document, which shows "uno" first. Of the two
    // entries called "assets/uno" the later one wins. The image that the sample document itself
    // shows has no entry here, and that is no fault.
    EXPECT_EQ(readAll(bundle.assets),
              (NamedBytes{{"sub/carpeta.png", bytesOf("con barra")}, {"uno", bytesOf("segundo")}}));
    EXPECT_EQ(readAll(bundle.previews), (NamedBytes{{"s1.webp", bytesOf("vista")}}));
    EXPECT_EQ(bundle.thumbnail, bytesOf("miniatura"));
    EXPECT_TRUE(bundle.history.empty()) << "no history.ndjson: empty history";
}

TEST(Unpack, KeepsOnlyTheImagesSomethingNames) {
    // An image the document does not name, that no step of its history brings back and that no
    // save point shows can never be drawn: a file full of them must not fill the disk.
    const Project project = sampleProject();
    // The current document no longer has this element, but undoing the step would bring it back,
    // so its image has to be kept.
    Op removed = ops::ElementRemove{share(imageElement("quitada00000001", "deshecha0000001")), 4};
    const std::vector<HistoryEntry> history{
        HistoryEntry{1, at(1000), EntryKind::Do, "Quitar", removed, std::nullopt, std::nullopt}};
    Manifest manifest = sampleManifest(project);
    manifest.snapshotSeq = 1;
    // Names a preview that is not packed below: a save point without its picture is no fault, and
    // no entry is made up for it.
    manifest.savePoints.push_back(SavePoint{"otra000000000001", "Otra", at(3000), 1,
                                            std::string("versions/otra000000000001.webp")});
    // Each list holds something to keep and something to drop: "suelta" is shown by nothing, in
    // the document or the history, and "huerfana" is named by no save point.
    const Bytes container = pack(manifest, project, history,
                                 {{"imagen000000001", bytesOf("portada")},
                                  {"deshecha0000001", bytesOf("de la historia")},
                                  {"suelta000000001", std::vector<std::uint8_t>(1 << 20, 7)}},
                                 std::nullopt,
                                 {{"guardado00000001.webp", bytesOf("vista")},
                                  {"huerfana00000001.webp", bytesOf("sin punto")}},
                                 at());
    const ProjectBundle bundle = unpack(container);
    std::vector<std::string> assets, previews;
    for (const auto& f : bundle.assets) assets.push_back(f.name());
    for (const auto& f : bundle.previews) previews.push_back(f.name());
    // The kept images come in the archive's order.
    EXPECT_EQ(assets, (std::vector<std::string>{"imagen000000001", "deshecha0000001"}));
    EXPECT_EQ(previews, (std::vector<std::string>{"guardado00000001.webp"}));
}

TEST(Unpack, AnImageCountsAsShownOnlyWhereTheProjectCanDrawIt) {
    // Each case puts the id somewhere; only elements, gallery items, backgrounds and the
    // release's cover show an image, in the document or in any step of its history. An id that
    // merely appears in a name, a text or the asset table is just words: a file that spells a
    // huge entry's id in its title must not get that entry written to the disk.
    const std::string id = "x000000000000001";
    const ElementPtr image = share(imageElement("elemento0000001", id));
    // Works on a copy of the artboard, so the original stays without the background and can serve
    // as the other side of an update step.
    const auto withBackground = [&](const ArtboardPtr& a) {
        Artboard b = *a;
        b.background = ImageBackground{id, ImageFit::Cover, ImageEffects{}, std::nullopt};
        return ArtboardPtr::make(std::move(b));
    };
    const auto cover = [&] {
        Release r;
        r.provider = "itunes";
        r.title = "Disco";
        r.coverAssetId = id;
        return ReleasePtr::make(std::move(r));
    };
    const auto galleryItem = [&] {
        return LibraryItemPtr::make(LibraryItem{"galeria00000001", image, at()});
    };
    const Asset record{id, "assets/" + id, "image/png", 1, 1, 1, UserFileSource{"x.png"}};
    // One place where the id can stand, and whether standing there counts as showing the image.
    struct Case {
        const char* name;
        // Either edits the project or appends steps for its history. The project is a fresh sample
        // for each case, so cases do not affect one another.
        std::function<void(Project&, std::vector<Op>&)> place;
        bool shown;
    };
    const Case cases[] = {
        {"an image element", [&](Project& p, auto&) { p.elements = p.elements.inserted(0, image); },
         true},
        {"a gallery item",
         [&](Project& p, auto&) { p.library = Shared<Library>::make(Library{galleryItem()}); },
         true},
        {"an artboard's background",
         [&](Project& p, auto&) { p.artboards = {withBackground(p.artboards[0])}; }, true},
        {"the release's cover", [&](Project& p, auto&) { p.release = cover(); }, true},
        {"an element a step removed",
         [&](Project&, std::vector<Op>& h) {
             h.push_back(ops::ElementRemove{image, 0});
         },
         true},
        {"an element before a step changed it",
         [&](Project&, std::vector<Op>& h) {
             // Before the step the element is an image, after it a text. The image is found only
             // by looking at the before side, which is what an undo would restore.
             Element after = *image;
             after.body = TextBody{"ya no es una imagen", {}};
             h.push_back(ops::ElementUpdate{image->id, image, share(after)});
         },
         true},
        {"a background inside a batch",
         [&](Project& p, std::vector<Op>& h) {
             // The update sits inside a batch, so the search has to go down into the steps that a
             // batch holds. Here the image is on the after side, which a redo would restore.
             h.push_back(ops::Batch{"Fondo",
                                    {ops::ArtboardUpdate{p.artboards[0]->id, p.artboards[0],
                                                         withBackground(p.artboards[0])}}});
         },
         true},
        {"an artboard a step removed",
         [&](Project& p, std::vector<Op>& h) {
             h.push_back(ops::ArtboardRemove{withBackground(p.artboards[0]), 1});
         },
         true},
        {"a gallery item a step removed",
         [&](Project&, std::vector<Op>& h) {
             h.push_back(ops::LibraryRemove{galleryItem(), 0});
         },
         true},
        {"a cover a step replaced",
         [&](Project&, std::vector<Op>& h) {
             // Only the before side has the cover; after gets an empty ReleasePtr, so the step
             // takes the release away.
             ProjectFields before, after;
             before.release = cover();
             after.release = ReleasePtr();
             h.push_back(ops::ProjectUpdate{before, after});
         },
         true},
        {"the project's name", [&](Project& p, auto&) { p.name = id; }, false},
        {"a text element",
         [&](Project& p, auto&) {
             p.elements = p.elements.inserted(0, share(textElement("t", id)));
         },
         false},
        {"an element's name",
         [&](Project& p, auto&) {
             p.elements = p.elements.inserted(0, share(textElement(id, "Título")));
         },
         false},
        {"only the asset table",
         [&](Project& p, auto&) {
             p.assets = Shared<AssetMap>::make(AssetMap{{id, AssetPtr::make(record)}});
         },
         false},
        {"only a step that adds its record",
         [&](Project&, std::vector<Op>& h) { h.push_back(ops::AssetAdd{AssetPtr::make(record)}); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = sampleProject();
        std::vector<Op> ops;
        c.place(project, ops);
        std::vector<HistoryEntry> history;
        // The size is read before the new entry goes in, so the steps are numbered 1, 2 and so on
        // without gaps.
        for (const auto& op : ops)
            history.push_back(HistoryEntry{static_cast<long long>(history.size() + 1), at(1000),
                                           EntryKind::Do, "Paso", op, std::nullopt, std::nullopt});
        const ProjectBundle bundle =
            unpack(pack(sampleManifest(project), project, history,
                        {{"imagen000000001", bytesOf("portada")}, {id, Bytes(1 << 20, 7)}},
                        std::nullopt, {}, at()));
        // History lines that cannot be read are skipped. Without this check a lost step would let
        // the "not shown" cases pass for the wrong reason.
        ASSERT_EQ(bundle.history.size(), history.size()) << "every step read back";
        std::vector<std::string> assets;
        for (const auto& f : bundle.assets) assets.push_back(f.name());
        // The sample's own image is expected in each case, which shows that nothing here drops
        // images wholesale. The id under test was packed second, so it comes second.
        std::vector<std::string> expected{"imagen000000001"};
        if (c.shown) expected.push_back(id);
        EXPECT_EQ(assets, expected);
    }
}

// An archive of a sample project with these further entries after its texts; `shown` are the
// asset ids its image elements show.
Bytes projectArchive(std::vector<FixtureEntry> more, const std::vector<std::string>& shown = {},
                     const std::string& manifest = manifestText(6)) {
    // The shown ids decide whether an "assets/" entry is looked at: one that is not listed is left
    // out of the bundle, as the tests below use on purpose.
    std::vector<FixtureEntry> entries{
        storedEntry("manifest.json", toBytes(manifest)),
        storedEntry("document.json", toBytes(documentShowing(shown)))};
    for (auto& e : more) entries.push_back(std::move(e));
    return buildArchive(entries).bytes;
}

// Turns a refusal into its detail, so that a test can compare in one line. A container that is
// accepted gives "(accepted)", which matches no real detail. Other exceptions pass through and
// fail the test.
std::string corruptDetail(const Bytes& container) {
    try {
        unpack(container);
    } catch (const CorruptFileError& e) {
        return e.detail();
    }
    return "(accepted)";
}

// Pads with zeros up to total and never cuts: the maximum keeps a start that is already longer. A
// bare header thus becomes an entry of a chosen size.
Bytes withBytes(Bytes start, std::size_t total) {
    start.resize(std::max(start.size(), total), 0);
    return start;
}

TEST(Unpack, RefusesWhatNoProjectCouldHold) {
    // Entries whose stated sizes add up past a gigabyte: refused from the directory, before a
    // byte is inflated (the data here is not even a DEFLATE stream).
    std::vector<FixtureEntry> claims;
    for (const char* name : {"assets/uno", "assets/dos"}) {
        // States 600 MiB unpacked for 3 MiB of data, a ratio of 200 to 1, which DEFLATE can reach.
        // One alone would fit under the limit; two make 1200 MiB, or 1200 / 1024 = 1.17 GB, shown
        // as 1,2.
        FixtureEntry e{name, Bytes(3 << 20, 0xff), 8, 0, 0, 3 << 20, 600u << 20, {}};
        claims.push_back(e);
    }
    EXPECT_EQ(corruptDetail(projectArchive(claims, {"uno", "dos"})),
              "su contenido ocupa 1,2 GB sin comprimir y un proyecto de Murafel no pasa de 1,0 GB");

    // One picture larger than any image file the app reads, or declaring more pixels than it
    // can ever draw.
    const struct {
        const char* name;
        // A function and not a finished entry, because the loop needs the entry twice, once shown
        // and once not.
        std::function<FixtureEntry()> entry;
        const char* detail;
    } images[] = {
        {"257 MiB", [] { return zerosEntry("assets/grande", 257); },
         "la imagen «grande» ocupa 257,0 MB y Murafel no abre imágenes de más de 256,0 MB"},
        {"past the pixels",
         [] { return storedEntry("assets/grande", withBytes(pngHeader(16385, 16384), 4096)); },
         "la imagen «grande» dice medir 16385 × 16384 píxeles, más de los 16384 × 16384 que "
         "Murafel puede "
         "dibujar"},
        {"deflated, past the pixels",
         [] { return deflatedEntry("assets/grande", withBytes(pngHeader(100000, 2685), 1 << 20)); },
         "la imagen «grande» dice medir 100000 × 2685 píxeles, más de los 16384 × 16384 que "
         "Murafel "
         "puede dibujar"},
    };
    // 16385 × 16384 is one column too many. 100000 × 2685 gives 268,500,000 pixels, just above the
    // 268,435,456 of 16384 × 16384. In the deflated case the header has to be inflated before its
    // measurements can be read.
    for (const auto& c : images) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(corruptDetail(projectArchive({c.entry()}, {"grande"})), c.detail);
        // The same entry where nothing shows it is never copied, so it does no harm.
        EXPECT_TRUE(unpack(projectArchive({c.entry()})).assets.empty());
    }

    // At the bounds, and bytes that are no image at all, pass: the decoder has the last word.
    const ProjectBundle bundle = unpack(
        projectArchive({storedEntry("assets/limite", withBytes(pngHeader(16384, 16384), 100)),
                        zerosEntry("assets/pesada", 256),
                        storedEntry("assets/texto", bytesOf("no es una imagen"))},
                       {"limite", "pesada", "texto"}));
    ASSERT_EQ(bundle.assets.size(), 3u);
    EXPECT_EQ(bundle.assets[1].size(), std::uint64_t{256} << 20);
}

TEST(Unpack, LeavesOutAThumbnailOrAPreviewNoPictureCouldBe) {
    // The app draws both again; a missing one is no fault, so the project still opens.
    const Bytes gifHeader = {'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0};
    // The GIF header gives width and height as two bytes each, all 0xff: 65535 × 65535, far past
    // what can be drawn. The thumbnail is too large at 17 MiB. The second preview is an ordinary
    // one, to show that leaving out its neighbour does not take it along.
    const ProjectBundle bundle = unpack(projectArchive(
        {zerosEntry("thumbnail.png", 17), storedEntry("versions/s1.webp", withBytes(gifHeader, 64)),
         storedEntry("versions/s2.webp", withBytes(pngHeader(320, 320), 64))},
        {}, manifestWithPreviews({"versions/s1.webp", "versions/s2.webp"})));
    EXPECT_FALSE(bundle.thumbnail);
    ASSERT_EQ(bundle.previews.size(), 1u);
    EXPECT_EQ(bundle.previews[0].name(), "s2.webp");
    EXPECT_EQ(bundle.manifest.savePoints.size(), 2u) << "the save points stay";

    // The counterpart of the case above: a thumbnail of ordinary size and measurements is kept, so
    // the first was not dropped for being a thumbnail.
    const ProjectBundle small =
        unpack(projectArchive({storedEntry("thumbnail.png", withBytes(pngHeader(360, 360), 100))}));
    EXPECT_TRUE(small.thumbnail);
}

TEST(Unpack, ASummaryReadsNothingOfAnImageButItsHeader) {
    // The image's last byte disagrees with its CRC-32: only reading it all would tell.
    Bytes png = withBytes(pngHeader(64, 64), 3 << 20);
    FixtureEntry damaged = storedEntry("assets/foto", png);
    // Flipped after the entry was made, so the CRC is still that of the undamaged bytes. The entry
    // is stored, not deflated, so the damage changes one content byte and nothing else.
    damaged.stored.back() ^= 1;
    const Bytes container = projectArchive({damaged}, {"foto"});

    // Without verification the container opens and the size is known, but the fault goes unseen.
    // It is not lost: reading the asset throws, so callers of a summary must expect errors at that
    // point.
    const ProjectBundle summary = unpack(container, {.verifyEntries = false});
    ASSERT_EQ(summary.assets.size(), 1u);
    EXPECT_EQ(summary.assets[0].size(), png.size());
    // Copying it still finds the fault, and so does a full read.
    EXPECT_THROW(summary.assets[0].read(), CorruptFileError);
    EXPECT_THAT(corruptDetail(container), HasSubstr("CRC-32 incorrecto"));
}

TEST(Unpack, APreviewFieldThatNamesAnythingButAPreviewIsDropped) {
    const ProjectBundle bundle = unpack(archiveOf({
        {"manifest.json",
         manifestWithPreviews({"assets/imagen000000001", "versions/../document.json",
                               "versions/bien.webp", "thumbnail.png"})},
        {"document.json", documentText()},
        {"assets/imagen000000001", "portada"},
        {"versions/bien.webp", "vista"},
    }));
    ASSERT_EQ(bundle.manifest.savePoints.size(), 4u);
    EXPECT_FALSE(bundle.manifest.savePoints[0].preview);
    EXPECT_FALSE(bundle.manifest.savePoints[1].preview);
    EXPECT_EQ(bundle.manifest.savePoints[2].preview, "versions/bien.webp");
    EXPECT_FALSE(bundle.manifest.savePoints[3].preview);
    // The asset is here because the document shows it, not because a save point named it as its
    // preview.
    EXPECT_EQ(readAll(bundle.assets), (NamedBytes{{"imagen000000001", bytesOf("portada")}}));
}

TEST(Unpack, SkipsHistoryLinesItCannotRead) {
    const Project project = sampleProject();
    const auto history = sampleHistory(project, 3);
    // In order: a good line, an empty one, one of blanks with a carriage return, one nested 5000
    // deep, a good one, one that is not JSON, and the last. historyLine brings its own newline, so
    // the good lines are not glued to what follows.
    std::string lines = historyLine(history[0]) + "\n   \r\n" + "{\"seq\":" + deepArray(5000) +
                        "}\n" + historyLine(history[1]) + "no es json\n" + historyLine(history[2]);
    lines.resize(lines.size() - 10);  // the last line torn in mid-write
    const ProjectBundle bundle = unpack(archiveOf({{"manifest.json", manifestText(6)},
                                                   {"document.json", documentText()},
                                                   {"history.ndjson", lines}}));
    // The second good line comes after several bad ones and is still read: a bad line costs itself
    // and not the rest of the history.
    EXPECT_EQ(bundle.history, (std::vector<HistoryEntry>{history[0], history[1]}));
}

TEST(Unpack, TextThatIsNotValidUtf8IsDecodedLeniently) {
    Json manifest{{"schemaVersion", 6}, {"appVersion", "0.1"}};
    std::string text = manifest.dump();
    // 0xff cannot occur in UTF-8. It goes in after the dump, straight into the finished text, just
    // before the 0.1.
    text.insert(text.find("0.1"), "\xff");
    const ProjectBundle bundle =
        unpack(archiveOf({{"manifest.json", text}, {"document.json", documentText()}}));
    // The bad byte becomes U+FFFD, EF BF BD in UTF-8, and the text around it stays. The literal is
    // split because a hex escape takes in all the hex digits that follow: joined, \xbd would
    // swallow the 0.
    EXPECT_EQ(bundle.manifest.appVersion,
              "\xef\xbf\xbd"
              "0.1");
}

TEST(Unpack, BringsAVersion1ContainerUpToDate) {
    Json doc = toJson(sampleProject());
    // Takes the document back to the old form: badges had one iconColor in place of a variant and
    // a tint, stickers had neither outline nor shadow, and the library here is a value of the
    // wrong type.
    Json& badges = doc["elements"][1];
    badges.erase("iconVariant");
    badges.erase("iconTint");
    badges["iconColor"] = "#000000";
    Json& sticker = doc["elements"][2];
    sticker.erase("outline");
    sticker.erase("shadow");
    doc["library"] = "de otra época";

    // Copied after the changes above, so the step in the history holds the element in its old form
    // too.
    const Json oldBadges = badges;
    const std::string history =
        dumpCompact(
            Json{{"seq", 1},
                 {"at", "2024-05-01T10:00:00.000Z"},
                 {"kind", "do"},
                 {"label", "Añadir"},
                 {"op", Json{{"type", "element.add"}, {"element", oldBadges}, {"index", 1}}}}) +
        "\n";
    const ProjectBundle bundle = unpack(archiveOf({{"manifest.json", manifestText(1)},
                                                   {"document.json", doc.dump()},
                                                   {"history.ndjson", history}}));
    EXPECT_EQ(bundle.manifest.schemaVersion, 6);
    const auto* b = bundle.document.elements.at(1)->as<BadgesBody>();
    ASSERT_NE(b, nullptr);
    // Black as iconColor becomes the black variant with no tint, not a tint of #000000.
    EXPECT_EQ(b->iconVariant, IconVariant::Black);
    EXPECT_EQ(b->iconTint, std::nullopt);
    const auto* s = bundle.document.elements.at(2)->as<StickerBody>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->outline, std::nullopt);
    // A library that is not readable as one becomes an empty one and does not make the container
    // damaged.
    EXPECT_TRUE(bundle.document.library->empty());
    ASSERT_EQ(bundle.history.size(), 1u);
    const auto* add = bundle.history[0].op.as<ops::ElementAdd>();
    ASSERT_NE(add, nullptr);
    // The element inside the history step is brought up to date as well. Otherwise redoing the
    // step would put an element of the old form into a current document.
    EXPECT_EQ(add->element->as<BadgesBody>()->iconVariant, IconVariant::Black);
}

TEST(PreviewMimeType, GoesByTheLastExtensionInLowerCase) {
    // The last extension decides, in any mix of capitals, so "s1.png.gif" counts as a gif. What is
    // not recognised falls back to image/webp: gif, no extension at all, and also jpg, since only
    // the spelling jpeg is known. A folder before the name makes no difference.
    const std::pair<const char*, const char*> cases[] = {
        {"s1.webp", "image/webp"},   {"s1.JPEG", "image/jpeg"},          {"s1.png", "image/png"},
        {"s1.jpg", "image/webp"},    {"s1.png.gif", "image/webp"},       {"a.b.Png", "image/png"},
        {"sin-punto", "image/webp"}, {"versions/s1.jpeg", "image/jpeg"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(previewMimeType(name), mime) << name;
}

}  // namespace
}  // namespace murafel
