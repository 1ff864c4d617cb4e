/*
 * Applies typed change records to a project, reverses them and names them for the user. apply and
 * applyAll copy the project and send each record through Applier, which checks that it still fits
 * and throws OpConflictError if it does not. invert builds the opposite record purely from what
 * the op stored, without seeing a project, so an op has to carry the index or the earlier value
 * that undoing it needs. Type names, Applier, invert and label all follow the alternatives of
 * OpVariant and have to be extended together.
 */
#include "document/op.h"

#include <algorithm>

namespace murafel {

namespace ops {
// Defined here because Op is still incomplete where the header declares Batch, and comparing the
// vectors needs the full type. Order counts: the same ops in another sequence make an unequal
// batch.
bool Batch::operator==(const Batch& other) const {
    return label == other.label && this->ops == other.ops;
}
}  // namespace ops

// Uses the index of the active alternative as the position in the table, so the names must stand
// in the order of OpVariant. ElementAdd has index 0 and gives "element.add"; Batch has index 13
// and gives "batch". The view points at static storage, so it outlives the op.
std::string_view Op::type() const {
    static constexpr std::string_view names[] = {"element.add",     "element.remove",
                                                 "element.update",  "element.reorder",
                                                 "artboard.add",    "artboard.remove",
                                                 "artboard.update", "artboard.setPrimary",
                                                 "asset.add",       "asset.remove",
                                                 "library.add",     "library.remove",
                                                 "project.update",  "batch"};
    // Catches a missing or surplus name at build time, but not two swapped ones. opFromJson
    // compares against the same strings, so a swap would make stored records read back as another
    // type.
    static_assert(std::size(names) == std::variant_size_v<OpVariant>);
    return names[v.index()];
}

// The base class is initialised before op_, so op.type() is read while op is still intact; only
// then is it moved into the member.
OpConflictError::OpConflictError(Op op, const std::string& detail)
    : MurafelError(
          "Operación " + std::string(op.type()) + " incompatible con el documento: " + detail,
          "OpConflictError"),
      op_(std::move(op)),
      detail_(detail) {
    userTitle = "Ese cambio no se ha podido aplicar";
    userDetail =
        "El proyecto había cambiado por debajo. Vuelve a intentarlo; lo que ya estaba guardado "
        "sigue intacto.";
    userAction = "retry";
}

namespace {

// Being noreturn lets the checks below dereference an optional position right after the call. The
// error holds its own copy of op, so it outlives the record that failed.
[[noreturn]] void conflict(const Op& op, const std::string& detail) {
    throw OpConflictError(op, detail);
}

std::string num(long long v) { return std::to_string(v); }

// With 2 entries, index 5 becomes 2 and inserts at the end. The negative test has to come before
// the cast, which would turn -1 into a huge unsigned value and so into an append.
template <class List>
std::size_t clampedIndex(long long index, const List& list) {
    // An index past the end appends; callers never pass a negative one.
    if (index < 0) return 0;
    return std::min(static_cast<std::size_t>(index), list.size());
}

// Visitor that changes p in place. Every overload except the batch finishes its checks before its
// first write, so a single failing op leaves p alone. A batch can fail with its earlier ops
// already done, which is why p has to be a scratch copy. op serves only the error.
struct Applier {
    const Op& op;
    Project& p;

