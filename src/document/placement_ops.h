#pragma once

// Commands that move, show or hide and turn an element on one artboard. Each returns the
// operation to apply; whether a change lands on the element or on the artboard's override
// decides whether every derived artboard follows it.

#include <string>

#include "document/op.h"
#include "model/placement.h"

namespace murafel {

// An override for the element when the artboard is not the primary or already keeps an override
// box for it; otherwise an update of the element itself.
Op setBox(const Project& project, const ArtboardPtr& artboard, const ElementPtr& element,
          const Box& box);
// `rect` in the artboard's height units.
Op setBoxFromRect(const Project& project, const ArtboardPtr& artboard, const ElementPtr& element,
                  const Rect& rect);
// As setBox, deciding by the override's `visible`.
Op setVisible(const Project& project, const ArtboardPtr& artboard, const ElementPtr& element,
              bool visible);
// "artboard.update" laying the fields present in `changes` over the element's override (or an
// empty one). Only that entry is a new record; the others stay the same shared records, which
// is how history tells which overrides an edit touched.
Op overridePatch(const ArtboardPtr& artboard, const std::string& elementId,
                 const ArtboardOverride& changes);
// Rotation is one for all artboards, so it always goes to the element.
Op setRotation(const ElementPtr& element, double degrees);

}  // namespace murafel
