#pragma once

// Direct manipulation on the canvas: picking, dragging by the body, resizing by eight handles,
// turning by the rotation knob, the marquee, entering groups and the hover cursor.
//
// The canvas feeds pointer positions in screen pixels and the modifier keys into a Manipulator
// and hands what comes back to the editor controller. Every step of a drag is a complete
// operation from the element as it now stands to the pointer's position, edited with the drag's
// merge key, so the whole drag becomes one history entry; a click without movement makes none.
//
// Pointer positions and every screen size (handles, knob, snapping) are converted to height
// units of the displayed canvas by dividing by its height in pixels, so they keep their size on
// screen at every zoom.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/commands.h"
#include "document/snapping.h"

namespace murafel {

// Screen pixels.
inline constexpr double kHandleSide = 9;
inline constexpr double kKnobDistance = 22;  // beyond the box edge
inline constexpr double kHandleHitRadius = 10;
inline constexpr double kSnapThreshold = 6;
// The knob goes below the box when, above it, it would come nearer the canvas top than this;
// for an unturned box that is a box top nearer the canvas top than 30.
inline constexpr double kKnobTopMargin = 8;
// Height units.
inline constexpr double kMinSize = 0.01;
inline constexpr double kRotationStep = 15;         // degrees, with Shift
inline constexpr double kMoveTolerance = 0.000001;  // height units and degrees

struct Modifiers {
    bool shift = false;    // keep proportions; 15° steps; on a click, toggle the selection
    bool option = false;   // resize from the centre
    bool command = false;  // Command or Control: no snapping; on a press, pick beneath
};

// Where the canvas is displayed, in screen pixels.
struct CanvasView {
    double left = 0;
    double top = 0;
    double height = 0;
};

// The pointer in height units of the canvas; none while the canvas has no height or for a
// position that is not a finite number.
std::optional<Point> canvasPoint(const CanvasView& view, double x, double y);
// A length in screen pixels in height units of the canvas.
inline double canvasLength(const CanvasView& view, double pixels) { return pixels / view.height; }

enum class DragKind { Move, Rotate, NW, NE, SE, SW, N, E, S, W };
// "move", "rotate", "nw", ...: the control part of the drag's merge key.
std::string_view dragKindName(DragKind kind);

struct Handle {
    DragKind kind;
    double dx, dy;  // direction from the centre, each −1, 0 or 1
};
// The eight resize handles in hit-test order.
const std::array<Handle, 8>& handles();

struct HandleLayout {
    std::array<Point, 8> handles;  // in the order of handles()
    Point knob;
    bool knobBelow = false;
};
HandleLayout handleLayout(const Rect& rect, double rotation, const CanvasView& view);
// The first handle, then the knob, within the hit radius of the point.
std::optional<DragKind> hitHandle(const Rect& rect, double rotation, Point point,
                                  const CanvasView& view);

// The element's rect (before its rotation) as placed on the artboard, in height units.
Rect placedRect(const Project& project, const Artboard& artboard, const Element& element);

// Not a group, not locked, and visible on the artboard.
bool pickable(const Project& project, const Artboard& artboard, const Element& element);
// Every pickable element whose turned rect holds the point, from the top down.
std::vector<std::string> elementsUnder(const Project& project, const Artboard& artboard,
                                       Point point);
std::optional<std::string> pick(const Project& project, const Artboard& artboard, Point point);
// The element under the one selected, wrapping to the top; the top one when the selected one is
// not under the point.
std::optional<std::string> pickBeneath(const Project& project, const Artboard& artboard,
                                       Point point, const std::vector<std::string>& selection);

// How one element stood when its drag started.
struct DragStart {
    DragKind kind = DragKind::Move;
    Rect rect;
    double rotation = 0;
    Point pointer;
};

struct DragStep {
    Rect rect;
    double rotation = 0;
    std::vector<Guide> guides;
    std::optional<Op> op;  // none until the drag moves
    std::string mergeKey;
};

// The rect and rotation a drag gives at `pointer`, and the operation that stores them against
// `project` as it is now. `targets` are the snapping targets, `threshold` in height units.
DragStep dragStep(const Project& project, const ArtboardPtr& artboard, const std::string& id,
                  const DragStart& start, bool moved, Point pointer, Modifiers modifiers,
                  const std::vector<Rect>& targets, double threshold);

// Everything the state machine reads; the controller builds it from what it publishes.
struct CanvasContext {
    ProjectPtr project;
    ArtboardPtr artboard;
    std::vector<std::string> selection;
    std::optional<std::string> enteredGroup;
    CanvasView view;
};

// What an event asks of the controller, applied in this order.
struct CanvasOutcome {
    std::optional<std::vector<std::string>> selection;
    // Set when the entered group changes; the inner none leaves every group.
    std::optional<std::optional<std::string>> enteredGroup;
    // A drag step: its op, when it has one, is edited with its merge key.
    std::optional<DragStep> step;
    // A double click on a text: the inspector's text field takes the focus.
    std::optional<std::string> focusText;
};

class Manipulator {
  public:
    CanvasOutcome pointerDown(const CanvasContext& context, double x, double y,
                              Modifiers modifiers);
    CanvasOutcome pointerMove(const CanvasContext& context, double x, double y,
                              Modifiers modifiers);
    CanvasOutcome pointerUp(const CanvasContext& context);
    CanvasOutcome cancel(const CanvasContext& context);
    CanvasOutcome doubleClick(const CanvasContext& context, double x, double y);

    // For the overlay.
    bool dragging() const;
    const std::vector<Guide>& guides() const { return guides_; }
    std::optional<Rect> marquee() const;
    // "default", "move", "grab", "ew-resize", "nwse-resize", "ns-resize" or "nesw-resize".
    const std::string& cursor() const { return cursor_; }

  private:
    struct ElementDrag {
        std::string id;
        DragStart start;
        std::vector<Rect> targets;
        bool moved = false;
    };
    struct Marquee {
        Point start;
        Rect rect;
    };

    CanvasOutcome end(const CanvasContext& context);

    std::variant<std::monostate, ElementDrag, MoveState, Marquee> gesture_;
    std::vector<Guide> guides_;
    std::string cursor_ = "default";
};

// The cursor over a point with nothing being dragged.
std::string hoverCursor(const CanvasContext& context, Point point);

}  // namespace murafel
