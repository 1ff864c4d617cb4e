/*
 * Turns a placement edit into an operation without applying it. setBox and setVisible ask
 * editsElement where the value is decided, then build either an element update or, through
 * overridePatch, an artboard update. The records passed in are copied, never changed, and serve as
 * the op's before value.
 */
#include "document/placement_ops.h"

namespace murafel {

namespace {

// The pointer belongs to the artboard's map entry, so it is valid only as long as that record
// lives.
const ArtboardOverride* overrideFor(const Artboard& artboard, const std::string& elementId) {
    const auto it = artboard.overrides.find(elementId);
    return it == artboard.overrides.end() ? nullptr : it->second.get();
}

// A primary artboard may still hold overrides made while it was secondary; those keep
// deciding there, so edits of them must keep going to the override.
template <class Field>
bool editsElement(const Project& project, const Artboard& artboard, const std::string& elementId,
                  Field field) {
    if (artboard.id != project.primaryArtboardId) return false;
    const ArtboardOverride* o = overrideFor(artboard, elementId);
    // Decided per field: if a primary artboard's override holds only visible, a box edit still
    // goes to the element, while a visibility edit goes to the override.
    return !o || !(o->*field).has_value();
}

Op updateElement(const ElementPtr& element, Element after) {
    return ops::ElementUpdate{element->id, element, ElementPtr::make(std::move(after))};
}

}  // namespace

Op setBox(const Project& project, const ArtboardPtr& artboard, const ElementPtr& element,
          const Box& box) {
    if (editsElement(project, *artboard, element->id, &ArtboardOverride::box)) {
        Element after = *element;
        after.box = box;
        return updateElement(element, std::move(after));
    }
    // visible stays empty here, so overridePatch keeps any visibility the override already has.
    return overridePatch(artboard, element->id, ArtboardOverride{box, std::nullopt});
}

Op setBoxFromRect(const Project& project, const ArtboardPtr& artboard, const ElementPtr& element,
                  const Rect& rect) {
    // The aspect ratio is needed because a rect is measured in artboard heights on both axes.
    return setBox(project, artboard, element, toBox(rect, aspect(*artboard)));
}

Op setVisible(const Project& project, const ArtboardPtr& artboard, const ElementPtr& element,
              bool visible) {
    if (editsElement(project, *artboard, element->id, &ArtboardOverride::visible)) {
        Element after = *element;
        after.visible = visible;
        return updateElement(element, std::move(after));
    }
    return overridePatch(artboard, element->id, ArtboardOverride{std::nullopt, visible});
}

Op overridePatch(const ArtboardPtr& artboard, const std::string& elementId,
                 const ArtboardOverride& changes) {
    ArtboardOverride patched;
    if (const ArtboardOverride* existing = overrideFor(*artboard, elementId)) patched = *existing;
    if (changes.box) patched.box = changes.box;
    if (changes.visible) patched.visible = changes.visible;
    // Copying the map copies the shared handles, so every other entry stays the same record.
    Artboard after = *artboard;
    // insert_or_assign replaces an existing entry; a plain insert would keep the old override and
    // lose the edit.
    after.overrides.insert_or_assign(elementId, OverridePtr::make(std::move(patched)));
    return ops::ArtboardUpdate{artboard->id, artboard, ArtboardPtr::make(std::move(after))};
}

Op setRotation(const ElementPtr& element, double degrees) {
    Element after = *element;
    after.rotation = degrees;
    return updateElement(element, std::move(after));
}

}  // namespace murafel
