/*
 * Turns editing requests on a project (gallery, removing, stacking, moving, grouping, aligning)
 * into operations that carry the change, and leaves the project passed in untouched. An edit with
 * nothing to do gives an empty optional, or an empty list from the helpers that return one. Where
 * one step depends on the one before, the operations are built one by one on a working copy, and
 * the next step reads its records from that copy. Groups are elements that list their children by
 * id and store a box of their own, so moving, removing and aligning end by recomputing the boxes
 * of the groups concerned, on the project as it stands after the edit.
 */
#include "document/commands.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "document/placement_ops.h"

namespace murafel {

namespace {

bool isGroup(const Element& e) { return e.type() == ElementType::Group; }

// `group` must hold a GroupBody, since the body is used without a check; callers test isGroup
// first.
bool lists(const Element& group, std::string_view id) {
    const auto& children = group.as<GroupBody>()->children;
    return std::find(children.begin(), children.end(), id) != children.end();
}

// The ids in the order given, each once.
std::vector<std::string> distinct(const std::vector<std::string>& ids) {
    // The first occurrence decides the place: {b, a, b} gives {b, a}. The linear search keeps that
    // order without a second container, at a cost that grows with the square of the list.
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const auto& id : ids)
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    return out;
}

// Index in painting order, 0 at the bottom. The id must be present in `p`, because the optional is
// dereferenced unchecked.
long long positionOf(const Project& p, std::string_view id) {
    return static_cast<long long>(*p.elements.indexOf(id));
}

// The artboard of that id in `p`: a working copy's artboard changes with every override patch,
// so each step must start from the copy's own record.
ArtboardPtr boardIn(const Project& p, const std::string& id) {
    const ArtboardPtr* a = findArtboard(p, id);
    return a ? *a : ArtboardPtr();
}

// Compares position and size separately, so a box that only grew, with its corner in place, still
// counts as different.
bool within(const Box& a, const Box& b, double tolerance) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
           std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

// The union of the group's present children's bounds on the primary artboard, as a box.
std::optional<Box> childrenBox(const Project& p, const Element& group) {
    // Measured on the primary artboard whichever one is being edited, because the group's box is
    // stored on the element itself. A group with no child present has no box at all, which callers
    // use to tell an emptied group.
    const ArtboardPtr& primary = primaryArtboard(p);
    std::optional<Rect> u;
    for (const ElementPtr& child : groupChildren(p, group)) {
        const Rect b = elementBounds(p, *primary, *child);
        u = u ? unionRect(*u, b) : b;
    }
    if (!u) return std::nullopt;
    return toBox(*u, aspect(*primary));
}

// The operation holds the record before and after, so `group` must be the one current in the
// project the operation will be applied to.
Op boxUpdate(const ElementPtr& group, const Box& box) {
    Element after = *group;
    after.box = box;
    return ops::ElementUpdate{group->id, group, share(std::move(after))};
}

// Groups, in painting order, that list one of the ids.
template <class F>
void forGroupsListing(const Project& p, const std::vector<std::string>& ids, F&& f) {
    // A group is handed to `f` once even if it lists several of the ids. Ids that are no longer in
    // the project still match, which is how a group that lost a child is found.
    for (const ElementPtr& e : p.elements) {
        if (!isGroup(*e)) continue;
        const bool hit = std::any_of(ids.begin(), ids.end(),
                                     [&](const std::string& id) { return lists(*e, id); });
        if (hit) f(e);
    }
}

// Removes the elements (already sorted from the top down), with the groups they leave empty,
// after saving them to the gallery; then shrinks the groups that lost some children.
std::optional<Op> removeElements(const Project& p, std::vector<ElementPtr> targets, Time now,
                                 const IdSource& ids, const std::string& label, bool alwaysBatch) {
    if (targets.empty()) return std::nullopt;
    // The gallery additions come first in the batch, ahead of the removals.
    std::vector<Op> out = saveToGallery(p, targets, now, ids);

    std::unordered_set<std::string> removed;
    for (const auto& t : targets) removed.insert(t->id);
    for (const ElementPtr& e : p.elements) {
        // A group that is itself a target is already in the list; adding it again would record its
        // removal twice.
        if (!isGroup(*e) || removed.count(e->id)) continue;
        const auto children = groupChildren(p, *e);
        // A group whose children were all absent beforehand is left alone: only this removal may
        // empty it.
        const bool emptied = !children.empty() && std::all_of(children.begin(), children.end(),
                                                              [&](const ElementPtr& c) {
                                                                  return removed.count(c->id) > 0;
                                                              });
        if (emptied) targets.push_back(e);
    }
    // From the top down, so that every recorded position stays valid.
    std::sort(targets.begin(), targets.end(), [&](const ElementPtr& a, const ElementPtr& b) {
        return positionOf(p, a->id) > positionOf(p, b->id);
    });
    std::vector<std::string> removedIds;
    for (const ElementPtr& t : targets) {
        // Positions are read from the unchanged `p`. With targets at 5 and 2, taking 5 out first
        // leaves 2 where it was; the other way round, the element at 5 would have slid down to 4.
        out.push_back(ops::ElementRemove{t, positionOf(p, t->id)});
        removedIds.push_back(t->id);
    }
    // Worked out with the removals applied, so the boxes count only the children that remain. The
    // removed ids serve to find the groups that still list them.
    const std::vector<Op> refresh = groupBoxRefresh(applyAll(p, out), removedIds);
    out.insert(out.end(), refresh.begin(), refresh.end());
    // A single operation remains when, for example, the element already has an equal in the
    // gallery and no group is affected. It then goes out bare and the label is dropped.
    if (out.size() == 1 && !alwaysBatch) return out.front();
    return ops::Batch{label, std::move(out)};
}

// Present elements of the ids, each once, from the top down.
std::vector<ElementPtr> topDown(const Project& p, const std::vector<std::string>& ids) {
    // Ids not in the project are dropped here, so the size of the result is the real number of
    // elements to remove.
    std::vector<ElementPtr> out;
    for (const auto& id : distinct(ids))
        if (const ElementPtr* e = p.elements.find(id)) out.push_back(*e);
    std::sort(out.begin(), out.end(), [&](const ElementPtr& a, const ElementPtr& b) {
        return positionOf(p, a->id) > positionOf(p, b->id);
    });
    return out;
}

// One "artboard.update" per artboard in place of the chain of override patches that moving
// several elements on it makes. A merged chain would differ from the next step's chain in which
// overrides each patch touched, and the drag would break into several history entries; one
// update from the first state to the last touches the same overrides at every step. The chain
// went through working copies, so the first `before` and the last `after` span it exactly.
std::vector<Op> joinArtboardUpdates(std::vector<Op> chain) {
    std::vector<Op> out;
    out.reserve(chain.size());
    // Artboard id to the index in `out` of the single update kept for it.
    std::unordered_map<std::string, std::size_t> at;
    for (Op& op : chain) {
        const auto* u = op.as<ops::ArtboardUpdate>();
        if (!u) {
            out.push_back(std::move(op));
            continue;
        }
        // The first update of an artboard claims a slot; later ones only replace that slot's
        // `after`. Patches A to B and B to C become one A to C, at the place of the first.
        // Operations of other kinds pass through in their order.
        const auto [it, fresh] = at.emplace(u->id, out.size());
        if (fresh)
            out.push_back(std::move(op));
        else
            std::get<ops::ArtboardUpdate>(out[it->second].v).after = u->after;
    }
    return out;
}

// The elements a move takes are the ones alignment takes: present, neither groups nor locked.
std::optional<MoveState> moveState(const Project& p, const Artboard& artboard,
                                   const std::vector<std::string>& ids, Point pointer) {
    const auto items = alignableItems(p, artboard, ids);
    if (items.empty()) return std::nullopt;
    MoveState state;
    state.rect = items.front().bounds;
    for (const auto& item : items) {
        state.ids.push_back(item.id);
        // `inicio` runs parallel to `ids` and keeps the unrotated rect, the form setBoxFromRect is
        // given later. The joint `rect` is built from the rotated bounds instead, so it covers
        // what the elements really occupy.
        state.inicio.push_back(item.rect);
        state.rect = unionRect(state.rect, item.bounds);
    }
    state.pointer = pointer;
    return state;
}

// Stores each item's rect moved by its shift, one after the other on a working copy, then the
// groups that follow them.
struct Shift {
    std::string id;
    // The destination itself, unrotated, not an offset.
    Rect to;
};
std::optional<Op> storeShifts(const Project& p, const ArtboardPtr& artboard,
                              const std::vector<Shift>& shifts, const std::string& label) {
    Project work = p;
    std::vector<Op> out;
    std::vector<std::string> moved;
    for (const Shift& s : shifts) {
        const ElementPtr* e = work.elements.find(s.id);
        // Both the element and the artboard are looked up again in the copy, since the previous
        // step may have replaced either record.
        const ArtboardPtr board = boardIn(work, artboard->id);
        if (!e || !board) continue;
        Op op = setBoxFromRect(work, board, *e, s.to);
        work = apply(work, op);
        out.push_back(std::move(op));
        moved.push_back(s.id);
    }
    if (out.empty()) return std::nullopt;
    // Run once after all the shifts: a group with several moved children gets one box, taken from
    // their final places.
    const std::vector<Op> refresh = groupBoxRefresh(work, moved);
    out.insert(out.end(), refresh.begin(), refresh.end());
    return ops::Batch{label, std::move(out)};
}

}  // namespace

