// Stored forms of elements, artboards, assets and the project.

#include "model/json.h"
#include "model/json_internal.h"

namespace murafel {

using jsonread::Object;
using jsonread::Path;

namespace {

// An empty optional is written as an explicit null, so the key is still present in the record.
// Strings have no toJson overload here and are returned as they are; other types go through their
// own overload.
template <class T>
Json orNull(const std::optional<T>& v) {
    if (!v) return nullptr;
    if constexpr (std::is_same_v<T, std::string>)
        return *v;
    else
        return toJson(*v);
}

// Unlike orNull, this leaves the key out when there is no animation. Nothing is lost on a round
// trip, because animationField reads an absent key and a null alike as none.
void addAnimation(Json& j, const std::optional<Animation>& animation) {
    if (animation) j["animation"] = toJson(*animation);
}

}  // namespace

// Json is an ordered type, so the statement order here is the stored order: id, name and type,
// then the fields of the body, then the fields shared by all elements. Moving a line changes the
// text that is written.
Json toJson(const Element& e) {
    Json j{{"id", e.id}, {"name", e.name}, {"type", toString(e.type())}};
    std::visit(
        [&](const auto& b) {
            using B = std::decay_t<decltype(b)>;
            // The branch is picked at compile time for each alternative of the body. A body type
            // without its own branch lands in the final else, which compiles only if that type has
            // a `children` member that converts to JSON.
            if constexpr (std::is_same_v<B, TextBody>) {
                j["text"] = b.text;
                j["style"] = toJson(b.style);
            } else if constexpr (std::is_same_v<B, ImageBody>) {
                j["assetId"] = b.assetId;
                j["effects"] = toJson(b.effects);
                j["cornerRadius"] = jsonNumber(b.cornerRadius);
            } else if constexpr (std::is_same_v<B, ShapeBody>) {
                j["shape"] = toString(b.shape);
                j["fill"] = orNull(b.fill);
                j["stroke"] = orNull(b.stroke);
                j["cornerRadius"] = jsonNumber(b.cornerRadius);
            } else if constexpr (std::is_same_v<B, StickerBody>) {
                j["stockId"] = b.stockId;
                j["tint"] = orNull(b.tint);
                j["outline"] = orNull(b.outline);
                j["shadow"] = orNull(b.shadow);
            } else if constexpr (std::is_same_v<B, BadgesBody>) {
                // Starting from an explicit array keeps an empty platform list as [] rather than
                // null. That matters on reading, where listField rejects a null.
                Json platforms = Json::array();
                for (auto p : b.platforms) platforms.push_back(toString(p));
                j["platforms"] = std::move(platforms);
                j["layout"] = toString(b.layout);
                j["showNames"] = b.showNames;
                j["gap"] = jsonNumber(b.gap);
                j["iconVariant"] = toString(b.iconVariant);
                j["iconTint"] = orNull(b.iconTint);
                j["labelStyle"] = orNull(b.labelStyle);
            } else {
                j["children"] = b.children;
            }
        },
        e.body);
    j["box"] = toJson(e.box);
    j["constraints"] = toJson(e.constraints);
    j["rotation"] = jsonNumber(e.rotation);
    j["opacity"] = jsonNumber(e.opacity);
    j["visible"] = e.visible;
    j["locked"] = e.locked;
    j["slot"] = toString(e.slot);
    addAnimation(j, e.animation);
    return j;
}

// The body fields follow `type` and depend on it. No branch matches a transparent background, so
// it is stored as its type alone. The names from backgroundTypeName have to match the strings
// compared in backgroundFrom, or a written background cannot be read back.
Json toJson(const Background& v) {
    // nlohmann::json turns a brace list into an object when each item is a pair that starts with a
    // string, so this single pair gives an object with one field.
    Json j{{"type", backgroundTypeName(v)}};
    std::visit(
        [&](const auto& b) {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, SolidBackground>) {
                j["color"] = b.color;
                addAnimation(j, b.animation);
            } else if constexpr (std::is_same_v<B, GradientBackground>) {
                j["gradient"] = toJson(b.gradient);
                addAnimation(j, b.animation);
            } else if constexpr (std::is_same_v<B, ImageBackground>) {
                j["assetId"] = b.assetId;
                j["fit"] = toString(b.fit);
                j["effects"] = toJson(b.effects);
                addAnimation(j, b.animation);
            }
        },
        v);
    return j;
}

