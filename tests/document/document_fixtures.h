/*
 * Builds the records, projects and operations the editing tests work on, and reads results back in
 * plain forms. The builders fill an ordinary record and wrap it in a shared pointer, and sample
 * joins such records into one project. The with helpers copy a shared record, change the copy and
 * share that, so the record passed in keeps its value. recolor and move rely on this: they look up
 * an element in a project and pair it with a changed copy as the before and after of an update.
 * The id readers turn a project's lists into string vectors, so that a test can compare order
 * directly.
 */
#pragma once

// Records and a small project shared by the editing tests. Everything is built from fixed ids
// and times so that two calls build equal, independent projects: comparing a project with a
// freshly built one is a deep check that nothing was changed in place.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "document/history.h"
#include "document/op.h"
#include "document/op_json.h"
#include "model/json.h"

namespace murafel {

// Readable failure output: operations, entries and projects print as their stored JSON.
inline void PrintTo(const Op& op, std::ostream* os) { *os << dumpCompact(toJson(op)); }
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads belong in murafel
// beside the printed types; inside edittest they would not be found.
inline void PrintTo(const HistoryEntry& entry, std::ostream* os) {
    *os << dumpCompact(toJson(entry));
}
inline void PrintTo(const Project& project, std::ostream* os) {
    *os << dumpCompact(toJson(project));
}

namespace edittest {

// 2024-05-01T10:00:00.000Z plus `ms` milliseconds.
inline Time at(long long ms = 0) {
    using namespace std::chrono;
    // The sum is a UTC time point with millisecond resolution: at(250) is 10:00:00.250 and
    // at(1000) is 10:00:01.000.
    return sys_days{year{2024} / 5 / 1} + hours{10} + milliseconds{ms};
}

// Keys come in the object's own iteration order, neither sorted nor deduplicated here, so
// comparing the result with a list also checks field order.
inline std::vector<std::string> keysOf(const Json& json) {
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    return keys;
}

inline Element textElement(const std::string& id, const std::string& name,
                           const std::string& color = "#ffffff") {
    Element e;
    e.id = id;
    e.name = name;
    TextBody body;
    // The name doubles as the text. withName changes the name alone, so after it the two differ.
    body.text = name;
    body.style.paint = SolidPaint{color};
    e.body = body;
    e.box = Box{0.25, 0.5, 0.5, 0.125};
    return e;
}

inline ElementPtr text(const std::string& id, const std::string& name,
                       const std::string& color = "#ffffff") {
    return share(textElement(id, name, color));
}

// The element must hold a TextBody with a SolidPaint: the body pointer is dereferenced without a
// test, and std::get throws for another paint.
inline std::string colorOf(const ElementPtr& e) {
    return std::get<SolidPaint>(e->as<TextBody>()->style.paint).color;
}

// The body is copied out, repainted and assigned back into the copied element, so the element must
// already hold a TextBody.
inline ElementPtr withColor(const ElementPtr& e, const std::string& color) {
    Element copy = *e;
    TextBody body = *copy.as<TextBody>();
    body.style.paint = SolidPaint{color};
    copy.body = body;
    return share(copy);
}

inline ElementPtr withName(const ElementPtr& e, const std::string& name) {
    Element copy = *e;
    copy.name = name;
    return share(copy);
}

inline ElementPtr withBox(const ElementPtr& e, Box box) {
    Element copy = *e;
    copy.box = box;
    return share(copy);
}

// The ratio is given longer side first and the orientation tells which way it stands: {16, 9} with
// Vertical is a 9:16 board.
inline ArtboardPtr board(const std::string& id, const std::string& name, Ratio ratio = {1, 1},
                         Orientation orientation = Orientation::Vertical) {
    Artboard a;
    a.id = id;
    a.name = name;
    a.ratio = ratio;
    a.orientation = orientation;
    a.background = SolidBackground{"#101014", std::nullopt};
    return ArtboardPtr::make(a);
}

// An argument of std::nullopt leaves that part of the override unset, so an override can place an
// element, set its visibility, or do both.
inline OverridePtr makeOverride(std::optional<Box> box,
                                std::optional<bool> visible = std::nullopt) {
    return OverridePtr::make(ArtboardOverride{box, visible});
}

inline AssetPtr asset(const std::string& id) {
    return AssetPtr::make(
        Asset{id, "assets/" + id, "image/png", 640, 480, 12345, UserFileSource{"portada.png"}});
}

// Differs from asset in carrying a CoverSource instead of a UserFileSource, which lets tests cover
// both kinds of source.
inline AssetPtr coverAsset(const std::string& id) {
    return AssetPtr::make(Asset{id, "assets/portada-123.jpg", "image/jpeg", 600, 600, 9876,
                                CoverSource{"itunes", "https://is1.example/cover.jpg"}});
}

inline LibraryItemPtr libraryItem(const std::string& id, const ElementPtr& element,
                                  long long ms = 0) {
    return LibraryItemPtr::make(LibraryItem{id, element, at(ms)});
}

inline ReleasePtr release() {
    Release r;
    r.provider = "itunes";
    r.providerId = "123";
    r.title = "Luz de agosto";
    r.artist = "Marta Ruiz";
    r.albumName = "Luz de agosto";
    r.releaseDate = "2024-05-01";
    r.coverAssetId = "s1";
    r.links = {{"spotify", "https://open.spotify.example/album/1"}};
    return ReleasePtr::make(r);
}

// Four elements a, b, c, d; artboards b1 (primary), b2, b3; one asset; two gallery entries.
inline Project sample() {
    Project p;
    p.id = "proj000000000001";
    p.name = "Mi portada";
    p.createdAt = at();
    p.updatedAt = at();
    p.elements = ElementList(std::vector<ElementPtr>{text("a", "Título"), text("b", "Artista"),
                                                     text("c", "Fecha"), text("d", "Disponible")});
    // The board is copied out of its shared pointer to add overrides, then shared again below.
    // Only b2 has any: a gets a box, while c is hidden and keeps its box unset.
    Artboard b2 = *board("b2", "Stories y Reels · 9:16", {16, 9});
    b2.overrides["a"] = makeOverride(Box{0.1, 0.1, 0.8, 0.1});
    b2.overrides["c"] = makeOverride(std::nullopt, false);
    p.artboards = {board("b1", "Post cuadrado · 1:1"), ArtboardPtr::make(b2),
                   board("b3", "Banner / YouTube · 16:9", {16, 9}, Orientation::Horizontal)};
    p.primaryArtboardId = "b1";
    p.assets = Shared<AssetMap>::make(AssetMap{{"s1", asset("s1")}});
    p.library = Shared<Library>::make(
        Library{libraryItem("l1", text("x", "Guardado")), libraryItem("l2", text("y", "Otro"))});
    p.loopDurationMs = 2000;
    return p;
}

inline std::vector<std::string> elementIds(const Project& p) {
    std::vector<std::string> ids;
    for (const auto& e : p.elements) ids.push_back(e->id);
    return ids;
}

inline std::vector<std::string> artboardIds(const Project& p) {
    std::vector<std::string> ids;
    for (const auto& a : p.artboards) ids.push_back(a->id);
    return ids;
}

inline std::vector<std::string> libraryIds(const Project& p) {
    std::vector<std::string> ids;
    for (const auto& i : *p.library) ids.push_back(i->id);
    return ids;
}

// The element index must map every element's id to its position and nothing else.
inline void expectIndexMatches(const Project& p) {
    for (std::size_t i = 0; i < p.elements.size(); ++i) {
        // Asking for each id in turn also exposes duplicates: one id can give only one position,
        // so the other element would fail.
        auto pos = p.elements.indexOf(p.elements[i]->id);
        // Guards the dereference below. A failed ASSERT leaves only this function, and the calling
        // test goes on.
        ASSERT_TRUE(pos.has_value()) << p.elements[i]->id;
        EXPECT_EQ(*pos, i) << p.elements[i]->id;
    }
}

// An unknown id throws, which ends the test with a message naming it. The reference comes from the
// project's list, so keep the project alive and unchanged while using it.
inline const ElementPtr& elementOf(const Project& p, const std::string& id) {
    const ElementPtr* e = p.elements.find(id);
    if (!e) throw std::runtime_error("no element " + id);
    return *e;
}

// An element.update that changes the text colour of element `id` as it stands in `p`.
inline Op recolor(const Project& p, const std::string& id, const std::string& color) {
    const ElementPtr& current = elementOf(p, id);
    return ops::ElementUpdate{id, current, withColor(current, color)};
}

inline Op move(const Project& p, const std::string& id, Box box) {
    const ElementPtr& current = elementOf(p, id);
    return ops::ElementUpdate{id, current, withBox(current, box)};
}

}  // namespace edittest
}  // namespace murafel
