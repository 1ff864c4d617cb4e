/*
 * Converts operations, history entries and save points to JSON and back. Writing visits the op's
 * variant and stores its type name next to the fields of that alternative; reading picks the
 * alternative by that name and takes the same keys. Batches recurse in both directions. Readers
 * pass a Path along that grows with each nested key, so that an error can point at the spot in the
 * outermost record. Key names and type strings are the stored format, so writer and reader have to
 * change together.
 */
#include "document/op_json.h"

namespace murafel {

using jsonread::Object;
using jsonread::Path;

// Keeps three states apart: a field that is not part of the update gets no key, a field that is
// cleared gets null, and any other gets its value. Clearing the name gives {"name": null}, while
// an update that leaves it alone has no "name" at all.
Json toJson(const ProjectFields& f) {
    Json j = Json::object();
    if (f.name) j["name"] = *f.name ? Json(**f.name) : Json(nullptr);
    if (f.release) j["release"] = *f.release ? toJson(**f.release) : Json(nullptr);
    if (f.loopDurationMs) j["loopDurationMs"] = jsonNumber(*f.loopDurationMs);
    if (f.templateId) j["templateId"] = *f.templateId ? Json(**f.templateId) : Json(nullptr);
    if (f.backgroundMeta)
        j["backgroundMeta"] = *f.backgroundMeta ? toJson(**f.backgroundMeta) : Json(nullptr);
    return j;
}

// Handles are dereferenced without a check, so an op must have its element, artboard, asset or
// item set before it is written.
Json toJson(const Op& op) {
    Json j{{"type", op.type()}};
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, ops::ElementAdd> ||
                          std::is_same_v<T, ops::ElementRemove>) {
                j["element"] = toJson(*o.element);
                j["index"] = o.index;
            } else if constexpr (std::is_same_v<T, ops::ElementUpdate> ||
                                 std::is_same_v<T, ops::ArtboardUpdate>) {
                j["id"] = o.id;
                j["before"] = toJson(*o.before);
                j["after"] = toJson(*o.after);
            } else if constexpr (std::is_same_v<T, ops::ElementReorder>) {
                j["id"] = o.id;
                j["from"] = o.from;
                j["to"] = o.to;
            } else if constexpr (std::is_same_v<T, ops::ArtboardAdd> ||
                                 std::is_same_v<T, ops::ArtboardRemove>) {
                j["artboard"] = toJson(*o.artboard);
                j["index"] = o.index;
            } else if constexpr (std::is_same_v<T, ops::ArtboardSetPrimary>) {
                j["before"] = o.before;
                j["after"] = o.after;
            } else if constexpr (std::is_same_v<T, ops::AssetAdd> ||
                                 std::is_same_v<T, ops::AssetRemove>) {
                j["asset"] = toJson(*o.asset);
            } else if constexpr (std::is_same_v<T, ops::LibraryAdd> ||
                                 std::is_same_v<T, ops::LibraryRemove>) {
                j["item"] = toJson(*o.item);
                j["index"] = o.index;
            } else if constexpr (std::is_same_v<T, ops::ProjectUpdate>) {
                j["before"] = toJson(o.before);
                j["after"] = toJson(o.after);
            } else {
                // The label is stored because it is the only source of a batch's text; other ops
                // derive theirs from their fields.
                j["label"] = o.label;
                Json list = Json::array();
                // Array order is the order of application, so it has to survive storage.
                for (const auto& inner : o.ops) list.push_back(toJson(inner));
                j["ops"] = std::move(list);
            }
        },
        op.v);
    return j;
}

Json toJson(const HistoryEntry& e) {
    Json j{{"seq", e.seq},
           {"at", formatIsoTime(e.at)},
           {"kind", toString(e.kind)},
           {"label", e.label},
           {"op", toJson(e.op)}};
    // Optional fields are left out when empty instead of being written as null; the reader accepts
    // both forms.
    if (e.mergeKey) j["mergeKey"] = *e.mergeKey;
    if (e.ref) j["ref"] = *e.ref;
    return j;
}

Json toJson(const SavePoint& s) {
    Json j{{"id", s.id}, {"label", s.label}, {"at", formatIsoTime(s.at)}, {"seq", s.seq}};
    if (s.preview) j["preview"] = *s.preview;
    return j;
}

// Mirror of toJson for ProjectFields: a missing key leaves the outer optional empty, and null sets
// it with nothing inside. Merging the two cases would turn "leave alone" into "clear" when the op
// is applied.
ProjectFields projectFieldsFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    ProjectFields f;
    if (o.has("name")) f.name = o.nullableString("name");
    if (const Json* r = o.find("release")) {
        // An explicit null becomes an empty handle inside a set optional, which removes the
        // release when applied.
        f.release = r->is_null()
                        ? ReleasePtr()
                        : ReleasePtr::make(jsonread::releaseFromJson(*r, path / "release"));
    }
    if (o.has("loopDurationMs")) f.loopDurationMs = o.number("loopDurationMs");
    if (o.has("templateId")) f.templateId = o.nullableString("templateId");
    if (const Json* m = o.find("backgroundMeta")) {
        // Both branches have to yield the inner optional, so that assigning it sets the outer one
        // even for null.
        f.backgroundMeta = m->is_null()
                               ? std::optional<BackgroundMeta>()
                               : jsonread::backgroundMetaFromJson(*m, path / "backgroundMeta");
    }
    return f;
}