    void operator()(const ops::ElementAdd& o) {
        const auto& e = o.element;
        if (p.elements.indexOf(e->id)) conflict(op, "el elemento " + e->id + " ya existe");
        // An index equal to the size is valid and appends. Unlike artboards and library entries,
        // elements are not clamped: with 3 elements, 3 is accepted and 4 is a conflict.
        if (o.index < 0 || o.index > static_cast<long long>(p.elements.size()))
            conflict(op, "índice " + num(o.index) + " fuera de rango");
        p.elements = p.elements.inserted(static_cast<std::size_t>(o.index), e);
    }
    void operator()(const ops::ElementRemove& o) {
        const auto position = p.elements.indexOf(o.element->id);
        if (!position) conflict(op, "el elemento " + o.element->id + " no existe");
        // The recorded index must match the current position, because the inverse inserts the
        // element at that index again.
        if (static_cast<long long>(*position) != o.index)
            conflict(op, "está en " + num(static_cast<long long>(*position)) + ", se esperaba " +
                             num(o.index));
        p.elements = p.elements.erased(*position);
    }
    // Replaces the element as a whole and keeps its place in the list. before is not compared with
    // the current element; it is kept for invert.
    void operator()(const ops::ElementUpdate& o) {
        const auto position = p.elements.indexOf(o.id);
        if (!position) conflict(op, "el elemento " + o.id + " no existe");
        // The inverse looks the element up by o.id again, so a changed id would leave it nothing
        // to find.
        if (o.after->id != o.id) conflict(op, "una actualización no puede cambiar el id");
        p.elements = p.elements.replaced(*position, o.after);
    }
    void operator()(const ops::ElementReorder& o) {
        const auto position = p.elements.indexOf(o.id);
        if (!position) conflict(op, "el elemento " + o.id + " no existe");
        if (static_cast<long long>(*position) != o.from)
            conflict(op, "está en " + num(static_cast<long long>(*position)) + ", se esperaba " +
                             num(o.from));
        // The list does not grow in a move, so the size itself is no valid target here: with 4
        // elements, 3 is the highest. invert swaps from and to, which relies on the element ending
        // up exactly at to.
        if (o.to < 0 || o.to >= static_cast<long long>(p.elements.size()))
            conflict(op, "destino " + num(o.to) + " fuera de rango");
        p.elements = p.elements.moved(*position, static_cast<std::size_t>(o.to));
    }
    void operator()(const ops::ArtboardAdd& o) {
        if (findArtboard(p, o.artboard->id))
            conflict(op, "el artboard " + o.artboard->id + " ya existe");
        p.artboards.insert(
            p.artboards.begin() + static_cast<std::ptrdiff_t>(clampedIndex(o.index, p.artboards)),
            o.artboard);
    }
    void operator()(const ops::ArtboardRemove& o) {
        const auto position = artboardPosition(p, o.artboard->id);
        if (!position) conflict(op, "el artboard " + o.artboard->id + " no existe");
        // primaryArtboardId has to go on naming an artboard that exists, so another one must be
        // made primary before this one can go.
        if (o.artboard->id == p.primaryArtboardId)
            conflict(op, "no se puede eliminar el artboard principal");
        p.artboards.erase(p.artboards.begin() + static_cast<std::ptrdiff_t>(*position));
    }
    void operator()(const ops::ArtboardUpdate& o) {
        const auto position = artboardPosition(p, o.id);
        if (!position) conflict(op, "el artboard " + o.id + " no existe");
        if (o.after->id != o.id) conflict(op, "una actualización no puede cambiar el id");
        p.artboards[*position] = o.after;
    }
    void operator()(const ops::ArtboardSetPrimary& o) {
        // Without this check, a primary switched in the meantime would be overwritten, and the
        // inverse would bring back o.before instead of the one that was replaced.
        if (p.primaryArtboardId != o.before)
            conflict(op, "el principal es " + p.primaryArtboardId + ", se esperaba " + o.before);
        if (!findArtboard(p, o.after)) conflict(op, "el artboard " + o.after + " no existe");
        p.primaryArtboardId = o.after;
    }
    void operator()(const ops::AssetAdd& o) {
        if (p.assets->count(o.asset->id)) conflict(op, "el asset " + o.asset->id + " ya existe");
        // The map is copied and put behind a new handle instead of being changed in place, so the
        // caller's project, which has the old handle, keeps its contents.
        AssetMap assets = *p.assets;
        assets.emplace(o.asset->id, o.asset);
        p.assets = Shared<AssetMap>::make(std::move(assets));
    }
    void operator()(const ops::AssetRemove& o) {
        if (!p.assets->count(o.asset->id)) conflict(op, "el asset " + o.asset->id + " no existe");
        AssetMap assets = *p.assets;
        assets.erase(o.asset->id);
        p.assets = Shared<AssetMap>::make(std::move(assets));
    }
    void operator()(const ops::LibraryAdd& o) {
        const auto& lib = *p.library;
        if (std::any_of(lib.begin(), lib.end(), [&](const auto& i) { return i->id == o.item->id; }))
            conflict(op, "la entrada " + o.item->id + " ya está en la biblioteca");
        Library library = lib;
        library.insert(library.begin() + static_cast<std::ptrdiff_t>(clampedIndex(o.index, lib)),
                       o.item);
        p.library = Shared<Library>::make(std::move(library));
    }
    void operator()(const ops::LibraryRemove& o) {
        const auto& lib = *p.library;
        const auto it = std::find_if(lib.begin(), lib.end(),
                                     [&](const auto& i) { return i->id == o.item->id; });
        if (it == lib.end()) conflict(op, "la entrada " + o.item->id + " no está en la biblioteca");
        Library library = lib;
        // The iterator belongs to lib and cannot be used on the copy, so only its offset is
        // carried over.
        library.erase(library.begin() + (it - lib.begin()));
        p.library = Shared<Library>::make(std::move(library));
    }
    // Only fields present in after are written. For a nested optional such as name, an empty outer
    // value leaves the project's name alone, while a set outer value with nothing inside clears
    // it.
    void operator()(const ops::ProjectUpdate& o) {
        const auto& a = o.after;
        if (a.name) p.name = *a.name;
        if (a.release) p.release = *a.release;
        if (a.loopDurationMs) p.loopDurationMs = *a.loopDurationMs;
        if (a.templateId) p.templateId = *a.templateId;
        if (a.backgroundMeta) p.backgroundMeta = *a.backgroundMeta;
    }
    void operator()(const ops::Batch& o) {
        // All inner ops work on the same p, so each sees the result of those before it. The new
        // Applier carries inner, so a conflict names the op that failed and not the batch around
        // it.
        for (const auto& inner : o.ops) std::visit(Applier{inner, p}, inner.v);
    }
};

}  // namespace

Project apply(const Project& project, const Op& op) {
    // Work on a copy: a failure anywhere, also deep inside a batch, leaves the caller's project
    // as it was.
    Project result = project;
    std::visit(Applier{op, result}, op.v);
    return result;
}

// Makes one copy for the whole list instead of one per op. The first conflict throws and drops the
// partial result; an empty list gives back an unchanged copy.
Project applyAll(const Project& project, const std::vector<Op>& ops) {
    Project result = project;
    for (const auto& op : ops) std::visit(Applier{op, result}, op.v);
    return result;
}

// Swaps add with remove, before with after and from with to. Nothing is checked here; an inverse
// that no longer fits is found when it is applied.
Op invert(const Op& op) {
    return std::visit(
        [](const auto& o) -> Op {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, ops::ElementAdd>)
                return ops::ElementRemove{o.element, o.index};
            else if constexpr (std::is_same_v<T, ops::ElementRemove>)
                return ops::ElementAdd{o.element, o.index};
            else if constexpr (std::is_same_v<T, ops::ElementUpdate>)
                return ops::ElementUpdate{o.id, o.after, o.before};
            else if constexpr (std::is_same_v<T, ops::ElementReorder>)
                return ops::ElementReorder{o.id, o.to, o.from};
            else if constexpr (std::is_same_v<T, ops::ArtboardAdd>)
                return ops::ArtboardRemove{o.artboard, o.index};
            else if constexpr (std::is_same_v<T, ops::ArtboardRemove>)
                return ops::ArtboardAdd{o.artboard, o.index};
            else if constexpr (std::is_same_v<T, ops::ArtboardUpdate>)
                return ops::ArtboardUpdate{o.id, o.after, o.before};
            else if constexpr (std::is_same_v<T, ops::ArtboardSetPrimary>)
                return ops::ArtboardSetPrimary{o.after, o.before};
            else if constexpr (std::is_same_v<T, ops::AssetAdd>)
                return ops::AssetRemove{o.asset};
            else if constexpr (std::is_same_v<T, ops::AssetRemove>)
                return ops::AssetAdd{o.asset};
            else if constexpr (std::is_same_v<T, ops::LibraryAdd>)
                return ops::LibraryRemove{o.item, o.index};
            else if constexpr (std::is_same_v<T, ops::LibraryRemove>)
                return ops::LibraryAdd{o.item, o.index};
            else if constexpr (std::is_same_v<T, ops::ProjectUpdate>)
                return ops::ProjectUpdate{o.after, o.before};
            else {
                ops::Batch inverse{o.label, {}};
                inverse.ops.reserve(o.ops.size());
                // Inner ops are undone last to first. A batch that adds artboard B and then makes
                // it primary inverts to restoring the old primary and then removing B; in forward
                // order the removal would be refused because B is still the primary.
                for (auto it = o.ops.rbegin(); it != o.ops.rend(); ++it)
                    inverse.ops.push_back(invert(*it));
                return inverse;
            }
        },
        op.v);
}