// Only the overridden fields are written. The tests ask whether a value is present, not what it
// is: `visible` set to false is stored as false, while an unset `visible` gives no key. An
// override with neither field becomes {}.
Json toJson(const ArtboardOverride& v) {
    Json j = Json::object();
    if (v.box) j["box"] = toJson(*v.box);
    if (v.visible) j["visible"] = *v.visible;
    return j;
}

Json toJson(const Artboard& v) {
    // Overrides are stored as an object keyed by id, and an artboard without overrides gets {}.
    // The reader accepts an absent `overrides` or an object, but not null.
    Json overrides = Json::object();
    for (const auto& [id, o] : v.overrides) overrides[id] = toJson(*o);
    return Json{{"id", v.id},
                {"name", v.name},
                {"ratio", Json{{"a", v.ratio.a}, {"b", v.ratio.b}}},
                {"orientation", toString(v.orientation)},
                {"background", toJson(v.background)},
                {"overrides", std::move(overrides)}};
}

Json toJson(const Asset& v) {
    Json source;
    if (const auto* u = std::get_if<UserFileSource>(&v.source))
        source = Json{{"kind", "userFile"}, {"originalName", u->originalName}};
    else {
        // This branch expects a CoverSource; std::get throws std::bad_variant_access for any other
        // alternative. A new kind of source needs a branch here and a matching `kind` in the
        // reader.
        const auto& c = std::get<CoverSource>(v.source);
        source = Json{{"kind", "cover"}, {"provider", c.provider}, {"remoteUrl", c.remoteUrl}};
    }
    return Json{{"id", v.id},
                {"path", v.path},
                {"mimeType", v.mimeType},
                {"width", v.width},
                {"height", v.height},
                {"byteSize", v.byteSize},
                {"source", std::move(source)}};
}

// The element is embedded as a full record, not referred to by id, so a library item can be read
// without the project's element list.
Json toJson(const LibraryItem& v) {
    return Json{
        {"id", v.id}, {"element", toJson(*v.element)}, {"addedAt", formatIsoTime(v.addedAt)}};
}

Json toJson(const BackgroundMeta& v) {
    // The member autoDerived is stored under the key `auto`, which is also the key
    // backgroundMetaFromJson reads.
    return Json{{"derivedFromAssetId", v.derivedFromAssetId}, {"auto", v.autoDerived}};
}

Json toJson(const Release& v) {
    Json links = Json::object();
    // Links become an object, so a key that occurs twice in v.links is stored once: it keeps the
    // place of its first occurrence and takes the url of its last.
    for (const auto& [k, url] : v.links) links[k] = url;
    return Json{{"provider", v.provider},
                {"providerId", v.providerId},
                {"title", v.title},
                {"artist", v.artist},
                {"albumName", orNull(v.albumName)},
                {"releaseDate", orNull(v.releaseDate)},
                {"coverAssetId", orNull(v.coverAssetId)},
                {"links", std::move(links)}};
}

// Each kind writes just its own fields beside `kind`, and whatever is neither local nor drive is
// stored as "unsaved". The three strings are the ones storageLocationFromJson accepts.
Json toJson(const StorageLocation& v) {
    if (const auto* l = std::get_if<LocalLocation>(&v))
        return Json{{"kind", "local"}, {"path", l->path}};
    if (const auto* d = std::get_if<DriveLocation>(&v))
        return Json{{"kind", "drive"},
                    {"fileId", d->fileId},
                    {"headRevisionId", orNull(d->headRevisionId)},
                    {"lastSyncedAt", formatIsoTime(d->lastSyncedAt)}};
    return Json{{"kind", "unsaved"}};
}