// ---- Gallery ----

const std::string& SignatureCache::of(const ElementPtr& element) {
    // Keyed by address, so an element must not be altered in place once cached: its old signature
    // would still be returned. Edits here build a new element instead, which gets its own entry.
    const auto [it, fresh] = entries_.try_emplace(element.get());
    if (fresh) {
        // Holding the element keeps it alive as long as its entry, so another element cannot turn
        // up at the same address and receive this signature.
        it->second.element = element;
        it->second.signature = elementSignature(*element);
    }
    it->second.used = true;
    return it->second.signature;
}

// Drops the entries not asked for since the previous sweep and clears the mark on the rest. An
// entry used in one pass but not in the next goes at the end of that next pass. References
// returned by `of` to dropped entries end here.
void SignatureCache::sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.used) {
            it = entries_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// Merges the project's elements and the library into one list with one item per signature,
// elements first in painting order, then what only the library has. Three equal elements with a
// matching library entry give one item with `copias` at 3 and `item` set; a library-only entry has
// `copias` at 0.
std::vector<GalleryItem> galleryView(const Project& project, SignatureCache* cache) {
    std::vector<GalleryItem> out;
    std::unordered_map<std::string, std::size_t> bySignature;
    const auto signature = [cache](const ElementPtr& e) {
        return cache ? cache->of(e) : elementSignature(*e);
    };
    for (const ElementPtr& e : project.elements) {
        if (isGroup(*e)) continue;
        std::string key = signature(e);
        // The map takes a copy of the key, which leaves `key` free to be moved into the new item
        // afterwards.
        const auto [it, fresh] = bySignature.emplace(key, out.size());
        if (fresh)
            out.push_back({std::move(key), e, nullptr, true, 1});
        else
            ++out[it->second].copias;
    }
    // A library entry that matches an item already listed is attached to it rather than added. If
    // several entries share a signature, the first in library order is the one kept.
    for (const LibraryItemPtr& item : *project.library) {
        std::string key = signature(item->element);
        const auto [it, fresh] = bySignature.emplace(key, out.size());
        if (fresh)
            out.push_back({std::move(key), item->element, item, false, 0});
        else if (!out[it->second].item)
            out[it->second].item = item;
    }
    // Only after both loops: sweeping between them would discard the signatures of library-only
    // entries and compute them again on every call.
    if (cache) cache->sweep();
    return out;
}

// The pointer leads into `view`, so it lasts only as long as that vector is left unchanged.
const GalleryItem* findGalleryItem(const std::vector<GalleryItem>& view, std::string_view key) {
    for (const auto& item : view)
        if (item.key == key) return &item;
    return nullptr;
}

std::vector<Op> saveToGallery(const Project& project, const std::vector<ElementPtr>& elements,
                              Time now, const IdSource& ids) {
    // Starts with the signatures in the library and grows with each addition, so two equal
    // elements saved together produce one entry.
    std::unordered_set<std::string> known;
    for (const LibraryItemPtr& item : *project.library)
        known.insert(elementSignature(*item->element));
    std::vector<Op> out;
    // Each addition is recorded at the end of the library as the earlier ones leave it: with 4
    // entries stored, two new ones go to 4 and 5. Skipped elements do not use up an index.
    auto index = static_cast<long long>(project.library->size());
    for (const ElementPtr& e : elements) {
        if (isGroup(*e)) continue;
        if (!known.insert(elementSignature(*e)).second) continue;
        out.push_back(ops::LibraryAdd{LibraryItemPtr::make(LibraryItem{ids(), e, now}), index++});
    }
    return out;
}

NewElement placeFromGallery(const Project& project, const GalleryItem& item, std::optional<Box> box,
                            const IdSource& ids) {
    Element copy = *item.element;
    copy.id = ids();
    if (box) copy.box = *box;
    // The source may have been hidden when it was saved; without this the placed copy would be
    // hidden too.
    copy.visible = true;
    // Taken before the element is moved into the operation, since the caller also needs the id.
    std::string id = copy.id;
    return {
        ops::ElementAdd{share(std::move(copy)), static_cast<long long>(project.elements.size())},
        std::move(id)};
}

// Centres the element's box on `point`. Points measure both axes in artboard heights, while a
// box's x and width are fractions of the artboard's width, hence the division. With aspect 2,
// point (1, 0.5) and a box of 0.2 by 0.1, x is 1 / 2 - 0.1 = 0.4 and y is 0.5 - 0.05 = 0.45.
Box dropBox(const Project& project, const Element& element, Point point) {
    const double a = aspect(*primaryArtboard(project));
    Box box = element.box;
    box.x = point.x / a - box.width / 2;
    box.y = point.y - box.height / 2;
    return box;
}

std::optional<Op> removeFromGallery(const Project& project, std::string_view entryId) {
    const Library& library = *project.library;
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i]->id == entryId)
            return ops::LibraryRemove{library[i], static_cast<long long>(i)};
    return std::nullopt;
}

