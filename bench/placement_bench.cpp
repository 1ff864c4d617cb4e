// Placement: resolving every element of a large project on a derived artboard, which painting
// and hit testing do on every frame.

#include <benchmark/benchmark.h>

#include "model/placement.h"

using namespace murafel;

namespace {

// 500 elements over a 1:1 primary, with a 9:16 artboard that keeps an override for every
// tenth element, and constraints varied so every derivation branch runs.
struct Layout {
    Project project;
    ArtboardPtr stories;
};

Layout layoutWith(std::size_t count) {
    Layout layout;
    layout.project = newProject({});
    Artboard stories = makeArtboard(Ratio{16, 9}, Orientation::Vertical, defaultBackground());
    std::vector<ElementPtr> elements;
    for (std::size_t i = 0; i < count; ++i) {
        Element e = makeShapeElement(ShapeKind::Rect);
        const double t = static_cast<double>(i % 50) / 50;
        e.box = Box{0.1 + t * 0.5, 0.05 + t * 0.6, 0.2, 0.1};
        e.constraints = Constraints{static_cast<HorizontalConstraint>(i % 4),
                                    static_cast<VerticalConstraint>((i / 4) % 4),
                                    static_cast<ScaleConstraint>(i % 3)};
        if (i % 10 == 0)
            stories.overrides[e.id] =
                OverridePtr::make(ArtboardOverride{Box{0.2, 0.2, 0.3, 0.05}, std::nullopt});
        if (i % 7 == 0)
            stories.overrides[e.id] = OverridePtr::make(ArtboardOverride{std::nullopt, false});
        elements.push_back(share(std::move(e)));
    }
    layout.project.elements = ElementList(elements);
    layout.stories = ArtboardPtr::make(std::move(stories));
    layout.project.artboards.push_back(layout.stories);
    return layout;
}

void BM_ResolveAllOnSecondary(benchmark::State& state) {
    const Layout layout = layoutWith(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto placements = resolveAll(layout.project, *layout.stories);
        benchmark::DoNotOptimize(placements.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResolveAllOnSecondary)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