// The nested collections are built first and then moved into the final object, whose brace list
// fixes the order of the stored fields.
Json toJson(const Project& p) {
    Json elements = Json::array();
    Json index = Json::object();
    for (std::size_t i = 0; i < p.elements.size(); ++i) {
        elements.push_back(toJson(*p.elements[i]));
        // The index maps an element's id to its position in the list: elements "a" and "b" give
        // {"a": 0, "b": 1}. It is filled in the same loop as the array, so the two agree.
        index[p.elements[i]->id] = i;
    }
    Json artboards = Json::array();
    for (const auto& a : p.artboards) artboards.push_back(toJson(*a));
    Json assets = Json::object();
    for (const auto& [id, a] : *p.assets) assets[id] = toJson(*a);
    Json library = Json::array();
    for (const auto& item : *p.library) library.push_back(toJson(*item));
    return Json{{"id", p.id},
                {"name", orNull(p.name)},
                {"createdAt", formatIsoTime(p.createdAt)},
                {"updatedAt", formatIsoTime(p.updatedAt)},
                {"elements", std::move(elements)},
                {"elementIndex", std::move(index)},
                {"artboards", std::move(artboards)},
                {"primaryArtboardId", p.primaryArtboardId},
                {"assets", std::move(assets)},
                {"library", std::move(library)},
                {"release", p.release ? toJson(*p.release) : Json(nullptr)},
                {"backgroundMeta", orNull(p.backgroundMeta)},
                {"loopDurationMs", jsonNumber(p.loopDurationMs)},
                {"templateId", orNull(p.templateId)}};
}

namespace jsonread {

namespace {

// Used for elements and backgrounds alike, so an animation follows the same rules in both: absent
// or null gives none, and a bad one fails under the `animation` path.
std::optional<Animation> animationField(const Object& o) {
    return optionalFrom(o, "animation", animationFrom);
}

// This requires a string or null and does not look at how the colour is spelled.
std::optional<std::string> colorOrNull(const Object& o, std::string_view key) {
    return o.nullableString(key);
}

// Reads an array by calling `read` on each item, and takes the item type from what `read` returns.
// An absent key gives an empty list, while a present value that is not an array, null included,
// fails. Each item gets an indexed path, so an error points to the exact entry.
template <class Read>
auto listField(const Object& o, std::string_view key, Read read) {
    using T = decltype(read(std::declval<const Json&>(), std::declval<const Path&>()));
    std::vector<T> out;
    const Json* v = o.find(key);
    if (!v) return out;
    // Item paths keep a pointer to this one, so it has to be a named local that outlives the loop.
    const Path path = o.path() / key;
    if (!v->is_array()) fail(path);
    out.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i)
        out.push_back(read((*v)[i], path[static_cast<long>(i)]));
    return out;
}

}  // namespace

