// The controller's editing commands and its side of direct manipulation: the commands are pure
// functions of the published project, the active artboard and the selection; these members feed
// them and edit what they return.

#include <algorithm>

#include "editing/editor_controller.h"

namespace murafel {

// Turns user commands into edits of the open project. A member computes an optional Op from the
// published project, the selection and sometimes the active artboard, and editCommand hands that
// Op to edit. With no open project editCommand does nothing, an exception from the command goes to
// setError, and an empty Op means there is nothing to change. Members that change state first
// check for a running task, because editCommand has no such check itself. A selection that is
// about to vanish is cleared before the edit, while a new element is selected afterwards, once the
// published project contains it.
template <class F>
void EditorController::editCommand(F&& command, std::optional<std::string> mergeKey) {
    if (!open_ || !state_.project) return;
    std::optional<Op> op;
    try {
        op = command(*state_.project);
    } catch (const std::exception& e) {
        setError(e);
        return;
    }
    // Runs outside the try block, so the handler above covers only what the command throws.
    if (op) edit(*op, std::move(mergeKey));
}

// The stored id can outlive its group, for example after a removal, so it is looked up on every
// call and returned only while it still names a Group. The field itself is left untouched.
std::optional<std::string> EditorController::enteredGroup() const {
    if (!enteredGroup_ || !state_.project) return std::nullopt;
    const ElementPtr* g = state_.project->elements.find(*enteredGroup_);
    if (!g || (*g)->type() != ElementType::Group) return std::nullopt;
    return enteredGroup_;
}

void EditorController::setEnteredGroup(std::optional<std::string> groupId) {
    // When waitingForTask returns true the call ends here and the lambda stands in for it. The
    // lambda captures by value because arguments passed by reference may be gone when it runs. The
    // members below use the same guard.
    if (tasks_.running() && waitingForTask([=, this] { setEnteredGroup(groupId); })) return;
    enteredGroup_ = std::move(groupId);
    emit stateChanged();
}

std::optional<CanvasContext> EditorController::canvasContext(const CanvasView& view) const {
    const ArtboardPtr artboard = activeArtboard();
    if (!state_.project || !artboard) return std::nullopt;
    // Passes the checked enteredGroup(), not the raw field, so canvas code gets no id of a group
    // that has gone.
    return CanvasContext{state_.project, artboard, selection_, enteredGroup(), view};
}

// An absent selection or entered group keeps the current one, while a present but empty selection
// clears it. Both are stored before the edit, so the state that edit publishes already holds them.
// Without an Op the signal is emitted here, and only if one of the two was given.
void EditorController::applyCanvas(const CanvasOutcome& outcome) {
    if (tasks_.running() && waitingForTask([=, this] { applyCanvas(outcome); })) return;
    const bool changes = outcome.selection || outcome.enteredGroup;
    if (outcome.selection) selection_ = *outcome.selection;
    if (outcome.enteredGroup) enteredGroup_ = *outcome.enteredGroup;
    if (outcome.step && outcome.step->op)
        edit(*outcome.step->op, outcome.step->mergeKey);  // publishes
    else if (changes)
        emit stateChanged();
}

// The result says whether the key was dealt with here, not whether anything changed: a key pressed
// with no project open, or one whose command threw, still returns true.
bool EditorController::runKey(const KeyBinding& binding) {
    switch (binding.action) {
        case KeyCommand::Undo:
            undo();
            return true;
        case KeyCommand::Redo:
            redo();
            return true;
        // These actions are left to the caller, and false tells it so.
        case KeyCommand::SaveVersion:
        case KeyCommand::SaveAs:
        case KeyCommand::PlayPause:
        case KeyCommand::ZoomIn:
        case KeyCommand::ZoomOut:
        case KeyCommand::ZoomReset:
        case KeyCommand::ToggleShortcuts:
            return false;
        default:
            break;
    }
    // Undo and redo have returned before this guard. A key held back here already counts as
    // handled, and the result of the later call is dropped.
    if (tasks_.running() && waitingForTask([=, this] { runKey(binding); })) return true;
    const ArtboardPtr artboard = activeArtboard();
    if (!open_ || !state_.project || !artboard) return true;
    KeyEffect effect;
    try {
        effect = keyEffect(*state_.project, artboard, selection_, binding, now());
    } catch (const std::exception& e) {
        setError(e);
        return true;
    }
    // The order matters: the first selection is set before the edit, the second is filtered
    // against the project as the edit left it. If the effect names a and b but only a exists
    // afterwards, just a is selected; if neither exists, the selection becomes empty.
    if (effect.selectionBefore) setSelection(*effect.selectionBefore);
    if (effect.op) edit(*effect.op, effect.mergeKey);
    if (effect.selectionAfter) {
        // A copy whose edit failed is not there to select.
        std::vector<std::string> ids = *effect.selectionAfter;
        std::erase_if(ids,
                      [&](const std::string& id) { return !state_.project->elements.find(id); });
        setSelection(std::move(ids));
    }
    return true;
}

void EditorController::removeSelection() {
    if (tasks_.running() && waitingForTask([=, this] { removeSelection(); })) return;
    // Copied because the next call empties selection_, while the command still needs the ids.
    const std::vector<std::string> ids = selection_;
    if (ids.empty()) return;
    setSelection({});
    editCommand([&](const Project& p) { return removeSeveral(p, ids, now()); });
}

void EditorController::removeGroupWithChildren(const std::string& groupId) {
    if (tasks_.running() && waitingForTask([=, this] { removeGroupWithChildren(groupId); })) return;
    // Clears the whole selection, including elements outside this group.
    setSelection({});
    editCommand([&](const Project& p) { return removeGroup(p, groupId, now()); });
}

// The command lambda passes the new element's id out through copy. It stays empty when duplicate
// yields nothing, and it names no element when the edit did not go through; in both cases the old
// selection stays.
void EditorController::duplicateSelected() {
    if (tasks_.running() && waitingForTask([=, this] { duplicateSelected(); })) return;
    const auto id = selected();
    if (!id || !state_.project) return;
    std::optional<std::string> copy;
    editCommand([&](const Project& p) -> std::optional<Op> {
        auto d = duplicate(p, *id);
        if (!d) return std::nullopt;
        copy = d->id;
        return d->op;
    });
    if (copy && state_.project->elements.find(*copy)) select(*copy);
}

void EditorController::reorderSelected(Reorder where) {
    if (tasks_.running() && waitingForTask([=, this] { reorderSelected(where); })) return;
    const auto id = selected();
    if (!id) return;
    editCommand([&](const Project& p) { return reorder(p, *id, where); });
}

void EditorController::groupSelection() {
    if (tasks_.running() && waitingForTask([=, this] { groupSelection(); })) return;
    editCommand([&](const Project& p) -> std::optional<Op> {
        // A selection that already amounts to a group is not wrapped in a second one.
        if (selectedGroup(p, selection_)) return std::nullopt;
        auto g = group(p, selection_);
        return g ? std::optional<Op>(g->op) : std::nullopt;
    });
}

void EditorController::ungroupSelection() {
    if (tasks_.running() && waitingForTask([=, this] { ungroupSelection(); })) return;
    editCommand([&](const Project& p) -> std::optional<Op> {
        const ElementPtr* g = selectedGroup(p, selection_);
        return g ? ungroup(p, (*g)->id) : std::nullopt;
    });
}

// Changes only the selection and makes no Op, so the project stays as it is. An unknown id keeps
// the current selection, whereas a group without children leaves it empty.
void EditorController::selectGroup(const std::string& groupId) {
    if (tasks_.running() && waitingForTask([=, this] { selectGroup(groupId); })) return;
    if (!state_.project) return;
    const ElementPtr* g = state_.project->elements.find(groupId);
    if (!g) return;
    std::vector<std::string> ids;
    for (const ElementPtr& child : groupChildren(*state_.project, **g)) ids.push_back(child->id);
    setSelection(std::move(ids));
}

void EditorController::showGroup(const std::string& groupId, bool visible) {
    if (tasks_.running() && waitingForTask([=, this] { showGroup(groupId, visible); })) return;
    // Visibility is set with respect to the active artboard, so without one nothing happens.
    // lockGroup needs no artboard.
    const ArtboardPtr artboard = activeArtboard();
    if (!artboard) return;
    editCommand([&](const Project& p) -> std::optional<Op> {
        const ElementPtr* g = p.elements.find(groupId);
        return g ? setGroupVisible(p, artboard, **g, visible) : std::nullopt;
    });
}

void EditorController::lockGroup(const std::string& groupId, bool locked) {
    if (tasks_.running() && waitingForTask([=, this] { lockGroup(groupId, locked); })) return;
    editCommand([&](const Project& p) -> std::optional<Op> {
        const ElementPtr* g = p.elements.find(groupId);
        return g ? setGroupLocked(p, **g, locked) : std::nullopt;
    });
}

// Needs an active artboard, since align computes against it; distributeSelection has the same
// precondition.
void EditorController::alignSelection(AlignEdge edge) {
    if (tasks_.running() && waitingForTask([=, this] { alignSelection(edge); })) return;
    const ArtboardPtr artboard = activeArtboard();
    if (!artboard) return;
    editCommand([&](const Project& p) { return align(p, artboard, selection_, edge); });
}

void EditorController::distributeSelection(Axis axis) {
    if (tasks_.running() && waitingForTask([=, this] { distributeSelection(axis); })) return;
    const ArtboardPtr artboard = activeArtboard();
    if (!artboard) return;
    editCommand([&](const Project& p) { return distribute(p, artboard, selection_, axis); });
}

void EditorController::placeGalleryItem(const std::string& key, std::optional<Point> dropPoint) {
    if (tasks_.running() && waitingForTask([=, this] { placeGalleryItem(key, dropPoint); })) return;
    std::optional<std::string> placed;
    editCommand([&](const Project& p) -> std::optional<Op> {
        // Kept in a local because item is a pointer obtained from it and is used until the copy
        // has been made.
        const auto view = galleryView(p);
        const GalleryItem* item = findGalleryItem(view, key);
        if (!item) return std::nullopt;
        // Stays empty when the item was not dropped at a point, which leaves the placement to
        // placeFromGallery.
        std::optional<Box> box;
        if (dropPoint) box = dropBox(p, *item->element, *dropPoint);
        auto copy = placeFromGallery(p, *item, box);
        placed = copy.id;
        return copy.op;
    });
    // The project is tested again because editCommand returns silently when there is none.
    if (placed && state_.project && state_.project->elements.find(*placed)) select(*placed);
}

void EditorController::removeGalleryEntry(const std::string& entryId) {
    if (tasks_.running() && waitingForTask([=, this] { removeGalleryEntry(entryId); })) return;
    editCommand([&](const Project& p) { return removeFromGallery(p, entryId); });
}

}  // namespace murafel
