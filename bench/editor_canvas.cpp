// The live canvas on real widgets, offscreen, on a project of 200 elements: the whole step of a
// 60 Hz drag (pointer event, operation, controller edit and publish, canvas redraw at 720 px and
// overlay), a frame of playback at zoom 1 and 3, and the repaint after switching artboards and
// after an undo.
//
//   editor_canvas [STEPS]

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <iostream>

#include "editing/editor_controller.h"
#include "editing/workspace_host.h"
#include "model/placement.h"
#include "murafel/version.h"
#include "render/render_engine.h"
#include "ui/canvas_view.h"
#include "ui/editor_screen.h"
#include "ui/style.h"

using namespace murafel;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    std::vector<double> v;
    double q(double p) const {
        auto s = v;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[std::min(s.size() - 1, std::size_t(p * s.size()))];
    }
    void print(const char* name) const {
        std::cout << name << ": n " << v.size() << ", median " << q(0.5) << " ms, p95 " << q(0.95) << " ms, max "
                  << q(1.0) << " ms\n";
    }
};

// A drag on the canvas over the middle of `r`: press, then one move and one paint per 60 Hz step
// (after the events the move posted, so whatever follows the published state has refreshed).
Figures dragOn(ui::CanvasView& canvas, const Rect& r, int steps) {
    (void)canvas.grab();
    const murafel::CanvasView v = canvas.view();
    QPointF at(v.left + (r.x + r.width / 2) * v.height, v.top + (r.y + r.height / 2) * v.height);
    const auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, canvas.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    QApplication::processEvents();
    Figures figures;
    for (int i = 0; i < steps; ++i) {
        at += QPointF(i % 40 < 20 ? 1.5 : -1.5, i % 60 < 30 ? 0.7 : -0.7);
        const auto start = Clock::now();
        send(QEvent::MouseMove, at, Qt::LeftButton);
        QApplication::processEvents();
        (void)canvas.grab();
        figures.v.push_back(ms(Clock::now() - start));
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(loadRenderEngine().fontMgr->family());
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 240;
    const auto folder = std::filesystem::temp_directory_path() / "murafel-canvas-bench";
    std::filesystem::remove_all(folder);
    testing::WorkspaceHost host(folder);
    EditorController controller(host, kAppVersion, std::make_unique<testing::SingleShotIdle>(), {}, std::make_unique<testing::SingleShotIdle>());
    controller.create();
    controller.addArtboard(*findArtboardFormat("9-16"));
    controller.setActiveArtboard(controller.state().project->primaryArtboardId);
    // 200 elements: rows of shapes and texts, some animated, as a busy card would have.
    for (int i = 0; i < 200; ++i) {
        const Box box{0.02 + 0.095 * (i % 10), 0.02 + 0.048 * (i / 10), 0.08, 0.04};
        Element e = i % 3 == 0 ? makeTextElement("Texto " + std::to_string(i), {.box = box})
                               : makeShapeElement(i % 3 == 1 ? ShapeKind::Rect : ShapeKind::Ellipse, {.box = box});
        if (i % 20 == 0) e.animation = Animation{AnimationKind::Pulse};
        controller.edit(ops::ElementAdd{share(std::move(e)), i});
    }
    ui::CanvasView canvas(controller);
    canvas.resize(900, 760);
    canvas.show();
    (void)canvas.grab();

    // The drag: press on an element, then one move and one paint per 60 Hz step.
    const ElementPtr target = controller.state().project->elements[55];
    const Rect r = placedRect(*controller.state().project, *controller.activeArtboard(), *target);
    const Figures drag = dragOn(canvas, r, steps);
    drag.print("drag step (event, edit, publish, redraw 720 px, overlay; painted with grab())");

    for (const double zoom : {1.0, 3.0}) {
        canvas.setZoom(zoom);
        (void)canvas.grab();
        Figures frames;
        for (int i = 0; i < 120; ++i) {
            canvas.setTimeMs(i * 16.7);
            const auto start = Clock::now();
            (void)canvas.grab();
            frames.v.push_back(ms(Clock::now() - start));
        }
        frames.print(zoom == 1 ? "playback frame at zoom 1 (720 px)" : "playback frame at zoom 3 (2160 px)");
    }
    canvas.setZoom(1);
    canvas.setTimeMs(0);
    (void)canvas.grab();

    Figures switching, undoing;
    const std::string primary = controller.state().project->primaryArtboardId;
    const std::string story = controller.state().project->artboards[1]->id;
    for (int i = 0; i < 20; ++i) {
        auto start = Clock::now();
        controller.setActiveArtboard(i % 2 ? primary : story);
        (void)canvas.grab();
        switching.v.push_back(ms(Clock::now() - start));
    }
    controller.setActiveArtboard(primary);
    for (int i = 0; i < 20; ++i) {
        auto start = Clock::now();
        if (i % 2) controller.redo(); else controller.undo();
        (void)canvas.grab();
        undoing.v.push_back(ms(Clock::now() - start));
    }
    switching.print("switching artboards and repainting");
    undoing.print("undo or redo and repainting");

    // The same drag inside the whole editor screen: every panel that follows the published state
    // (gallery, history, layers, the element inspector) refreshes at each step too.
    {
        canvas.hide();
        ui::EditorScreen screen(controller);
        screen.resize(1440, 900);
        screen.show();
        QApplication::processEvents();
        const Figures whole = dragOn(*screen.canvas(), r, steps);
        whole.print("drag step in the whole editor screen (panels and inspector refreshed too)");
    }
    controller.flush();
    std::filesystem::remove_all(folder);
    return 0;
}