// ---- Removing ----

std::optional<Op> removeOne(const Project& project, std::string_view id, Time now,
                            const IdSource& ids) {
    // Given a group's id, this removes only the group record: its children stay, and nothing is
    // saved to the gallery for it.
    const ElementPtr* e = project.elements.find(id);
    if (!e) return std::nullopt;
    return removeElements(project, {*e}, now, ids, "Eliminar " + (*e)->name, false);
}

std::optional<Op> removeSeveral(const Project& project, const std::vector<std::string>& ids,
                                Time now, const IdSource& newIds) {
    std::vector<ElementPtr> targets = topDown(project, ids);
    // One element left after dropping repeats and absent ids is treated as a single removal, so
    // the label names it. With none left, removeElements returns nothing.
    if (targets.size() == 1) return removeOne(project, targets.front()->id, now, newIds);
    const std::string label = "Eliminar " + std::to_string(targets.size()) + " elementos";
    return removeElements(project, std::move(targets), now, newIds, label, true);
}

std::optional<Op> removeGroup(const Project& project, std::string_view groupId, Time now,
                              const IdSource& ids) {
    const ElementPtr* g = project.elements.find(groupId);
    if (!g || !isGroup(**g)) return std::nullopt;
    std::vector<ElementPtr> targets = groupChildren(project, **g);
    targets.push_back(*g);
    // removeElements sorts again before removing; the order set here decides in which order the
    // children enter the gallery.
    std::sort(targets.begin(), targets.end(), [&](const ElementPtr& a, const ElementPtr& b) {
        return positionOf(project, a->id) > positionOf(project, b->id);
    });
    return removeElements(project, std::move(targets), now, ids, "Eliminar el grupo", true);
}

