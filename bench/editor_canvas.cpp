// The live canvas on real widgets, offscreen, on a project of 200 elements: the whole step of a
// 60 Hz drag (pointer event, operation, controller edit and publish, canvas redraw at 720 px and
// overlay), a frame of playback at zoom 1 and 3, a pan step at zoom 3 and 4 (wheel event to the
// canvas repainted on screen), the repaint after switching artboards and after an undo, and the
// first draw of a format never drawn before.
//
//   editor_canvas [STEPS]

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>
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
        std::cout << name << ": n " << v.size() << ", median " << q(0.5) << " ms, p95 " << q(0.95)
                  << " ms, max " << q(1.0) << " ms\n";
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

// Counts what the canvas paints: a pan should paint only the strip it uncovers.
struct PaintedArea : QObject {
    std::vector<double> pixels;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            double area = 0;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                area += double(r.width()) * r.height();
            pixels.push_back(area);
        }
        return false;
    }
};

// Pans across the zoomed artboard from its top-left corner, one wheel event per step as a
// touchpad sends them (pixels, both axes), each followed by the repaint it asked for: right,
// down, left, up, and around again.
Figures panOn(ui::CanvasView& canvas, int steps, bool fullRepaint) {
    canvas.horizontalScrollBar()->setValue(0);
    canvas.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QPoint range(canvas.horizontalScrollBar()->maximum(),
                       canvas.verticalScrollBar()->maximum());
    const int leg = 30;
    const QPoint step(std::max(1, range.x() / leg), std::max(1, range.y() / leg));
    const QPointF at(canvas.width() / 2.0, canvas.height() / 2.0);
    Figures figures;
    for (int i = 0; i < steps; ++i) {
        const int side = (i / leg) % 4;
        const QPoint delta = side == 0   ? QPoint(-step.x(), 0)
                             : side == 1 ? QPoint(0, -step.y())
                             : side == 2 ? QPoint(step.x(), 0)
                                         : QPoint(0, step.y());
        const auto start = Clock::now();
        QWheelEvent e(at, canvas.mapToGlobal(at), delta, delta, Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, false);
        QApplication::sendEvent(&canvas, &e);
        if (fullRepaint)
            (void)canvas.grab();
        else
            QApplication::processEvents();
        figures.v.push_back(ms(Clock::now() - start));
    }
    return figures;
}

// 200 elements: rows of shapes and texts, some animated, as a busy card would have. `round`
// changes their texts and places, so nothing of an earlier round is cached.
void fill(EditorController& controller, int round) {
    for (int i = 0; i < 200; ++i) {
        const double shift = 0.001 * round;
        const Box box{0.02 + 0.095 * (i % 10) + shift, 0.02 + 0.048 * (i / 10) + shift, 0.08, 0.04};
        const std::string text =
            "Texto " + std::to_string(i) + (round ? " " + std::to_string(round) : "");
        Element e = i % 3 == 0 ? makeTextElement(text, {.box = box})
                               : makeShapeElement(i % 3 == 1 ? ShapeKind::Rect : ShapeKind::Ellipse,
                                                  {.box = box});
        if (i % 20 == 0) e.animation = Animation{AnimationKind::Pulse};
        controller.edit(ops::ElementAdd{share(std::move(e)), i});
    }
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
    EditorController controller(host, kAppVersion, std::make_unique<testing::SingleShotIdle>(), {},
                                std::make_unique<testing::SingleShotIdle>());
    controller.create();
    controller.addArtboard(*findArtboardFormat("9-16"));
    controller.setActiveArtboard(controller.state().project->primaryArtboardId);
    fill(controller, 0);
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
        frames.print(zoom == 1 ? "playback frame at zoom 1 (720 px)"
                               : "playback frame at zoom 3 (2160 px)");
    }
    canvas.setTimeMs(0);
    // Panning the zoomed artboard: the picture drawn once moves; only the uncovered strip is
    // painted.
    {
        PaintedArea painted;
        canvas.installEventFilter(&painted);
        for (const double zoom : {3.0, 4.0}) {
            canvas.setZoom(zoom);
            (void)canvas.grab();
            painted.pixels.clear();
            const Figures pan = panOn(canvas, steps, false);
            Figures area;
            area.v = painted.pixels;
            const double view =
                double(canvas.viewportRect().width()) * canvas.viewportRect().height();
            std::cout << (zoom == 3 ? "pan step at zoom 3 (2160 px)"
                                    : "pan step at zoom 4 (2160 px)")
                      << ": painted per step median " << 100 * area.q(0.5) / view
                      << " % of the view\n";
            pan.print(zoom == 3
                          ? "pan step at zoom 3 (wheel event to the canvas repainted on screen)"
                          : "pan step at zoom 4 (wheel event to the canvas repainted on screen)");
            panOn(canvas, 40, true)
                .print(zoom == 3 ? "  for comparison, the whole view painted at zoom 3"
                                 : "  for comparison, the whole view painted at zoom 4");
        }
        canvas.removeEventFilter(&painted);
    }
    canvas.setZoom(1);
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
        if (i % 2)
            controller.redo();
        else
            controller.undo();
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

    // The first draw of a format: a project of its own each round, shown on its primary
    // artboard, then each of its other formats shown for the first time.
    {
        canvas.show();
        Figures first;
        for (int round = 1; round <= 6; ++round) {
            controller.create();
            fill(controller, round);
            for (const ArtboardFormat& format : artboardFormats())
                if (format.id != kDefaultFormatId) controller.addArtboard(format);
            const auto project = controller.state().project;
            controller.setActiveArtboard(project->primaryArtboardId);
            (void)canvas.grab();
            for (const ArtboardPtr& artboard : project->artboards) {
                if (artboard->id == project->primaryArtboardId) continue;
                const auto start = Clock::now();
                controller.setActiveArtboard(artboard->id);
                (void)canvas.grab();
                first.v.push_back(ms(Clock::now() - start));
            }
        }
        first.print("first draw of a format never drawn (switch and paint, 720 px)");
    }
    controller.flush();
    std::filesystem::remove_all(folder);
    return 0;
}
