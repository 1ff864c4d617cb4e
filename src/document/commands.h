#pragma once

// Editing commands: what the user asks for (delete, duplicate, bring forward, group, align,
// nudge, place from the gallery) turned into one operation, a labelled batch when it takes
// several steps, so that one action is one undo step. Each is a pure function of the project,
// the active artboard and the selection, and gives nothing when there is nothing to do.
//
// Commands that take elements off the canvas save them to the gallery first, so deleting never
// loses what the user made. Moves work in height units on the active artboard and are stored
// through the placement rules, then the boxes of the groups whose children moved follow.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/op.h"
#include "document/snapping.h"
#include "model/ids.h"
#include "model/placement.h"

namespace murafel {

// Where new identifiers come from; tests pass a counter.
using IdSource = std::function<std::string()>;
inline const IdSource& systemIds() {
    static const IdSource ids = [] { return newId(); };
    return ids;
}

inline constexpr double kDuplicateOffset = 0.02;  // height units, both axes
inline constexpr double kNudgeStep = 0.002;       // height units; ten times with Shift
inline constexpr double kAlignTolerance = 1e-9;   // alignment, distribution and group boxes

// ---- Gallery ----

// One distinct element of the gallery (not stored): the canvas elements and library entries
// that share a signature.
struct GalleryItem {
    std::string key;      // the element signature
    ElementPtr element;   // the first canvas element with it, or the library entry's
    LibraryItemPtr item;  // the library entry with it, or null
    bool enUso = false;   // some canvas element has it
    int copias = 0;       // how many canvas elements have it
};

// The data type under which a dragged gallery item carries its key.
inline constexpr std::string_view kGalleryMimeType = "application/x-murafel-galeria";

// Canvas items first met in painting order, then the library's, each signature once.
// Element signatures remembered per element value: an element that did not change keeps its
// pointer from one version of the project to the next, so a view rebuilt at every publish (a drag
// publishes at display rate) serializes only what changed. Holds the elements it remembers, so
// an address is never reused while it is known.
class SignatureCache {
  public:
    const std::string& of(const ElementPtr& element);
    // Forgets every element not asked for since the previous call.
    void sweep();