// ---- Duplicating and stacking ----

std::optional<NewElement> duplicate(const Project& project, std::string_view id,
                                    const IdSource& ids, double offset) {
    const ElementPtr* e = project.elements.find(id);
    // A copy of a group record would list the same children as the original.
    if (!e || isGroup(**e)) return std::nullopt;
    Element copy = **e;
    copy.id = ids();
    copy.name = (*e)->name + " copia";
    // The offset is in artboard heights, so x is divided by the aspect to look equal on both axes:
    // 0.02 at aspect 2 adds 0.01 to x and 0.02 to y.
    copy.box.x += offset / aspect(*primaryArtboard(project));
    copy.box.y += offset;
    std::string newId = copy.id;
    // Goes just above the original, not on top of everything. Groups list children by id, so the
    // copy belongs to none.
    return NewElement{ops::ElementAdd{share(std::move(copy)), positionOf(project, id) + 1},
                      std::move(newId)};
}

// Works out the target position, with 0 at the bottom and size - 1 on top. Steps are clamped at
// the ends: among 5 elements, moving the one at 4 forward gives min(5, 4) = 4, the same place, so
// no operation results and no empty change is recorded.
std::optional<Op> reorder(const Project& project, std::string_view id, Reorder where) {
    const auto position = project.elements.indexOf(id);
    if (!position) return std::nullopt;
    const auto from = static_cast<long long>(*position);
    const auto top = static_cast<long long>(project.elements.size()) - 1;
    long long to = from;
    switch (where) {
        case Reorder::Front:
            to = top;
            break;
        case Reorder::Back:
            to = 0;
            break;
        case Reorder::Forward:
            to = std::min(from + 1, top);
            break;
        case Reorder::Backward:
            to = std::max(from - 1, 0LL);
            break;
    }
    if (to == from) return std::nullopt;
    return ops::ElementReorder{std::string(id), from, to};
}