// Reads `type` first, lets it choose the body and its fields, then reads the fields shared by all
// elements. Only `id` and `type` are required. A record with just these two becomes a visible,
// unlocked element with rotation 0, opacity 1 and the free slot.
Element elementFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    Element e;
    e.id = o.string("id");
    e.name = o.string("name", "");
    const auto type = o.enumeration<ElementType>("type");
    // An enumerator without a case here would pass through silently and leave the element with its
    // default body, so a new element type needs a case as well as a branch in toJson.
    switch (type) {
        case ElementType::Text: {
            TextBody b;
            b.text = o.string("text", "");
            // An absent style keeps the default of TextBody. A null is not treated as absent here:
            // it goes to textStyleFrom like any other value, unlike the fields read with
            // optionalFrom.
            if (const Json* s = o.find("style")) b.style = textStyleFrom(*s, path / "style");
            e.body = std::move(b);
            break;
        }
        case ElementType::Image: {
            ImageBody b;
            b.assetId = o.string("assetId", "");
            if (const Json* s = o.find("effects")) b.effects = effectsFrom(*s, path / "effects");
            b.cornerRadius = o.number("cornerRadius", 0);
            e.body = std::move(b);
            break;
        }
        case ElementType::Shape: {
            ShapeBody b;
            // The member's own initial value is passed as the fallback, so the default is defined
            // once, in ShapeBody. The enum type is also deduced from it.
            b.shape = o.enumeration("shape", b.shape);
            b.fill = optionalFrom(o, "fill", paintFrom);
            b.stroke = optionalFrom(o, "stroke", strokeFrom);
            b.cornerRadius = o.number("cornerRadius", 0);
            e.body = std::move(b);
            break;
        }
        case ElementType::Sticker: {
            StickerBody b;
            b.stockId = o.string("stockId", "");
            b.tint = colorOrNull(o, "tint");
            b.outline = optionalFrom(o, "outline", outlineFrom);
            b.shadow = optionalFrom(o, "shadow", shadowFrom);
            e.body = std::move(b);
            break;
        }
        case ElementType::PlatformBadges: {
            BadgesBody b;
            // The test separates an absent list from an empty one. Without it, listField would
            // return an empty list for a missing key and overwrite the default platforms of
            // BadgesBody; a stored [] does give an empty list.
            if (o.has("platforms")) {
                b.platforms = listField(o, "platforms", [](const Json& j, const Path& p) {
                    if (!j.is_string()) fail(p);
                    auto platform = enumFromString<Platform>(j.get_ref<const std::string&>());
                    // One unknown platform name fails the whole read, with the path of that entry,
                    // instead of being skipped.
                    if (!platform) fail(p);
                    return *platform;
                });
            }
            b.layout = o.enumeration("layout", b.layout);
            b.showNames = o.boolean("showNames", b.showNames);
            b.gap = o.number("gap", b.gap);
            b.iconVariant = o.enumeration("iconVariant", b.iconVariant);
            b.iconTint = colorOrNull(o, "iconTint");
            b.labelStyle = optionalFrom(o, "labelStyle", textStyleFrom);
            e.body = std::move(b);
            break;
        }
        case ElementType::Group: {
            GroupBody b;
            b.children = listField(o, "children", [](const Json& j, const Path& p) {
                // The type is checked before get, which would otherwise throw nlohmann's own type
                // error instead of an error that names the path.
                if (!j.is_string()) fail(p);
                return j.get<std::string>();
            });
            e.body = std::move(b);
            break;
        }
    }
    if (const Json* b = o.find("box")) e.box = boxFrom(*b, path / "box");
    if (const Json* c = o.find("constraints"))
        e.constraints = constraintsFrom(*c, path / "constraints");
    e.rotation = o.number("rotation", 0);
    e.opacity = o.number("opacity", 1);
    e.visible = o.boolean("visible", true);
    e.locked = o.boolean("locked", false);
    e.slot = o.enumeration("slot", Slot::Free);
    e.animation = animationField(o);
    return e;
}

// `type` decides which other fields are read. The colour, gradient or asset id that a type depends
// on is required, while animation, fit and effects may be missing. An unknown type fails at the
// `type` path; fail does not return, so the function needs no value after it.
Background backgroundFrom(const Json& json, const Path& path) {
    Object o(json, path);
    const std::string type = o.string("type");
    if (type == "transparent") return TransparentBackground{};
    if (type == "solid") return SolidBackground{o.string("color"), animationField(o)};
    if (type == "gradient")
        return GradientBackground{gradientFrom(o.required("gradient"), path / "gradient"),
                                  animationField(o)};
    if (type == "image") {
        ImageBackground b;
        b.assetId = o.string("assetId");
        b.fit = o.enumeration("fit", b.fit);
        if (const Json* e = o.find("effects")) b.effects = effectsFrom(*e, path / "effects");
        b.animation = animationField(o);
        return b;
    }
    fail(path / "type");
}

// Only `id` is required; a missing ratio, orientation or background keeps the default of Artboard.
Artboard artboardFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    Artboard a;
    a.id = o.string("id");
    a.name = o.string("name", "");
    if (const Json* r = o.find("ratio")) {
        Object ro(*r, path / "ratio");
        a.ratio = Ratio{static_cast<int>(ro.integer("a")), static_cast<int>(ro.integer("b"))};
        // When a ratio is present, both sides must be there and be positive: {"a": 16, "b": 0}
        // fails, and the error names `ratio` rather than one side.
        if (a.ratio.a <= 0 || a.ratio.b <= 0) fail(path / "ratio");
    }
    a.orientation = o.enumeration("orientation", a.orientation);
    if (const Json* b = o.find("background"))
        a.background = backgroundFrom(*b, path / "background");
    if (const Json* ov = o.find("overrides")) {
        const Path op = path / "overrides";
        if (!ov->is_object()) fail(op);
        for (const auto& [id, value] : ov->items()) {
            // This path refers to `op` and to the characters of `id` without copying them, so it
            // is valid only within this turn of the loop.
            const Path entry = op / id;
            Object oo(value, entry);
            ArtboardOverride override;
            // A null box or visible counts as absent and overrides nothing. The entry itself is
            // still stored, even if both are missing.
            if (const Json* box = oo.find("box"); box && !box->is_null())
                override.box = boxFrom(*box, entry / "box");
            if (const Json* vis = oo.find("visible"); vis && !vis->is_null()) {
                if (!vis->is_boolean()) fail(entry / "visible");
                override.visible = vis->get<bool>();
            }
            a.overrides[id] = OverridePtr::make(std::move(override));
        }
    }
    return a;
}