namespace {

// Extends the path by the key before parsing, so an error inside "before" is told apart from one
// inside "after".
ElementPtr elementField(const Object& o, std::string_view key) {
    return ElementPtr::make(jsonread::elementFromJson(o.required(key), o.path() / key));
}
ArtboardPtr artboardField(const Object& o, std::string_view key) {
    return ArtboardPtr::make(jsonread::artboardFromJson(o.required(key), o.path() / key));
}

}  // namespace

// The strings must match the table in Op::type(). Element ops read their index without a fallback,
// while artboard and library ops pass 0 for a missing one.
Op opFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    const std::string type = o.string("type");
    if (type == "element.add")
        return ops::ElementAdd{elementField(o, "element"), o.integer("index")};
    if (type == "element.remove")
        return ops::ElementRemove{elementField(o, "element"), o.integer("index")};
    if (type == "element.update")
        return ops::ElementUpdate{o.string("id"), elementField(o, "before"),
                                  elementField(o, "after")};
    if (type == "element.reorder")
        return ops::ElementReorder{o.string("id"), o.integer("from"), o.integer("to")};
    if (type == "artboard.add")
        return ops::ArtboardAdd{artboardField(o, "artboard"), o.integer("index", 0)};
    if (type == "artboard.remove")
        return ops::ArtboardRemove{artboardField(o, "artboard"), o.integer("index", 0)};
    if (type == "artboard.update")
        return ops::ArtboardUpdate{o.string("id"), artboardField(o, "before"),
                                   artboardField(o, "after")};
    if (type == "artboard.setPrimary")
        return ops::ArtboardSetPrimary{o.string("before"), o.string("after")};
    if (type == "asset.add" || type == "asset.remove") {
        // Add and remove store the same fields, so the asset is parsed once and the type only
        // decides which record wraps it.
        auto asset = AssetPtr::make(jsonread::assetFromJson(o.required("asset"), path / "asset"));
        if (type == "asset.add") return ops::AssetAdd{asset};
        return ops::AssetRemove{asset};
    }
    if (type == "library.add" || type == "library.remove") {
        auto item =
            LibraryItemPtr::make(jsonread::libraryItemFromJson(o.required("item"), path / "item"));
        if (type == "library.add") return ops::LibraryAdd{item, o.integer("index", 0)};
        return ops::LibraryRemove{item, o.integer("index", 0)};
    }
    if (type == "project.update")
        return ops::ProjectUpdate{projectFieldsFromJson(o.required("before"), path / "before"),
                                  projectFieldsFromJson(o.required("after"), path / "after")};
    if (type == "batch") {
        ops::Batch batch{o.string("label", ""), {}};
        const Json& list = o.required("ops");
        const Path listPath = path / "ops";
        // fail must not return, since the loop below indexes list as an array.
        if (!list.is_array()) jsonread::fail(listPath);
        batch.ops.reserve(list.size());
        // Each inner op gets its position in the path, so an unknown type in the second op is
        // reported under "ops", index 1, "type". Nested batches extend the path further.
        for (std::size_t i = 0; i < list.size(); ++i)
            batch.ops.push_back(opFromJson(list[i], listPath[static_cast<long>(i)]));
        return batch;
    }
    // Reached for an unknown type. There is no return value after this, so it also depends on fail
    // not returning.
    jsonread::fail(path / "type");
}

Op opFromJson(const Json& json) { return opFromJson(json, Path{}); }

// seq, kind and op are read without a fallback, while a missing time or label gets a default.
HistoryEntry historyEntryFromJson(const Json& json) {
    const Path root{};
    Object o(json, root);
    HistoryEntry e;
    e.seq = o.integer("seq");
    e.at = o.time("at", Time{});
    e.kind = o.enumeration<EntryKind>("kind");
    e.label = o.string("label", "");
    e.op = opFromJson(o.required("op"), root / "op");
    // The null test comes first because find also yields a key whose value is null; such a key
    // counts as absent and leaves the optional empty.
    if (const Json* k = o.find("mergeKey"); k && !k->is_null()) e.mergeKey = o.string("mergeKey");
    if (const Json* r = o.find("ref"); r && !r->is_null()) e.ref = o.integer("ref");
    return e;
}

// Only the id is read without a fallback. A missing seq becomes 0, and a null preview counts as
// none.
SavePoint savePointFromJson(const Json& json) {
    const Path root{};
    Object o(json, root);
    SavePoint s;
    s.id = o.string("id");
    s.label = o.string("label", "");
    s.at = o.time("at", Time{});
    s.seq = o.integer("seq", 0);
    if (const Json* p = o.find("preview"); p && !p->is_null()) s.preview = o.string("preview");
    return s;
}

}  // namespace murafel