std::string_view reorderButtonLabel(Reorder where) {
    return where == Reorder::Forward || where == Reorder::Front ? "Subir una capa"
                                                                : "Bajar una capa";
}

// ---- Moving ----

std::optional<Op> nudgeOne(const Project& project, const ArtboardPtr& artboard, std::string_view id,
                           double dx, double dy) {
    const ElementPtr* e = project.elements.find(id);
    if (!e || isGroup(**e)) return std::nullopt;
    // Starts from the box as this artboard shows it, overrides included, rather than from the
    // element's own box. `dx` is in artboard heights, like `dy`, and is converted for x.
    Box box = resolve(project, *artboard, **e).box;
    box.x += dx / aspect(*artboard);
    box.y += dy;
    Op op = setBox(project, artboard, *e, box);
    // Needs the project with the move applied, and has to be computed before `op` is moved away on
    // the next line.
    auto refresh = gestureGroupRefresh(apply(project, op), *artboard, {std::string(id)}, false);
    return withRefresh(std::move(op), std::move(refresh), std::string(kMoveLabel));
}

std::optional<Op> nudgeSeveral(const Project& project, const ArtboardPtr& artboard,
                               const std::vector<std::string>& ids, double dx, double dy) {
    // The pointer can be left empty because moveSeveral reads only the ids and the starting rects.
    const auto state = moveState(project, *artboard, ids, {});
    if (!state) return std::nullopt;
    return moveSeveral(project, artboard, *state, {dx, dy});
}

std::optional<MoveState> startMove(const Project& project, const Artboard& artboard,
                                   const std::vector<std::string>& ids, Point pointer) {
    auto state = moveState(project, artboard, ids, pointer);
    // Filled once per drag, here; a nudge goes through moveState directly and does without
    // targets.
    if (state) state->targets = snapTargets(project, artboard, state->ids);
    return state;
}

// `delta` counts from the rects saved at the start, not from the previous step. Calling it with
// 0.1 and then 0.3 on the same state aims at start + 0.3, not start + 0.4, so a drag gathers no
// error.
std::optional<Op> moveSeveral(const Project& project, const ArtboardPtr& artboard,
                              const MoveState& state, Point delta) {
    Project work = project;
    std::vector<Op> out;
    out.reserve(state.ids.size() + 1);
    std::vector<std::string> moved;
    ArtboardPtr board = artboard;
    for (std::size_t i = 0; i < state.ids.size(); ++i) {
        board = boardIn(work, artboard->id);
        if (!board) return std::nullopt;
        const ElementPtr* e = work.elements.find(state.ids[i]);
        if (!e) continue;
        Op op = setBoxFromRect(work, board, *e, shifted(state.inicio[i], delta));
        work = apply(work, op);
        out.push_back(std::move(op));
        moved.push_back(state.ids[i]);
    }
    if (out.empty()) return std::nullopt;
    // Counted before joining: three elements moved through overrides end up as one artboard
    // update, yet the label must say 3.
    const std::size_t count = out.size();
    out = joinArtboardUpdates(std::move(out));
    // Uses the copy with every move applied, so a group with several moved children is measured
    // once, in its final state.
    const std::vector<Op> refresh = gestureGroupRefresh(work, *board, moved, false);
    out.insert(out.end(), refresh.begin(), refresh.end());
    return ops::Batch{moveSeveralLabel(count), std::move(out)};
}

std::string moveSeveralLabel(std::size_t count) {
    return "Mover " + std::to_string(count) + " elementos";
}

// ---- Groups ----

