// Direct manipulation on a 500-element project: one step of a 20-element drag with snapping
// (the command with its group box refresh, then also the controller's edit and publish), the
// start of that drag, and picking at a point.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "document/manipulation.h"
#include "editing/editor_controller.h"
#include "editing/workspace_host.h"

using namespace murafel;

namespace {

constexpr std::size_t kElements = 500;
constexpr std::size_t kMoving = 20;
constexpr double kThreshold = 6.0 / 800;  // 6 px on a canvas shown 800 px high

// Elements scattered over a square primary artboard, some turned, one in five of them in groups
// of four; the moving ones are spread through the painting order, half of them grouped.
struct Layout {
    Project project;
    std::vector<std::string> moving;
};

Layout layout() {
    Layout l;
    l.project = newProject({});
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<ElementPtr> elements;
    for (std::size_t i = 0; i < kElements; ++i) {
        Element e = i % 3 ? makeShapeElement(ShapeKind::Rect)
                          : makeTextElement("Texto " + std::to_string(i));
        e.box = {unit(rng) * 0.9, unit(rng) * 0.9, 0.02 + unit(rng) * 0.1, 0.02 + unit(rng) * 0.1};
        if (i % 7 == 0) e.rotation = unit(rng) * 360;
        elements.push_back(share(std::move(e)));
    }
    for (std::size_t g = 0; g < kElements / 20; ++g) {
        std::vector<std::string> children;
        for (std::size_t k = 0; k < 4; ++k) children.push_back(elements[g * 20 + k * 5]->id);
        elements.push_back(share(makeGroupElement(children, {})));
    }
    l.project.elements = ElementList(elements);
    for (std::size_t i = 0; i < kMoving; ++i)
        l.moving.push_back(elements[i * (kElements / kMoving)]->id);
    return l;
}

const Layout& sharedLayout() {
    static const Layout l = layout();
    return l;
}

void BM_MultiMoveStep(benchmark::State& state) {
    const Layout& l = sharedLayout();
    const ArtboardPtr board = primaryArtboard(l.project);
    const auto move = startMove(l.project, *board, l.moving, {0.5, 0.5});
    int i = 0;
    for (auto _ : state) {
        const Point delta{0.001 * (i % 200), -0.0005 * (i % 100)};
        ++i;
        const SnapResult snap = snapMove(move->rect, delta, move->targets, kThreshold);
        auto op = moveSeveral(l.project, board, *move, snap.offset);
        benchmark::DoNotOptimize(op);
        benchmark::DoNotOptimize(snap);
    }
}
BENCHMARK(BM_MultiMoveStep)->Unit(benchmark::kMicrosecond);

void BM_MultiMoveDragStart(benchmark::State& state) {
    const Layout& l = sharedLayout();
    const ArtboardPtr board = primaryArtboard(l.project);
    for (auto _ : state) {
        auto move = startMove(l.project, *board, l.moving, {0.5, 0.5});
        benchmark::DoNotOptimize(move);
    }
}
BENCHMARK(BM_MultiMoveDragStart)->Unit(benchmark::kMicrosecond);

// A press on one element: picking it and building the snapping targets of the other 499.
void BM_DragStartOnPress(benchmark::State& state) {
    const Layout& l = sharedLayout();
    const ArtboardPtr board = primaryArtboard(l.project);
    const CanvasContext context{ProjectPtr::make(l.project), board, {}, std::nullopt, {0, 0, 800}};
    const Rect r = toRect((*l.project.elements.find(l.moving.back()))->box, 1);
    const Point at{(r.x + r.width / 2) * 800, (r.y + r.height / 2) * 800};
    for (auto _ : state) {
        Manipulator manipulator;
        auto outcome = manipulator.pointerDown(context, at.x, at.y, {});
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_DragStartOnPress)->Unit(benchmark::kMicrosecond);

// Picking at a point under no element walks every one of them, the worst case; one under the
// bottom-most elements nearly so.
void BM_Pick(benchmark::State& state) {
    const Layout& l = sharedLayout();
    const ArtboardPtr board = primaryArtboard(l.project);
    const Point miss{1.5, 0.5};
    for (auto _ : state) {
        auto picked = pick(l.project, *board, miss);
        benchmark::DoNotOptimize(picked);
    }
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMicrosecond);

// The whole step as the canvas runs it: the Manipulator's move (snap, command, refresh) and the
// controller's edit, merged into the drag's entry, stored as its rules say, and published.
void BM_MultiMoveStepThroughController(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("murafel-bench-" + std::to_string(std::random_device{}()));
    {
        testing::WorkspaceHost host(folder);
        Time clock = nowTime();
        EditorController controller(host, "0.1.3", std::make_unique<testing::SingleShotIdle>(),
                                    [&] { return clock; });
        controller.create();
        const Layout& l = sharedLayout();
        std::vector<Op> adds;
        for (std::size_t i = 0; i < l.project.elements.size(); ++i)
            adds.push_back(ops::ElementAdd{l.project.elements[i], static_cast<long long>(i)});
        controller.edit(ops::Batch{"Preparar", std::move(adds)});
        controller.setSelection(l.moving);

        // Pressed on a selected element that is on top where it is pressed, so that the whole
        // selection moves.
        const CanvasView view{0, 0, 800};
        const Project& p = *controller.state().project;
        std::optional<Point> from;
        for (const auto& id : l.moving) {
            const Point c = centre(toRect((*p.elements.find(id))->box, 1));
            if (pick(p, *primaryArtboard(p), c) == id) {
                from = Point{c.x * 800, c.y * 800};
                break;
            }
        }
        if (!from) {
            state.SkipWithError("no selected element is on top at its centre");
            return;
        }
        Manipulator manipulator;
        clock += Millis(1000);
        controller.applyCanvas(
            manipulator.pointerDown(*controller.canvasContext(view), from->x, from->y, {}));
        int i = 0;
        for (auto _ : state) {
            clock += Millis(16);
            ++i;
            const CanvasOutcome step = manipulator.pointerMove(
                *controller.canvasContext(view), from->x + (i % 200), from->y - (i % 100), {});
            controller.applyCanvas(step);
            benchmark::DoNotOptimize(controller.revision());
        }
        if (controller.historyEntries().back().label != "Mover 20 elementos")
            state.SkipWithError("the drag did not move the selection as one entry");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MultiMoveStepThroughController)->Unit(benchmark::kMicrosecond);

}  // namespace
