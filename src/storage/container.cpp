#include "storage/container.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

#include "editing/history_log.h"
#include "editing/op_json.h"
#include "storage/migrations.h"
#include "storage/zip.h"

namespace murafel {

namespace {

constexpr std::array<std::string_view, 7> kManifestFields = {
    "schemaVersion", "appVersion", "createdAt", "updatedAt", "projectId", "snapshotSeq", "savePoints"};

// Real documents nest a handful of levels; a hostile one nested thousands deep would exhaust
// the stack in the recursive copies and readers that follow parsing.
constexpr std::size_t kMaxNesting = 256;

struct TooDeep {};

// Parsed JSON, or nothing when the text is not JSON or nests too deep.
std::optional<Json> parseEntryJson(std::string_view text) {
    try {
        Json parsed = Json::parse(
            text,
            [](int depth, Json::parse_event_t, Json&) {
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

// Blanks every line that nests deeper than kMaxNesting, so the lenient history reader skips it
// like any other unreadable line.
std::string withoutDeepLines(std::string_view text) {
    std::string out(text);
    std::size_t lineStart = 0;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    bool tooDeep = false;
    for (std::size_t i = 0; i <= out.size(); ++i) {
        if (i == out.size() || out[i] == '\n') {
            if (tooDeep) std::fill(out.begin() + lineStart, out.begin() + i, ' ');
            lineStart = i + 1;
            depth = 0;
            inString = escaped = tooDeep = false;
            continue;
        }
        const char c = out[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) tooDeep = true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return out;
}

const Json* findField(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Assets and previews are keyed by the rest of their names, which whoever opens the bundle
// uses as file names in the working store; a key that could leave that folder is dropped.
bool safeKey(std::string_view key) {
    if (key.empty() || key.front() == '/') return false;
    if (key.find('\\') != std::string_view::npos || key.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        const std::string_view segment = key.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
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
            if (std::find(kManifestFields.begin(), kManifestFields.end(), key) == kManifestFields.end())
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
    const auto text = [](const Json* v) { return v && v->is_string() ? v->get<std::string>() : ""; };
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
                m.savePoints.push_back(savePointFromJson(item));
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

Bytes pack(const Manifest& manifest, const Project& document,
           const std::vector<HistoryEntry>& history, const NamedBytes& assets,
           const std::optional<Bytes>& thumbnail, const NamedBytes& previews, Time packedAt) {
    Manifest current = manifest;
    current.schemaVersion = kSchemaVersion;
    const Bytes manifestText = toBytes(dumpIndented(toJson(current)));
    const Bytes documentText = toBytes(dumpCompact(toJson(document)));
    const Bytes historyText = toBytes(writeHistoryLines(history));

    std::vector<zip::WriteEntry> entries;
    entries.reserve(3 + assets.size() + 1 + previews.size());
    entries.push_back({std::string(kManifestEntry), manifestText, zip::Method::Deflate});
    entries.push_back({std::string(kDocumentEntry), documentText, zip::Method::Deflate});
    entries.push_back({std::string(kHistoryEntry), historyText, zip::Method::Deflate});
    for (const auto& [id, bytes] : assets)
        entries.push_back({std::string(kAssetPrefix) + id, bytes, zip::Method::Stored});
    if (thumbnail) entries.push_back({std::string(kThumbnailEntry), *thumbnail, zip::Method::Stored});
    for (const auto& [name, bytes] : previews)
        entries.push_back({std::string(kPreviewPrefix) + name, bytes, zip::Method::Stored});
    return zip::write(entries, packedAt);
}

ProjectBundle unpack(const Bytes& container) {
    // 1. The archive's directory and entries.
    std::vector<zip::Entry> entries;
    try {
        entries = zip::read(container);
    } catch (const zip::ZipError& e) {
        const std::string reason = e.what();
        throw CorruptFileError("no se pudo abrir el contenedor (" +
                               (reason.empty() ? std::string("desconocido") : reason) + ")");
    }
    const auto entry = [&](std::string_view name) -> const Bytes* {
        for (const auto& e : entries)
            if (e.name == name) return &e.data;
        return nullptr;
    };
    const auto parsed = [&](std::string_view name) {
        const Bytes* bytes = entry(name);
        if (!bytes) throw CorruptFileError("falta " + std::string(name));
        auto json = parseEntryJson(zip::decodeUtf8(*bytes));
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

    // 8. The history, lenient line by line.
    if (const Bytes* history = entry(kHistoryEntry)) {
        auto lines = readHistoryJsonLines(withoutDeepLines(zip::decodeUtf8(*history)));
        bundle.history =
            historyEntriesFromJson(migrateHistory(std::move(lines.entries), version)).entries;
    }

    // 9. Images.
    for (auto& e : entries) {
        const std::string_view name = e.name;
        if (name.size() > kAssetPrefix.size() && name.starts_with(kAssetPrefix)) {
            const auto key = name.substr(kAssetPrefix.size());
            if (safeKey(key)) bundle.assets.emplace_back(std::string(key), std::move(e.data));
        } else if (name.size() > kPreviewPrefix.size() && name.starts_with(kPreviewPrefix)) {
            const auto key = name.substr(kPreviewPrefix.size());
            if (safeKey(key)) bundle.previews.emplace_back(std::string(key), std::move(e.data));
        } else if (name == kThumbnailEntry) {
            bundle.thumbnail = std::move(e.data);
        }
    }

    // 10.
    bundle.manifest = manifestFromJson(manifestJson);
    bundle.manifest.schemaVersion = kSchemaVersion;
    return bundle;
}

std::string previewMimeType(std::string_view entryName) {
    const auto dot = entryName.rfind('.');
    std::string ext(dot == std::string_view::npos ? entryName : entryName.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "jpeg") return "image/jpeg";
    if (ext == "png") return "image/png";
    return "image/webp";
}

}  // namespace murafel