std::optional<NewGroup> group(const Project& project, const std::vector<std::string>& ids,
                              const std::string& name, const IdSource& newIds) {
    // Absent ids, repeats and groups are left out, so groups do not nest through here. Fewer than
    // two remaining elements make no group.
    std::vector<std::string> kept;
    for (const auto& id : distinct(ids)) {
        const ElementPtr* e = project.elements.find(id);
        if (e && !isGroup(**e)) kept.push_back(id);
    }
    if (kept.size() < 2) return std::nullopt;

    Project work = project;
    std::vector<Op> out;
    std::vector<ElementPtr> formerGroups;
    // The kept elements first leave the groups that list them. The groups are collected before
    // editing so that the loop below does not walk a list it is changing.
    forGroupsListing(project, kept, [&](const ElementPtr& g) { formerGroups.push_back(g); });
    for (const ElementPtr& g : formerGroups) {
        const ElementPtr& current = *work.elements.find(g->id);
        GroupBody rest;
        for (const auto& child : current->as<GroupBody>()->children)
            if (std::find(kept.begin(), kept.end(), child) == kept.end())
                rest.children.push_back(child);
        Element after = *current;
        after.body = rest;
        Op op;
        // `after` is not in `work` yet, but childrenBox only needs its child list. No box means
        // none of the remaining children is present, and the group is removed instead.
        if (const auto box = childrenBox(work, after)) {
            // The group keeps its other children, and its box shrinks to them.
            after.box = *box;
            op = ops::ElementUpdate{g->id, current, share(std::move(after))};
        } else {
            // The position comes from the copy: if former groups at 3 and 6 are both removed, the
            // second is recorded at 5.
            op = ops::ElementRemove{current, positionOf(work, g->id)};
        }
        // `current` refers into `work`, so it must not be used past this assignment.
        work = apply(work, op);
        out.push_back(std::move(op));
    }

    const ArtboardPtr& primary = primaryArtboard(work);
    std::optional<Rect> u;
    for (const auto& id : kept) {
        // The lookup cannot fail: the steps above change or remove only group records, and `kept`
        // holds none.
        const Rect b = elementBounds(work, *primary, **work.elements.find(id));
        u = u ? unionRect(*u, b) : b;
    }
    const Box box = u ? toBox(*u, aspect(*primary)) : Box{0, 0, 1, 1};
    Element g = makeGroupElement(kept, box, name);
    g.id = newIds();
    std::string groupId = g.id;
    // On top of the stack, at the size left after any former groups were removed.
    out.push_back(
        ops::ElementAdd{share(std::move(g)), static_cast<long long>(work.elements.size())});
    return NewGroup{ops::Batch{"Agrupar", std::move(out)}, std::move(groupId)};
}

std::optional<Op> ungroup(const Project& project, std::string_view groupId) {
    const ElementPtr* g = project.elements.find(groupId);
    if (!g || !isGroup(**g)) return std::nullopt;
    // Only the record goes; the children keep their places and boxes, and nothing is saved to the
    // gallery.
    return ops::ElementRemove{*g, positionOf(project, groupId)};
}

// The lowest group in painting order that lists the id. The pointer leads into `project` and is
// valid only while that is unchanged.
const ElementPtr* groupOf(const Project& project, std::string_view id) {
    for (const ElementPtr& e : project.elements)
        if (isGroup(*e) && lists(*e, id)) return &e;
    return nullptr;
}

// Gives the children in painting order, whatever the order of the group's list. Absent ids are
// skipped, and an element that is not a group gives an empty list. With a at 1, c at 4 and x
// missing, the list {c, a, c, x} gives {a, c}.
std::vector<ElementPtr> groupChildren(const Project& project, const Element& group) {
    const auto* body = group.as<GroupBody>();
    if (!body) return {};
    std::vector<std::size_t> positions;
    for (const auto& id : body->children)
        if (const auto position = project.elements.indexOf(id)) positions.push_back(*position);
    std::sort(positions.begin(), positions.end());
    // `unique` only drops neighbours that are equal, so it depends on the sort above.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<ElementPtr> out;
    out.reserve(positions.size());
    for (std::size_t position : positions) out.push_back(project.elements[position]);
    return out;
}

const ElementPtr* selectedGroup(const Project& project, const std::vector<std::string>& selection) {
    if (selection.empty()) return nullptr;
    const ElementPtr* g = groupOf(project, selection.front());
    if (!g) return nullptr;
    const auto children = groupChildren(project, **g);
    // Children are distinct, so equal sizes plus every child being selected means the selection is
    // exactly the group, with no outsider in it.
    if (children.size() != selection.size()) return nullptr;
    for (const ElementPtr& c : children)
        if (std::find(selection.begin(), selection.end(), c->id) == selection.end()) return nullptr;
    return g;
}