  private:
    struct Entry {
        ElementPtr element;
        std::string signature;
        bool used = true;
    };
    std::unordered_map<const Element*, Entry> entries_;
};

std::vector<GalleryItem> galleryView(const Project& project, SignatureCache* cache = nullptr);
const GalleryItem* findGalleryItem(const std::vector<GalleryItem>& view, std::string_view key);

// "library.add" for each non-group element whose signature neither the library nor an earlier
// element of the call holds, appended at the library's end.
std::vector<Op> saveToGallery(const Project& project, const std::vector<ElementPtr>& elements,
                              Time now, const IdSource& ids = systemIds());

struct NewElement {
    Op op;
    std::string id;  // becomes the selection
};

// "element.add" on top of a copy of the item's element with a new id, `box` when given, and
// visible.
NewElement placeFromGallery(const Project& project, const GalleryItem& item,
                            std::optional<Box> box = std::nullopt,
                            const IdSource& ids = systemIds());
// The item's element box centred on a drop point given in height units of the canvas,
// converted with the primary artboard's aspect.
Box dropBox(const Project& project, const Element& element, Point point);
std::optional<Op> removeFromGallery(const Project& project, std::string_view entryId);

// ---- Removing ----
//
// Groups left with no present child by a removal go with it, and the boxes of groups that lose
// some children shrink to the rest, so no empty or oversized group record stays behind.

std::optional<Op> removeOne(const Project& project, std::string_view id, Time now,
                            const IdSource& ids = systemIds());
std::optional<Op> removeSeveral(const Project& project, const std::vector<std::string>& ids,
                                Time now, const IdSource& newIds = systemIds());
// The group and its children in one step; only the children are saved to the gallery.
std::optional<Op> removeGroup(const Project& project, std::string_view groupId, Time now,
                              const IdSource& ids = systemIds());

// ---- Duplicating and stacking ----

// A copy named "{name} copia" just above the element, moved `offset` right and down.
std::optional<NewElement> duplicate(const Project& project, std::string_view id,
                                    const IdSource& ids = systemIds(),
                                    double offset = kDuplicateOffset);

enum class Reorder { Front, Back, Forward, Backward };
std::optional<Op> reorder(const Project& project, std::string_view id, Reorder where);
// Layer button texts: forward "Subir una capa", backward "Bajar una capa".
std::string_view reorderButtonLabel(Reorder where);

// ---- Moving ----

// Moves the element's box on the artboard by (dx, dy) height units; a locked element moves too
// (it can be selected from the layers panel).
std::optional<Op> nudgeOne(const Project& project, const ArtboardPtr& artboard, std::string_view id,
                           double dx, double dy);
// As moveSeveral with that delta.
std::optional<Op> nudgeSeveral(const Project& project, const ArtboardPtr& artboard,
                               const std::vector<std::string>& ids, double dx, double dy);

// A move of several elements in progress.
struct MoveState {
    std::vector<std::string> ids;  // the present, non-group, unlocked ids
    std::vector<Rect> inicio;      // each one's rect at the start
    Rect rect;                     // the union of their element bounds at the start
    Point pointer;
    std::vector<Rect> targets;  // snapping targets, the moving elements left out
    bool moved = false;
};

std::optional<MoveState> startMove(const Project& project, const Artboard& artboard,
                                   const std::vector<std::string>& ids, Point pointer);
// "Mover {n} elementos": every start rect shifted by `delta`, then the group boxes.
std::optional<Op> moveSeveral(const Project& project, const ArtboardPtr& artboard,
                              const MoveState& state, Point delta);

// ---- Groups ----

struct NewGroup {
    Op op;
    std::string groupId;
};

// "Agrupar": takes the elements out of the groups that held them and groups them, on top.
std::optional<NewGroup> group(const Project& project, const std::vector<std::string>& ids,
                              const std::string& name = "Grupo",
                              const IdSource& newIds = systemIds());
// Removes the group record only; the children stay where they are.
std::optional<Op> ungroup(const Project& project, std::string_view groupId);
// The first group in painting order that lists the element.
const ElementPtr* groupOf(const Project& project, std::string_view id);
// The present elements that the group lists, in painting order.
std::vector<ElementPtr> groupChildren(const Project& project, const Element& group);
// The group whose present children are exactly the selection.
const ElementPtr* selectedGroup(const Project& project, const std::vector<std::string>& selection);
std::optional<Op> setGroupVisible(const Project& project, const ArtboardPtr& artboard,
                                  const Element& group, bool visible);
std::optional<Op> setGroupLocked(const Project& project, const Element& group, bool locked);
// For each group listing one of the ids, in painting order, an update of its box to the union
// of its children's bounds on the primary artboard, when that differs from its box.
std::vector<Op> groupBoxRefresh(const Project& project, const std::vector<std::string>& movedIds);

// ---- Alignment and distribution ----

struct AlignableItem {
    std::string id;
    Rect rect;    // the resolved box as a rect
    Rect bounds;  // the element bounds
};
// The present ids that are neither groups nor locked.
std::vector<AlignableItem> alignableItems(const Project& project, const Artboard& artboard,
                                          const std::vector<std::string>& ids);

enum class AlignEdge { Left, CenterX, Right, Top, CenterY, Bottom };
std::string_view alignLabel(AlignEdge edge);
std::string_view distributeLabel(Axis axis);
// To the union of the items' bounds, or to the artboard when there is one item.
std::optional<Op> align(const Project& project, const ArtboardPtr& artboard,
                        const std::vector<std::string>& ids, AlignEdge edge);
// Equal gaps between three or more items, the outer two staying.
std::optional<Op> distribute(const Project& project, const ArtboardPtr& artboard,
                             const std::vector<std::string>& ids, Axis axis);

// ---- Selection ----

// Every element that is neither a group nor locked (⌘A).
std::vector<std::string> selectableIds(const Project& project);

// ---- Shared by the commands and direct manipulation ----

// The refresh of a gesture whose steps merge into one history entry (a drag, a run of nudges).
// Every step must keep the same shape for the steps to merge, so it updates every group that
// lists a moved element, changed or not, whenever the step can change that group's box: when
// the artboard is the primary one, or when the step turns the element. Elsewhere a step never
// touches the primary layout and there is nothing to refresh.
std::vector<Op> gestureGroupRefresh(const Project& after, const Artboard& artboard,
                                    const std::vector<std::string>& movedIds, bool turns);
// The op alone, or a batch `label` holding it and then the refresh.
Op withRefresh(Op op, std::vector<Op> refresh, const std::string& label);

// "Mover", the label of one element's drag or nudge when groups follow it.
inline constexpr std::string_view kMoveLabel = "Mover";
std::string moveSeveralLabel(std::size_t count);  // "Mover {n} elementos"

}  // namespace murafel
