// The canvas, the keyboard and the panels through the real controller on a working copy: a drag
// is one history entry that reaches the disk and undoes to the exact start, a click is none.

#include <gtest/gtest.h>

#include "document/history_log.h"
#include "editing/editor_controller.h"
#include "storage/container.h"
#include "temp_folder.h"
#include "workspace_host.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;

// Feeds pointer events to a Manipulator and applies what it returns to the controller, without a
// widget. The tests start with two equal squares of side 0.2: "a" with its centre at (0.2, 0.2)
// and "b" at (0.7, 0.7). The controller is declared after the host and the clock because it uses
// both.
class ControllerCanvasTest : public ::testing::Test {
  public:
    testing::TempFolder folder;
    testing::WorkspaceHost host{folder.path()};
    Time clock = Time{} + 1'765'000'000'000ms;
    EditorController controller{host, "0.1.3", std::make_unique<testing::SingleShotIdle>(),
                                [this] { return clock; }};
    Manipulator manipulator;
    const CanvasView view{40, 30, 500};  // the canvas at 500 px high, 40 px from the left

    void SetUp() override {
        controller.create();
        add("a", {0.1, 0.1, 0.2, 0.2});
        add("b", {0.6, 0.6, 0.2, 0.2});
    }

    const Project& project() const { return *controller.state().project; }
    // Takes the first element with that name and throws if there is none. The reference points
    // into the element, so it lasts no longer than the element does.
    const std::string& idOf(const std::string& name) const {
        for (const auto& e : project().elements)
            if (e->name == name) return e->id;
        throw std::runtime_error("no element " + name);
    }
    std::size_t entries() const { return controller.historyEntries().size(); }

    // Appends, so "a" is at index 0 and "b" at index 1. The second between additions gives them
    // different times.
    void add(const std::string& name, Box box) {
        clock += 1s;
        controller.edit(ops::ElementAdd{share(makeShapeElement(ShapeKind::Rect, {name, box})),
                                        static_cast<long long>(project().elements.size())});
    }

    // Pointer events at canvas units, 16 ms apart, as the canvas widget would send them.
    CanvasContext context() const { return *controller.canvasContext(view); }
    // Both axes scale by the height, so one canvas unit is the canvas height also horizontally.
    // With this view the point (0.2, 0.2) lands on pixel (140, 130).
    double sx(double x) const { return view.left + x * view.height; }
    double sy(double y) const { return view.top + y * view.height; }
    // The context is built anew for each event, so the manipulator sees the project and selection
    // left by the one before. It needs an open project.
    void down(Point p, Modifiers m = {}) {
        controller.applyCanvas(manipulator.pointerDown(context(), sx(p.x), sy(p.y), m));
    }
    void to(Point p, Modifiers m = {}) {
        clock += 16ms;
        controller.applyCanvas(manipulator.pointerMove(context(), sx(p.x), sy(p.y), m));
    }
    void up() { controller.applyCanvas(manipulator.pointerUp(context())); }

    // The project as its working copy on disk holds it.
    Project onDisk() {
        // Opens a second OpenProject on the same store and returns a copy, because the reopened
        // one ends with this call. Edits still waiting in memory are not there yet, so flush the
        // controller first.
        auto reopened = OpenProject::reopen(
            UnsavedLocation{}, {host.storeFor(project().id), "0.1.3", [this] { return clock; }});
        if (!reopened) throw std::runtime_error("nothing stored");
        return *reopened->project();
    }

    // Clears the time in its own copy, so that comparisons look at content and not at when it last
    // changed.
    static Project withoutTime(Project p) {
        p.updatedAt = {};
        return p;
    }
};

TEST_F(ControllerCanvasTest, ADragIsOneEntryOnDiskAndUndoesToTheExactStart) {
    const Project start = project();
    const std::size_t before = entries();

    // A click without movement selects and records nothing.
    down({0.2, 0.2});
    // A move to the very point of the press is still a move event, so this checks that distance
    // and not the event itself makes a drag.
    to({0.2, 0.2});
    up();
    EXPECT_EQ(controller.selection(), std::vector<std::string>{idOf("a")});
    EXPECT_EQ(entries(), before);

    // Dragging it by 0.3 right and 0.1 down in 12 steps, snapping off.
    down({0.2, 0.2});
    // The last step ends at (0.5, 0.3), so the box goes from (0.1, 0.1) to (0.4, 0.2). Twelve
    // moves must still leave a single entry.
    for (int i = 1; i <= 12; ++i) to({0.2 + 0.3 * i / 12, 0.2 + 0.1 * i / 12}, {.command = true});
    up();
    ASSERT_EQ(entries(), before + 1);
    const HistoryEntry entry = controller.historyEntries().back();
    EXPECT_EQ(entry.label, "Editar a");
    EXPECT_EQ(entry.mergeKey, "move:" + idOf("a"));
    const Box moved = (*project().elements.find(idOf("a")))->box;
    EXPECT_NEAR(moved.x, 0.4, 1e-12);
    EXPECT_NEAR(moved.y, 0.2, 1e-12);

    controller.flush();
    // Read straight from the stored history entry, so the check does not depend on how a project
    // is reopened.
    const auto stored = readHistoryLines(asText(*host.storeFor(project().id).read(kHistoryEntry)));
    ASSERT_EQ(stored.entries.size(), before + 1);
    EXPECT_EQ(stored.entries.back(), entry);
    EXPECT_EQ(withoutTime(onDisk()), withoutTime(project()));

    controller.undo();
    EXPECT_EQ(withoutTime(project()), withoutTime(start)) << "undo returns the exact start";
}