std::optional<Op> setGroupVisible(const Project& project, const ArtboardPtr& artboard,
                                  const Element& group, bool visible) {
    const auto children = groupChildren(project, group);
    if (children.empty()) return std::nullopt;
    Project work = project;
    std::vector<Op> out;
    for (const ElementPtr& child : children) {
        const ArtboardPtr board = boardIn(work, artboard->id);
        if (!board) return std::nullopt;
        // Built on the copy because the change may land in the artboard's record, which the next
        // child's step must then start from.
        Op op = setVisible(work, board, *work.elements.find(child->id), visible);
        work = apply(work, op);
        out.push_back(std::move(op));
    }
    return ops::Batch{visible ? "Mostrar el grupo" : "Ocultar el grupo", std::move(out)};
}

std::optional<Op> setGroupLocked(const Project& project, const Element& group, bool locked) {
    const auto children = groupChildren(project, group);
    if (children.empty()) return std::nullopt;
    std::vector<Op> out;
    for (const ElementPtr& child : children) {
        // The lock is written on the element itself and each operation touches a different one, so
        // no working copy is needed.
        Element after = *child;
        after.locked = locked;
        out.push_back(ops::ElementUpdate{child->id, child, share(std::move(after))});
    }
    return ops::Batch{locked ? "Bloquear el grupo" : "Desbloquear el grupo", std::move(out)};
}

std::vector<Op> groupBoxRefresh(const Project& project, const std::vector<std::string>& movedIds) {
    std::vector<Op> out;
    forGroupsListing(project, movedIds, [&](const ElementPtr& g) {
        const auto box = childrenBox(project, *g);
        // Differences up to the tolerance are ignored, so rounding alone does not add operations.
        // Groups with no child present are skipped.
        if (box && !within(*box, g->box, kAlignTolerance)) out.push_back(boxUpdate(g, *box));
    });
    return out;
}

std::vector<Op> gestureGroupRefresh(const Project& after, const Artboard& artboard,
                                    const std::vector<std::string>& movedIds, bool turns) {
    std::vector<Op> out;
    // Group boxes follow the primary artboard, so a change on another one leaves them alone unless
    // `turns` is set.
    if (artboard.id != after.primaryArtboardId && !turns) return out;
    forGroupsListing(after, movedIds, [&](const ElementPtr& g) {
        // Unlike groupBoxRefresh there is no tolerance: the update is issued even if the box is
        // the same, so the steps of a drag give the same set of operations.
        if (const auto box = childrenBox(after, *g)) out.push_back(boxUpdate(g, *box));
    });
    return out;
}

Op withRefresh(Op op, std::vector<Op> refresh, const std::string& label) {
    // Without refreshes the operation stays bare and the label is unused. Otherwise it goes first,
    // since the refreshes were computed on its result.
    if (refresh.empty()) return op;
    std::vector<Op> all;
    all.reserve(refresh.size() + 1);
    all.push_back(std::move(op));
    for (auto& r : refresh) all.push_back(std::move(r));
    return ops::Batch{label, std::move(all)};
}

// ---- Alignment and distribution ----

std::vector<AlignableItem> alignableItems(const Project& project, const Artboard& artboard,
                                          const std::vector<std::string>& ids) {
    const double a = aspect(artboard);
    std::vector<AlignableItem> out;
    for (const auto& id : distinct(ids)) {
        const ElementPtr* e = project.elements.find(id);
        if (!e || isGroup(**e) || (*e)->locked) continue;
        const Rect r = toRect(resolve(project, artboard, **e).box, a);
        // Keeps both shapes: `bounds` encloses the element as rotated and serves to measure, while
        // the plain rect is what gets moved and stored.
        out.push_back({id, r, rotatedBounds(r, (*e)->rotation)});
    }
    return out;
}

std::string_view alignLabel(AlignEdge edge) {
    switch (edge) {
        case AlignEdge::Left:
            return "Alinear a la izquierda";
        case AlignEdge::CenterX:
            return "Centrar en horizontal";
        case AlignEdge::Right:
            return "Alinear a la derecha";
        case AlignEdge::Top:
            return "Alinear arriba";
        case AlignEdge::CenterY:
            return "Centrar en vertical";
        case AlignEdge::Bottom:
            return "Alinear abajo";
    }
    return {};
}

std::string_view distributeLabel(Axis axis) {
    return axis == Axis::X ? "Repartir en horizontal" : "Repartir en vertical";
}

