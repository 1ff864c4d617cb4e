// The element inspector on real widgets, offscreen: refreshing it after an edit, that is the
// state published and every visible control set from it, for each kind of element. The edit
// itself (apply, history, store) is left out of the first figure, so it is the inspector's own
// share of a slider's drag step; the others time the whole step, then with the painting.
//
//   inspector_refresh [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QApplication>

#include "editing/editor_controller.h"
#include "editing/workspace_host.h"
#include "murafel/version.h"
#include "render/catalog.h"
#include "render/render_engine.h"
#include "ui/inspector.h"
#include "ui/style.h"

using namespace murafel;

namespace {

// Every kind with all its optional controls showing: stroke, shadow, animation.
Element elementOfKind(int kind) {
    switch (kind) {
        case 0: {
            Element e = makeTextElement("Luces de neón");
            auto& s = std::get<TextBody>(e.body).style;
            s.stroke = defaultTextStroke();
            s.shadow = defaultTextShadow();
            e.animation = Animation{AnimationKind::Pulse, 1500};
            return e;
        }
        case 1: {
            Element e = makeShapeElement(ShapeKind::Rect);
            std::get<ShapeBody>(e.body).stroke = defaultShapeStroke();
            return e;
        }
        case 2: {
            const StickerDef* mono = nullptr;
            for (const StickerDef& s : stickerCatalog())
                if (s.monochrome) mono = &s;
            Element e =
                makeStickerElement(stickerSpecOf(*mono), 1.0, 0.22, StickerFinish::Pegatina);
            return e;
        }
        default: {
            Element e = makeBadgesElement();
            std::get<BadgesBody>(e.body).platforms = {Platform::Spotify, Platform::AppleMusic,
                                                      Platform::Tidal, Platform::SoundCloud};
            return e;
        }
    }
}

const char* kKinds[] = {"text", "shape", "sticker", "badges"};

struct Bench {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "murafel-inspector-bench";
    std::unique_ptr<testing::WorkspaceHost> host;
    std::unique_ptr<EditorController> controller;
    std::unique_ptr<ui::Inspector> inspector;
    std::string id;

    explicit Bench(int kind) {
        std::filesystem::remove_all(folder);
        host = std::make_unique<testing::WorkspaceHost>(folder);
        controller = std::make_unique<EditorController>(
            *host, kAppVersion, std::make_unique<testing::SingleShotIdle>(),
            std::function<Time()>{}, std::make_unique<testing::SingleShotIdle>());
        controller->create();
        Element e = elementOfKind(kind);
        id = e.id;
        controller->edit(ops::ElementAdd{share(std::move(e)), 0});
        controller->select(id);
        inspector = std::make_unique<ui::Inspector>(*controller);
        inspector->resize(ui::rem(19), 1400);
        inspector->show();
        QApplication::processEvents();
    }
    ~Bench() {
        inspector.reset();
        controller.reset();
        std::filesystem::remove_all(folder);
    }
    // A change of the opacity, as one position of the "Opacidad" slider's drag writes it.
    void edit(int i) {
        const ElementPtr before = *controller->state().project->elements.find(id);
        Element after = *before;
        after.opacity = 0.3 + (i % 50) * 0.01;
        controller->edit(ops::ElementUpdate{id, before, share(std::move(after))}, "op:" + id);
    }
};

// The inspector's refresh alone, after each edit has been published.
void BM_InspectorRefresh(benchmark::State& state) {
    Bench b(int(state.range(0)));
    state.SetLabel(kKinds[state.range(0)]);
    QObject::disconnect(b.controller.get(), nullptr, b.inspector.get(), nullptr);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.edit(i++);
        state.ResumeTiming();
        b.inspector->refresh();
    }
}
BENCHMARK(BM_InspectorRefresh)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The whole step with the inspector listening: edit, publish, refresh.
void BM_EditWithInspector(benchmark::State& state) {
    Bench b(int(state.range(0)));
    state.SetLabel(kKinds[state.range(0)]);
    int i = 0;
    for (auto _ : state) b.edit(i++);
}
BENCHMARK(BM_EditWithInspector)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same step and the inspector painted whole afterwards, an upper bound of what the screen
// repaints after it.
void BM_EditRefreshAndPaint(benchmark::State& state) {
    Bench b(int(state.range(0)));
    state.SetLabel(kKinds[state.range(0)]);
    int i = 0;
    for (auto _ : state) {
        b.edit(i++);
        benchmark::DoNotOptimize(b.inspector->grab());
    }
}
BENCHMARK(BM_EditRefreshAndPaint)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::applyStyle(loadRenderEngine().fontMgr->family());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
