#pragma once

// The element inspector's properties, each described once: its label, the kind of control with
// its range and shown format, how the published element shows in it, the edit a new value
// makes and the merge key that edit carries. The sections (inspector_sections.h) build their
// controls from these tables and refresh them from the same rows.
//
// A merge key names the control in the history: "{key}:{element id}" is given to every edit the
// control makes, so a drag or a run of keystrokes within the history's merge window is one
// step. The keys are stored with each step of a project's history and compared with those of
// another copy of the file, so they keep the names they were first stored under.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "document/op.h"
#include "model/element.h"
#include "model/placement.h"
#include "ui/controls.h"

namespace murafel {
class EditorController;
struct StickerDef;
}  // namespace murafel

namespace murafel::ui {

// Reads and writes the one element the inspector shows.
class ElementEditor {
  public:
    explicit ElementEditor(EditorController& controller) : controller(controller) {}
    EditorController& controller;
    std::string id;  // the element shown; empty when none

    ProjectPtr project() const;
    ElementPtr element() const;  // as published, or null
    // "{key}:{id}", none for an empty key.
    std::optional<std::string> keyFor(const QString& key) const;
    // One update of the element with `change` applied; nothing when it changes nothing.
    void update(const QString& key, const std::function<void(Element&)>& change) const;
    template <class Body>
    void updateBody(const QString& key, const std::function<void(Body&)>& change) const {
        update(key, [&](Element& e) {
            if (auto* b = std::get_if<Body>(&e.body)) change(*b);
        });
    }
    void edit(const std::optional<Op>& op, const QString& key) const;
};

// The shown formats of the inspector's numbers.
namespace shown {
QString oneDecimal(double v);  // v × 100 with one decimal, " %"
QString whole(double v);       // v × 100 rounded, " %"
QString degrees(double v);     // "{n}°"
QString radius(double v);      // v × 200 rounded, " %"
QString times(double v);       // two decimals and "×"
QString seconds(double v);     // decimal comma, " s"
}  // namespace shown

// What one refresh reads: the published element where it stands.
class Shown {
  public:
    Shown(const Project& project, const Artboard& artboard, const Element& element)
        : project(project), artboard(artboard), element(element) {}
    const Project& project;
    const Artboard& artboard;
    const Element& element;
    // The element's box and visibility on the artboard, resolved once; the element's own when
    // the project has no primary artboard.
    const ResolvedPlacement& placed() const;
    template <class Body>
    const Body& body() const {
        return std::get<Body>(element.body);
    }
    // A sticker's definition in the catalogue, looked up once; null when it has none.
    const StickerDef* stickerDef() const;

  private:
    mutable std::optional<ResolvedPlacement> placed_;
    mutable std::optional<const StickerDef*> stickerDef_;
};

enum class ControlKind {
    Number,    // NumberField: `step`, `minimum`, `unit`
    Slider,    // Slider: `min`, `max`, `step`, `format`
    Switch,    // Switch
    Choice,    // SegmentedChoice: `options`
    Colour,    // ColourField
    TextArea,  // TextArea of `rows` rows, named by the label
    Slot,      // the section's own widgets, named by the label, built in this place
};

// How the element shows in a control, and the edit a new value from it makes.
template <class T>
struct Access {
    std::function<T(const Shown&)> read;
    std::function<void(const ElementEditor&, T, const QString& key)> write;
};

struct Property {
    ControlKind kind;
    QString label;
    QString key;  // the merge key; empty: none
    // The range and format.
    double min = 0, max = 0, step = 0;
    std::optional<double> minimum;
    QString unit;
    Slider::Format format;
    std::vector<ChoiceOption> options;
    int rows = 0;
    bool besideNext = false;  // stands in one row with the property after it
    // Shown only while this holds; none: always shown.
    std::function<bool(const Shown&)> when;
    // Of the control's value: a number (Number, Slider), on/off (Switch) or text (an option's
    // value, a colour, the text area's text); none for a slot.
    std::variant<std::monostate, Access<double>, Access<bool>, Access<QString>> access;
};

// The tables, in the order the controls stand.
const std::vector<Property>& boxProperties();
const std::vector<Property>& textProperties();
const std::vector<Property>& shapeProperties();
const std::vector<Property>& imageProperties();
// Slots "header", "missing", "emote", "finish".
const std::vector<Property>& stickerProperties();
// Slots "platforms", "tone".
const std::vector<Property>& platformsProperties();
// Slots "kind", "rest"; the rest (inside its group) has the slots "misfit" and "easingNote".
const std::vector<Property>& animationProperties();
const std::vector<Property>& animationRestProperties();

// The keys of the animation's own widgets: its kind's chips, and the button that fits the cycle
// to the loop, which writes what "Ciclo" writes.
const QString& animationKindKey();
const QString& animationDurationKey();

// A stored colour as a colour field or a swatch shows it: without its alpha.
QString withoutAlpha(const std::string& colour);

// Whether the element moves: an animation of some kind.
bool moving(const Element& element);
// Whether a kind of animation has a curve and an intensity: rotations, shimmers and gradient
// shifts run at one speed.
bool eases(AnimationKind kind);

}  // namespace murafel::ui