std::optional<Op> align(const Project& project, const ArtboardPtr& artboard,
                        const std::vector<std::string>& ids, AlignEdge edge) {
    const auto items = alignableItems(project, *artboard, ids);
    if (items.empty()) return std::nullopt;
    // A single element is aligned to the whole artboard, which in these units is `aspect` wide and
    // 1 high; two or more are aligned to the union of their bounds.
    Rect ref{0, 0, aspect(*artboard), 1};
    if (items.size() >= 2) {
        ref = items.front().bounds;
        for (const auto& item : items) ref = unionRect(ref, item.bounds);
    }
    std::vector<Shift> shifts;
    for (const auto& item : items) {
        const Rect& b = item.bounds;
        Point s;
        switch (edge) {
            case AlignEdge::Left:
                s.x = ref.x - b.x;
                break;
            case AlignEdge::CenterX:
                // With a reference from 0 to 2 and an element at 0.3 that is 0.4 wide, the shift
                // is 0 + 0.8 - 0.3 = 0.5, which puts it at 0.8, centred on 1.
                s.x = ref.x + (ref.width - b.width) / 2 - b.x;
                break;
            case AlignEdge::Right:
                s.x = ref.x + ref.width - b.width - b.x;
                break;
            case AlignEdge::Top:
                s.y = ref.y - b.y;
                break;
            case AlignEdge::CenterY:
                s.y = ref.y + (ref.height - b.height) / 2 - b.y;
                break;
            case AlignEdge::Bottom:
                s.y = ref.y + ref.height - b.height - b.y;
                break;
        }
        if (std::abs(s.x) < kAlignTolerance && std::abs(s.y) < kAlignTolerance) continue;
        // The shift is measured on the rotated bounds but applied to the plain rect; both move by
        // the same amount, so the visible edge lines up.
        shifts.push_back({item.id, shifted(item.rect, s)});
    }
    return storeShifts(project, artboard, shifts, std::string(alignLabel(edge)));
}

std::optional<Op> distribute(const Project& project, const ArtboardPtr& artboard,
                             const std::vector<std::string>& ids, Axis axis) {
    auto items = alignableItems(project, *artboard, ids);
    // The first and last elements stay put, so at least one is needed between them.
    if (items.size() < 3) return std::nullopt;
    const auto pos = [axis](const Rect& r) { return axis == Axis::X ? r.x : r.y; };
    const auto size = [axis](const Rect& r) { return axis == Axis::X ? r.width : r.height; };
    // Stable, so elements that start at the same place keep the order of `ids`.
    std::stable_sort(items.begin(), items.end(),
                     [&](const AlignableItem& a, const AlignableItem& b) {
                         return pos(a.bounds) < pos(b.bounds);
                     });
    const Rect& first = items.front().bounds;
    const Rect& last = items.back().bounds;
    double sizes = 0;
    for (const auto& item : items) sizes += size(item.bounds);
    // The free space shared out between neighbours. Three elements 0.2 wide at 0, 0.3 and 1.0 span
    // 1.2; less 0.6 of sizes, over 2 gaps, that is 0.3, and the middle one goes to 0.5. If the
    // sizes exceed the span the gap is negative and the overlap is spread evenly.
    const double gap =
        (pos(last) + size(last) - pos(first) - sizes) / static_cast<double>(items.size() - 1);
    double cursor = pos(first) + size(first) + gap;
    std::vector<Shift> shifts;
    for (std::size_t i = 1; i + 1 < items.size(); ++i) {
        const Rect& b = items[i].bounds;
        const double s = cursor - pos(b);
        if (std::abs(s) >= kAlignTolerance)
            shifts.push_back(
                {items[i].id, shifted(items[i].rect, axis == Axis::X ? Point{s, 0} : Point{0, s})});
        // Advances from the ideal place even when the element was close enough to be skipped, so
        // small leftovers do not add up.
        cursor += size(b) + gap;
    }
    return storeShifts(project, artboard, shifts, std::string(distributeLabel(axis)));
}

// ---- Selection ----

std::vector<std::string> selectableIds(const Project& project) {
    // Groups are left out because a group counts as selected through its children, as
    // selectedGroup checks. Hidden elements are included.
    std::vector<std::string> out;
    for (const ElementPtr& e : project.elements)
        if (!isGroup(*e) && !e->locked) out.push_back(e->id);
    return out;
}

}  // namespace murafel
