#include "storage/container.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "document/history_log.h"
#include "document/op_json.h"
#include "model/display_format.h"
#include "model/unicode_text.h"
#include "storage/image_header.h"
#include "storage/migrations.h"
#include "storage/project_store.h"
#include "storage/zip.h"

namespace murafel {

namespace {

constexpr std::array<std::string_view, 7> kManifestFields = {
    "schemaVersion", "appVersion",  "createdAt", "updatedAt",
    "projectId",     "snapshotSeq", "savePoints"};

// Real documents nest a handful of levels; a hostile one nested thousands deep would exhaust
// the stack in the recursive copies and readers that follow parsing.
constexpr std::size_t kMaxNesting = 256;

// Carries nothing: it is thrown by the parse callback and caught in parseEntryJson, so it never
// reaches a caller.
struct TooDeep {};

// Parsed JSON, or nothing when the text is not JSON or nests too deep.
std::optional<Json> parseEntryJson(std::string_view text) {
    try {
        Json parsed = Json::parse(
            text,
            [](int depth, Json::parse_event_t, Json&) {
                // Throwing ends the parse at once. Returning false would just discard the value
                // and let the parser go on through the rest of the text. The final `false`
                // argument of parse silences the parser's own errors, not this exception.
                if (static_cast<std::size_t>(depth) > kMaxNesting) throw TooDeep{};
                return true;
            },
            false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

// Gives nullptr for a missing key and for a value that is not an object, so callers need no type
// check first. A field holding null is still found. The pointer leads into `object` and must not
// outlive it.
const Json* findField(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The ids of the images a project shows: its elements (gallery items included), its artboards'
// backgrounds and its release's cover, which a template lays out again. Nothing else makes an
// image worth copying: the asset table only describes images, and an id met in a name or a
// text is just words.
using IdSet = std::unordered_set<std::string>;

void collectShown(const ElementPtr& element, IdSet& out) {
    if (!element) return;
    if (const auto* image = element->as<ImageBody>()) out.insert(image->assetId);
}

void collectShown(const ArtboardPtr& artboard, IdSet& out) {
    if (!artboard) return;
    if (const auto* image = std::get_if<ImageBackground>(&artboard->background))
        out.insert(image->assetId);
}

void collectShown(const ReleasePtr& release, IdSet& out) {
    if (release && release->coverAssetId) out.insert(*release->coverAssetId);
}

void collectShown(const Project& p, IdSet& out) {
    for (const auto& element : p.elements) collectShown(element, out);
    for (const auto& artboard : p.artboards) collectShown(artboard, out);
    for (const auto& item : *p.library)
        if (item) collectShown(item->element, out);
    collectShown(p.release, out);
}

// What an operation adds or takes away: undoing or redoing it, or going back to a save point,
// shows those images again.
void collectShown(const Op& op, IdSet& out) {
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, ops::ElementAdd> ||
                          std::is_same_v<T, ops::ElementRemove>) {
                collectShown(o.element, out);
            } else if constexpr (std::is_same_v<T, ops::ElementUpdate> ||
                                 std::is_same_v<T, ops::ArtboardUpdate>) {
                collectShown(o.before, out);
                collectShown(o.after, out);
            } else if constexpr (std::is_same_v<T, ops::ArtboardAdd> ||
                                 std::is_same_v<T, ops::ArtboardRemove>) {
                collectShown(o.artboard, out);
            } else if constexpr (std::is_same_v<T, ops::LibraryAdd> ||
                                 std::is_same_v<T, ops::LibraryRemove>) {
                if (o.item) collectShown(o.item->element, out);
            } else if constexpr (std::is_same_v<T, ops::ProjectUpdate>) {
                if (o.before.release) collectShown(*o.before.release, out);
                if (o.after.release) collectShown(*o.after.release, out);
            } else if constexpr (std::is_same_v<T, ops::Batch>) {
                for (const auto& inner : o.ops) collectShown(inner, out);
            }
        },
        op.v);
}

CorruptFileError archiveFault(const std::exception& e) {
    const std::string reason = e.what();
    return CorruptFileError("no se pudo abrir el contenedor (" +
                            (reason.empty() ? std::string("desconocido") : reason) + ")");
}

// The bytes of a container and its directory, shared by the images that still refer to it.
struct OpenedArchive {
    explicit OpenedArchive(Bytes container) : bytes(std::move(container)), archive(bytes) {}
    // Members are initialised in declaration order, so `bytes` must stay above `archive`, which is
    // built from it.
    Bytes bytes;
    zip::Archive archive;
};

// Why an image cannot be what it claims, or none: its stated size past `maxBytes`, or a header
// that declares more pixels than any picture can have.
std::optional<std::string> imageFault(const zip::Archive& archive, const zip::EntryInfo& entry,
                                      std::uint64_t maxBytes) {
    if (entry.size > maxBytes)
        return "ocupa " + formatByteSize(static_cast<double>(entry.size)) +
               " y Murafel no abre imágenes de más de " +
               formatByteSize(static_cast<double>(maxBytes));
    const auto header = readImageHeader(archive.readStart(entry, kImageHeaderBytes));
    if (header && std::uint64_t{header->width} * header->height > kMaxImagePixels)
        return "dice medir " + std::to_string(header->width) + " × " +
               std::to_string(header->height) +
               " píxeles, más de los 16384 × 16384 que Murafel puede dibujar";
    return std::nullopt;
}

// The reader captures the shared pointer and its own copy of the entry, so it works after unpack
// has returned. The container's bytes stay in memory until the last such file, or copy of one, is
// gone.
BundleFile archivedFile(const std::shared_ptr<const OpenedArchive>& opened, std::string key,
                        const zip::EntryInfo& entry) {
    return BundleFile(std::move(key), entry.size, [opened, entry](const ByteSink& sink) {
        try {
            opened->archive.stream(entry, sink);
        } catch (const zip::ZipError& e) {
            throw archiveFault(e);
        }
    });
}

}  // namespace

CorruptFileError::CorruptFileError(const std::string& detail)
    : MurafelFileError("El archivo .murafel está dañado: " + detail, "CorruptFileError"),
      detail_(detail) {
    userTitle = "Este proyecto no se puede abrir";
    userDetail =
        "El archivo está dañado o incompleto. Si lo tienes en Drive, prueba a abrirlo desde ahí: "
        "esa copia es independiente.";
    userAction = "none";
}

NewerSchemaError::NewerSchemaError(double fileVersion, int supportedVersion)
    : MurafelFileError("El proyecto se creó con una versión más reciente de Murafel (formato " +
                           jsNumberText(fileVersion) + ", esta versión entiende hasta " +
                           std::to_string(supportedVersion) + "). Actualiza la app para abrirlo.",
                       "NewerSchemaError"),
      fileVersion_(fileVersion),
      supportedVersion_(supportedVersion) {
    userTitle = "Este proyecto es de una versión más nueva";
    userDetail =
        "Se creó con una versión de Murafel posterior a esta. Actualiza la app para abrirlo; "
        "abrirlo a ciegas perdería lo que esta versión no entiende.";
    userAction = "update";
}

Json toJson(const Manifest& m) {
    Json savePoints = Json::array();
    for (const auto& s : m.savePoints) savePoints.push_back(toJson(s));
    Json j{{"schemaVersion", m.schemaVersion},
           {"appVersion", m.appVersion},
           {"createdAt", formatIsoTime(m.createdAt)},
           {"updatedAt", formatIsoTime(m.updatedAt)},
           {"projectId", m.projectId},
           {"snapshotSeq", m.snapshotSeq},
           {"savePoints", std::move(savePoints)}};
    if (m.unknown.is_object())
        for (const auto& [key, value] : m.unknown.items())
            if (std::find(kManifestFields.begin(), kManifestFields.end(), key) ==
                kManifestFields.end())
                j[key] = value;
    return j;
}

Manifest manifestFromJson(const Json& json) {
    Manifest m;
    if (!json.is_object()) return m;
    const auto whole = [](const Json* v, long long fallback) {
        if (!v || !v->is_number()) return fallback;
        if (v->is_number_integer()) return v->get<long long>();
        const double d = v->get<double>();
        return d >= -9.2e18 && d <= 9.2e18 ? static_cast<long long>(d) : fallback;
    };
    const auto text = [](const Json* v) {
        return v && v->is_string() ? v->get<std::string>() : "";
    };
    const auto time = [&](const Json* v) {
        if (!v || !v->is_string()) return Time{};
        return parseIsoTime(v->get_ref<const std::string&>()).value_or(Time{});
    };
    m.schemaVersion = whole(findField(json, "schemaVersion"), kSchemaVersion);
    m.appVersion = text(findField(json, "appVersion"));
    m.createdAt = time(findField(json, "createdAt"));
    m.updatedAt = time(findField(json, "updatedAt"));
    m.projectId = text(findField(json, "projectId"));
    m.snapshotSeq = whole(findField(json, "snapshotSeq"), 0);
    if (const Json* list = findField(json, "savePoints"); list && list->is_array()) {
        for (const auto& item : *list) {
            try {
                SavePoint point = savePointFromJson(item);
                // A preview that names anything but a preview entry is dropped: deleting the
                // save point, or pruning old previews, must never delete a project's image.
                if (point.preview && !isPreviewEntryName(*point.preview)) point.preview.reset();
                m.savePoints.push_back(std::move(point));
            } catch (const StoredFormError&) {
                // An unreadable save point is dropped; the others stay usable.
            }
        }
    }
    for (const auto& [key, value] : json.items())
        if (std::find(kManifestFields.begin(), kManifestFields.end(), key) == kManifestFields.end())
            m.unknown[key] = value;
    return m;
}

void packTo(const ByteSink& sink, const Manifest& manifest, const Project& document,
            const std::vector<HistoryEntry>& history, const PackImages& images, Time packedAt) {
    Manifest current = manifest;
    current.schemaVersion = kSchemaVersion;
    const auto bytesOf = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    zip::Writer writer(sink, packedAt);
    writer.add(kManifestEntry, bytesOf(dumpIndented(toJson(current))), zip::Method::Deflate);
    writer.add(kDocumentEntry, bytesOf(dumpCompact(toJson(document))), zip::Method::Deflate);
    writer.add(kHistoryEntry, bytesOf(writeHistoryLines(history)), zip::Method::Deflate);
    if (images)
        images([&](std::string_view name, std::span<const std::uint8_t> bytes) {
            writer.add(name, bytes, zip::Method::Stored);
        });
    writer.finish();
}

Bytes pack(const Manifest& manifest, const Project& document,
           const std::vector<HistoryEntry>& history, const NamedBytes& assets,
           const std::optional<Bytes>& thumbnail, const NamedBytes& previews, Time packedAt) {
    // The images are in memory already: the buffer is made once at its whole size.
    std::size_t size = 0;
    for (const auto& [name, bytes] : assets) size += bytes.size() + 2 * name.size() + 100;
    for (const auto& [name, bytes] : previews) size += bytes.size() + 2 * name.size() + 100;
    if (thumbnail) size += thumbnail->size() + 100;
    Bytes out;
    out.reserve(size + (std::size_t(1) << 16));
    preferLargePages(out.data(), out.capacity());
    packTo(
        [&out](std::span<const std::uint8_t> piece) {
            out.insert(out.end(), piece.begin(), piece.end());
        },
        manifest, document, history,
        [&](const PackImage& each) {
            for (const auto& [id, bytes] : assets) each(std::string(kAssetPrefix) + id, bytes);
            if (thumbnail) each(kThumbnailEntry, *thumbnail);
            for (const auto& [name, bytes] : previews)
                each(std::string(kPreviewPrefix) + name, bytes);
        },
        packedAt);
    return out;
}

BundleFile::BundleFile(std::string name, Bytes bytes)
    : name_(std::move(name)), size_(bytes.size()) {
    // The size was taken in the initialiser list, before this move empties `bytes`. Copies of the
    // BundleFile share this one buffer.
    auto shared = std::make_shared<const Bytes>(std::move(bytes));
    copy_ = [shared](const ByteSink& sink) {
        if (sink) sink(*shared);
    };
}

BundleFile::BundleFile(std::string name, std::uint64_t size,
                       std::function<void(const ByteSink&)> copy)
    : name_(std::move(name)), size_(size), copy_(std::move(copy)) {}

Bytes BundleFile::read() const {
    Bytes out;
    copyTo([&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    return out;
}

// Holds all the images in memory at once, which copyTo avoids. The order of the files is kept, and
// the first one that fails ends the whole read.
NamedBytes readAll(const BundleFiles& files) {
    NamedBytes out;
    out.reserve(files.size());
    for (const auto& f : files) out.emplace_back(f.name(), f.read());
    return out;
}

// Accepts "versions/a.webp" when isValidEntryName does too; refuses "versions/",
// "versions/a/b.webp" and "assets/a.webp".
bool isPreviewEntryName(std::string_view name) {
    if (!name.starts_with(kPreviewPrefix)) return false;
    const std::string_view file = name.substr(kPreviewPrefix.size());
    return isValidEntryName(name) && !file.empty() && file.find('/') == std::string_view::npos;
}

ProjectBundle unpack(Bytes container, const UnpackOptions& options) {
    // 1. The archive's directory, and what its entries would take once inflated, before any of
    // them is touched.
    std::shared_ptr<const OpenedArchive> opened;
    try {
        opened = std::make_shared<const OpenedArchive>(std::move(container));
    } catch (const zip::ZipError& e) {
        throw archiveFault(e);
    }
    const zip::Archive& archive = opened->archive;
    std::uint64_t total = 0;
    for (const auto& e : archive.entries()) total += e.size;
    if (total > kMaxContainerSize)
        throw CorruptFileError("su contenido ocupa " + formatByteSize(static_cast<double>(total)) +
                               " sin comprimir y un proyecto de Murafel no pasa de " +
                               formatByteSize(static_cast<double>(kMaxContainerSize)));
    // Every entry inflated and checked once, without keeping anything, so a damaged entry fails
    // the open before anything is written.
    if (options.verifyEntries) {
        try {
            archive.verify();
        } catch (const zip::ZipError& e) {
            throw archiveFault(e);
        }
    }
    const auto guarded = [](auto&& read) {
        try {
            return read();
        } catch (const zip::ZipError& e) {
            throw archiveFault(e);
        }
    };
    const auto text = [&](std::string_view name) -> std::optional<std::string> {
        const zip::EntryInfo* entry = archive.find(name);
        if (!entry) return std::nullopt;
        return guarded([&] { return sanitizeUtf8(asText(archive.read(*entry))); });
    };
    const auto parsed = [&](std::string_view name) {
        const auto content = text(name);
        if (!content) throw CorruptFileError("falta " + std::string(name));
        auto json = parseEntryJson(*content);
        if (!json) throw CorruptFileError(std::string(name) + " no es JSON válido");
        return std::move(*json);
    };

    // 2–4. The manifest and its schema version.
    const Json manifestJson = parsed(kManifestEntry);
    const Json* stated = findField(manifestJson, "schemaVersion");
    if (!stated || !stated->is_number())
        throw CorruptFileError(std::string(kManifestEntry) + " sin schemaVersion");
    const Json version = *stated;

    // 5–7. The document, migrated and checked, then typed.
    Json documentJson = migrateDocument(parsed(kDocumentEntry), version);
    ProjectBundle bundle;
    try {
        bundle.document = projectFromJson(documentJson);
    } catch (const StoredFormError& e) {
        throw CorruptFileError(e.what());
    }
    bundle.manifest = manifestFromJson(manifestJson);
    bundle.manifest.schemaVersion = kSchemaVersion;
    // The manifest's id names the working copy and the recent entry; a file whose two ids
    // disagree would show up as two projects. An old file without one takes the document's.
    if (bundle.manifest.projectId.empty()) bundle.manifest.projectId = bundle.document.id;
    if (bundle.manifest.projectId != bundle.document.id)
        throw CorruptFileError("el manifiesto y el documento son de proyectos distintos");
    // The id names a folder of the working area.
    if (!isValidProjectId(bundle.manifest.projectId))
        throw CorruptFileError("el identificador del proyecto no es válido");

    // 8. The history, lenient line by line.
    if (const auto history = text(kHistoryEntry)) {
        auto lines = readHistoryJsonLines(*history);
        std::vector<Json> migrated = migrateHistory(std::move(lines.entries), version);
        auto typed = historyEntriesFromJson(migrated);
        bundle.history = std::move(typed.entries);
        bundle.skippedHistoryLines = lines.skipped + typed.skipped;
    }

    // 9. Images: only those the project shows, now or at some step of its history, or that a
    // save point names, and only under names the working store can hold (others are skipped
    // like any unknown entry). An image the project shows must be one it can show; a thumbnail
    // or a preview that cannot be is left out, as the app would draw it again.
    IdSet shown;
    collectShown(bundle.document, shown);
    for (const auto& entry : bundle.history) collectShown(entry.op, shown);
    std::unordered_set<std::string> previewNames;
    for (const auto& point : bundle.manifest.savePoints)
        if (point.preview) previewNames.insert(point.preview->substr(kPreviewPrefix.size()));
    for (const auto& e : archive.entries()) {
        const std::string_view name = e.name;
        if (!isValidEntryName(name)) continue;
        if (name.size() > kAssetPrefix.size() && name.starts_with(kAssetPrefix)) {
            std::string key(name.substr(kAssetPrefix.size()));
            if (!shown.count(key)) continue;
            if (auto fault = guarded([&] { return imageFault(archive, e, kMaxImageBytes); }))
                throw CorruptFileError("la imagen «" + key + "» " + *fault);
            bundle.assets.push_back(archivedFile(opened, std::move(key), e));
        } else if (name.size() > kPreviewPrefix.size() && name.starts_with(kPreviewPrefix)) {
            std::string key(name.substr(kPreviewPrefix.size()));
            if (!previewNames.count(key) ||
                guarded([&] { return imageFault(archive, e, kMaxImageBytes); }))
                continue;
            bundle.previews.push_back(archivedFile(opened, std::move(key), e));
        } else if (name == kThumbnailEntry) {
            if (guarded([&] { return imageFault(archive, e, kMaxThumbnailBytes); })) continue;
            bundle.thumbnail = guarded([&] { return archive.read(e); });
        }
    }
    // 10.
    return bundle;
}

std::string previewMimeType(std::string_view entryName) {
    // Without a dot the whole name is taken as the extension, so "png" gives "image/png", and
    // "versions/A.JPEG" gives "image/jpeg".
    const auto dot = entryName.rfind('.');
    std::string ext(dot == std::string_view::npos ? entryName : entryName.substr(dot + 1));
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "jpeg") return "image/jpeg";
    if (ext == "png") return "image/png";
    return "image/webp";
}

}  // namespace murafel