Asset assetFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    Asset a;
    a.id = o.string("id");
    // The fallback is built from the id, so the id has to be read first: an asset "a1" without a
    // path gets "assets/a1".
    a.path = o.string("path", "assets/" + a.id);
    a.mimeType = o.string("mimeType", "application/octet-stream");
    a.width = static_cast<int>(o.integer("width", 0));
    a.height = static_cast<int>(o.integer("height", 0));
    a.byteSize = o.integer("byteSize", 0);
    // An absent source keeps the default of Asset. A present one must have a known `kind`, though
    // the details within it may be missing and then become empty strings.
    if (const Json* s = o.find("source")) {
        Object so(*s, path / "source");
        const std::string kind = so.string("kind");
        if (kind == "userFile")
            a.source = UserFileSource{so.string("originalName", "")};
        else if (kind == "cover")
            a.source = CoverSource{so.string("provider", ""), so.string("remoteUrl", "")};
        else
            fail(path / "source" / "kind");
    }
    return a;
}

LibraryItem libraryItemFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    LibraryItem item;
    item.id = o.string("id");
    // The element is read with the path of its parent, so an error inside it is reported under
    // `element` of this item.
    item.element = ElementPtr::make(elementFromJson(o.required("element"), path / "element"));
    item.addedAt = o.time("addedAt", Time{});
    return item;
}

BackgroundMeta backgroundMetaFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    return BackgroundMeta{o.string("derivedFromAssetId"), o.boolean("auto", true)};
}

// No field is required: {} gives a release from provider "manual" with empty texts and no links.
Release releaseFromJson(const Json& json, const Path& path) {
    Object o(json, path);
    Release r;
    r.provider = o.string("provider", "manual");
    r.providerId = o.string("providerId", "");
    r.title = o.string("title", "");
    r.artist = o.string("artist", "");
    r.albumName = o.nullableString("albumName");
    r.releaseDate = o.nullableString("releaseDate");
    r.coverAssetId = o.nullableString("coverAssetId");
    if (const Json* links = o.find("links"); links && !links->is_null()) {
        if (!links->is_object()) fail(path / "links");
        for (const auto& [k, v] : links->items()) {
            if (!v.is_string()) fail(path / "links" / k);
            // Links are appended as pairs, which keeps their stored order for the next write.
            r.links.emplace_back(k, v.get<std::string>());
        }
    }
    return r;
}

}  // namespace jsonread

// These public readers start from an empty root path. The temporary lives until the call returns,
// which is long enough for the child paths that point to it.
Element elementFromJson(const Json& json) { return jsonread::elementFromJson(json, Path{}); }
Background backgroundFromJson(const Json& json) { return jsonread::backgroundFrom(json, Path{}); }
Artboard artboardFromJson(const Json& json) { return jsonread::artboardFromJson(json, Path{}); }
Asset assetFromJson(const Json& json) { return jsonread::assetFromJson(json, Path{}); }
LibraryItem libraryItemFromJson(const Json& json) {
    return jsonread::libraryItemFromJson(json, Path{});
}
BackgroundMeta backgroundMetaFromJson(const Json& json) {
    return jsonread::backgroundMetaFromJson(json, Path{});
}
Release releaseFromJson(const Json& json) { return jsonread::releaseFromJson(json, Path{}); }