TEST_F(ControllerCanvasTest, SeveralAndGroupsThroughTheCanvas) {
    const Project start = project();
    controller.setSelection({idOf("a"), idOf("b")});
    controller.groupSelection();
    // The group is appended as a third element after its two children, hence index 2.
    const std::string group = project().elements[2]->id;
    EXPECT_EQ(controller.historyEntries().back().label, "Agrupar");
    controller.setSelection({});

    // A click on a child takes the group; the drag moves both as one entry.
    const std::size_t before = entries();
    down({0.7, 0.7});
    EXPECT_EQ(controller.selection(), (std::vector<std::string>{idOf("a"), idOf("b")}));
    // The pointer ends at x = 0.6, a shift of -0.1, which leaves "a" starting at x = 0 and "b" at
    // x = 0.5.
    for (int i = 1; i <= 5; ++i) to({0.7 - 0.02 * i, 0.7}, {.command = true});
    up();
    ASSERT_EQ(entries(), before + 1);
    EXPECT_EQ(controller.historyEntries().back().label, "Mover 2 elementos");

    // A double click enters the group and selects that child alone; the entered group is gone
    // with the group.
    controller.applyCanvas(manipulator.doubleClick(context(), sx(0.6), sy(0.7)));
    EXPECT_EQ(controller.enteredGroup(), group);
    EXPECT_EQ(controller.selection(), std::vector<std::string>{idOf("b")});
    controller.setSelection({idOf("a"), idOf("b")});
    controller.ungroupSelection();
    EXPECT_EQ(controller.enteredGroup(), std::nullopt);
    EXPECT_EQ(project().elements.size(), 2u);

    // Three undos take back the ungrouping, the move and the grouping; changes of selection record
    // nothing.
    controller.undo();
    controller.undo();
    controller.undo();
    EXPECT_EQ(project().elements, start.elements);
}

TEST_F(ControllerCanvasTest, KeysRunOnTheSelection) {
    // The binding must exist for each key tried, so a false result comes from runKey declining it
    // and not from an unknown key.
    const auto key = [&](Key k, bool command = false, bool shift = false) {
        const KeyBinding* b = findBinding({k, command, shift}, {KeyFocus::Canvas, true});
        EXPECT_TRUE(b);
        return b && controller.runKey(*b);
    };
    controller.select(idOf("a"));
    const std::size_t before = entries();
    // Five nudges with shift take x from 0.1 to 0.2, which is 0.02 for each. The 40 ms between
    // them is short enough to merge.
    for (int i = 0; i < 5; ++i) {
        clock += 40ms;
        EXPECT_TRUE(key(Key::ArrowRight, false, true));
    }
    EXPECT_EQ(entries(), before + 1) << "a run of nudges is one entry";
    EXPECT_NEAR((*project().elements.find(idOf("a")))->box.x, 0.2, 1e-12);

    clock += 1s;
    EXPECT_TRUE(key(Key::D, true));
    ASSERT_EQ(project().elements.size(), 3u);
    EXPECT_EQ(controller.selection(), std::vector<std::string>{project().elements[1]->id})
        << "the copy, just above the original";
    EXPECT_EQ(project().elements[1]->name, "a copia");

    // The copy is still selected, so Backspace removes it and not "a".
    clock += 1s;
    EXPECT_TRUE(key(Key::Backspace));
    EXPECT_TRUE(controller.selection().empty());
    EXPECT_EQ(project().elements.size(), 2u);
    EXPECT_EQ(project().library->size(), 1u) << "kept in the gallery";

    // Undo brings the deleted copy back, so the count returns from 2 to 3.
    EXPECT_TRUE(key(Key::Z, true));
    EXPECT_EQ(project().elements.size(), 3u);
    EXPECT_FALSE(key(Key::S, true)) << "saving is the window's";
    EXPECT_FALSE(key(Key::Space));
}

TEST_F(ControllerCanvasTest, GalleryItemsArePlacedAndDropped) {
    const auto view = galleryView(project());
    ASSERT_EQ(view.size(), 1u) << "a and b are copies of one another";
    // The point is where the centre goes: a square of side 0.2 placed at 0.5 starts at 0.5 - 0.1 =
    // 0.4 on both axes.
    controller.placeGalleryItem(view[0].key, Point{0.5, 0.5});
    ASSERT_EQ(project().elements.size(), 3u);
    const ElementPtr& placed = project().elements[2];
    EXPECT_EQ(controller.selection(), std::vector<std::string>{placed->id});
    EXPECT_NEAR(placed->box.x, 0.4, 1e-12);
    EXPECT_NEAR(placed->box.y, 0.4, 1e-12);

    const std::size_t before = entries();
    controller.placeGalleryItem("[\"desconocido\"]", Point{0.5, 0.5});
    EXPECT_EQ(entries(), before) << "a key that matches no item does nothing";
}

}  // namespace
}  // namespace murafel
