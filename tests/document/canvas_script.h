#pragma once

// A canvas driven by script: pointer events in canvas units go through a Manipulator, and what
// comes back is applied as the editor controller applies it, with each drag step pushed on a
// History 16 ms after the one before.

#include <optional>
#include <string>
#include <vector>

#include "document/history.h"
#include "document/manipulation.h"
#include "scene.h"

namespace murafel::edittest {

class CanvasScript {
  public:
    explicit CanvasScript(Project start, CanvasView view = {0, 0, 512})
        : project(std::move(start)), view(view) {}

    Project project;
    CanvasView view;
    std::string artboardId = "b1";
    std::vector<std::string> selection;
    std::optional<std::string> enteredGroup;
    History history;
    Time now = at();
    Manipulator manipulator;
    std::vector<DragStep> steps;  // every step a move produced
    std::optional<std::string> focusText;

    CanvasContext context() const {
        return {ProjectPtr::make(project), *findArtboard(project, artboardId), selection,
                enteredGroup, view};
    }
    // Canvas units to screen pixels.
    double sx(double x) const { return view.left + x * view.height; }
    double sy(double y) const { return view.top + y * view.height; }

    CanvasScript& down(Point p, Modifiers m = {}) {
        take(manipulator.pointerDown(context(), sx(p.x), sy(p.y), m));
        return *this;
    }
    CanvasScript& to(Point p, Modifiers m = {}) {
        take(manipulator.pointerMove(context(), sx(p.x), sy(p.y), m));
        return *this;
    }
    CanvasScript& up() {
        take(manipulator.pointerUp(context()));
        return *this;
    }
    CanvasScript& cancel() {
        take(manipulator.cancel(context()));
        return *this;
    }
    CanvasScript& doubleClick(Point p) {
        take(manipulator.doubleClick(context(), sx(p.x), sy(p.y)));
        return *this;
    }
    // Down at `from`, `count` even moves to `dest`, up.
    CanvasScript& drag(Point from, Point dest, Modifiers m = {}, int count = 10) {
        down(from, m);
        for (int i = 1; i <= count; ++i)
            to({from.x + (dest.x - from.x) * i / count, from.y + (dest.y - from.y) * i / count}, m);
        return up();
    }

    const DragStep& lastStep() const { return steps.back(); }

  private:
    void take(const CanvasOutcome& outcome) {
        if (outcome.selection) selection = *outcome.selection;
        if (outcome.enteredGroup) enteredGroup = *outcome.enteredGroup;
        if (outcome.focusText) focusText = outcome.focusText;
        if (!outcome.step) return;
        steps.push_back(*outcome.step);
        if (!outcome.step->op) return;
        now += Millis(16);
        project = history
                      .push(project, *outcome.step->op,
                            EditOptions{std::nullopt, outcome.step->mergeKey, now})
                      .project;
    }
};

}  // namespace murafel::edittest