// `kind` is required and decides what else is: a local location needs `path` and a drive location
// needs `fileId`. The remaining drive fields may be missing. An unknown kind fails at `kind`.
StorageLocation storageLocationFromJson(const Json& json) {
    const Path root{};
    Object o(json, root);
    const std::string kind = o.string("kind");
    if (kind == "unsaved") return UnsavedLocation{};
    if (kind == "local") return LocalLocation{o.string("path")};
    if (kind == "drive")
        return DriveLocation{o.string("fileId"), o.nullableString("headRevisionId"),
                             o.time("lastSyncedAt", Time{})};
    jsonread::fail(root / "kind");
}

// Only `id` is required at the top level. Each nested record is read with a path from the root,
// and the first error ends the read, so no partly filled project is returned.
Project projectFromJson(const Json& json) {
    const Path root{};
    Object o(json, root);
    Project p;
    p.id = o.string("id");
    p.name = o.nullableString("name");
    p.createdAt = o.time("createdAt", Time{});
    // createdAt has to be read before this line because it is the fallback: a document with only
    // createdAt gets the same time for both.
    p.updatedAt = o.time("updatedAt", p.createdAt);

    std::vector<ElementPtr> elements;
    if (const Json* list = o.find("elements")) {
        const Path path = root / "elements";
        // A null list fails here and for artboards, whereas a null `assets` or `library` below is
        // read as empty.
        if (!list->is_array()) jsonread::fail(path);
        elements.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
            elements.push_back(ElementPtr::make(
                jsonread::elementFromJson((*list)[i], path[static_cast<long>(i)])));
    }
    // The list is built once from the finished vector, in stored order; the stored `elementIndex`
    // is not consulted.
    p.elements = ElementList(elements);

    if (const Json* list = o.find("artboards")) {
        const Path path = root / "artboards";
        if (!list->is_array()) jsonread::fail(path);
        for (std::size_t i = 0; i < list->size(); ++i)
            p.artboards.push_back(ArtboardPtr::make(
                jsonread::artboardFromJson((*list)[i], path[static_cast<long>(i)])));
    }
    p.primaryArtboardId = o.string("primaryArtboardId", "");

    AssetMap assets;
    if (const Json* map = o.find("assets"); map && !map->is_null()) {
        const Path path = root / "assets";
        // Assets may be stored as an object or as an array. In both forms the asset is filed under
        // its own `id`: {"x": {"id": "a1"}} ends up under "a1", and "x" serves only in error
        // paths. If two assets share an id, the later one replaces the earlier.
        if (map->is_object()) {
            for (const auto& [key, value] : map->items()) {
                Asset a = jsonread::assetFromJson(value, path / key);
                std::string id = a.id;  // the value is moved before the key is read otherwise
                assets[std::move(id)] = AssetPtr::make(std::move(a));
            }
        } else if (map->is_array()) {
            for (std::size_t i = 0; i < map->size(); ++i) {
                Asset a = jsonread::assetFromJson((*map)[i], path[static_cast<long>(i)]);
                std::string id = a.id;  // the value is moved before the key is read otherwise
                assets[std::move(id)] = AssetPtr::make(std::move(a));
            }
        } else {
            jsonread::fail(path);
        }
    }
    // The shared map is made even when there are no assets, because toJson(const Project&)
    // dereferences p.assets without testing it. The same holds for the library below.
    p.assets = Shared<AssetMap>::make(std::move(assets));

    Library library;
    if (const Json* list = o.find("library"); list && !list->is_null()) {
        const Path path = root / "library";
        if (!list->is_array()) jsonread::fail(path);
        for (std::size_t i = 0; i < list->size(); ++i)
            library.push_back(LibraryItemPtr::make(
                jsonread::libraryItemFromJson((*list)[i], path[static_cast<long>(i)])));
    }
    p.library = Shared<Library>::make(std::move(library));

    // With an absent or null release, p.release stays unset, and toJson writes that back as null.
    if (auto r = jsonread::optionalFrom(o, "release", [](const Json& j, const Path& path) {
            return jsonread::releaseFromJson(j, path);
        }))
        p.release = ReleasePtr::make(std::move(*r));
    p.backgroundMeta = jsonread::optionalFrom(
        o, "backgroundMeta",
        [](const Json& j, const Path& path) { return jsonread::backgroundMetaFromJson(j, path); });
    p.loopDurationMs = o.number("loopDurationMs", 2000);
    p.templateId = o.nullableString("templateId");
    return p;
}

}  // namespace murafel