// Text for the user, built from the record alone. A reorder from 1 to 3 counts as bringing to the
// front, since a higher index lies further forward. A project update is called a rename as soon as
// the name differs, even if other fields changed too, and a batch brings its own label.
std::string label(const Op& op) {
    return std::visit(
        [](const auto& o) -> std::string {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, ops::ElementAdd>)
                return "Añadir " + o.element->name;
            else if constexpr (std::is_same_v<T, ops::ElementRemove>)
                return "Eliminar " + o.element->name;
            else if constexpr (std::is_same_v<T, ops::ElementUpdate>)
                return "Editar " + o.after->name;
            else if constexpr (std::is_same_v<T, ops::ElementReorder>)
                return o.to > o.from ? "Traer al frente" : "Enviar atrás";
            else if constexpr (std::is_same_v<T, ops::ArtboardAdd>)
                return "Añadir formato " + o.artboard->name;
            else if constexpr (std::is_same_v<T, ops::ArtboardRemove>)
                return "Eliminar formato " + o.artboard->name;
            else if constexpr (std::is_same_v<T, ops::ArtboardUpdate>)
                return "Editar formato " + o.after->name;
            else if constexpr (std::is_same_v<T, ops::ArtboardSetPrimary>)
                return "Cambiar formato principal";
            else if constexpr (std::is_same_v<T, ops::AssetAdd>)
                return "Añadir imagen";
            else if constexpr (std::is_same_v<T, ops::AssetRemove>)
                return "Eliminar imagen";
            else if constexpr (std::is_same_v<T, ops::LibraryAdd>)
                return "Guardar " + o.item->element->name + " en la galería";
            else if constexpr (std::is_same_v<T, ops::LibraryRemove>)
                return "Quitar " + o.item->element->name + " de la galería";
            else if constexpr (std::is_same_v<T, ops::ProjectUpdate>)
                return o.before.name != o.after.name ? "Renombrar proyecto" : "Editar proyecto";
            else
                return o.label;
        },
        op.v);
}

// Sets every outer optional, even where the project's own value is empty. Applied as after, the
// result therefore overwrites all five fields, so a caller wanting a narrower update has to reset
// the others.
ProjectFields projectFields(const Project& project) {
    ProjectFields f;
    f.name = project.name;
    f.release = project.release;
    f.loopDurationMs = project.loopDurationMs;
    f.templateId = project.templateId;
    f.backgroundMeta = project.backgroundMeta;
    return f;
}

}  // namespace murafel
