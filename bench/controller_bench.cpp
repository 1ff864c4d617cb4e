// One edit through the controller, from the call to the published state, on a 200-element
// project: applied, recorded, appended to the working copy and published.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "bench_support.h"
#include "editing/editor_controller.h"
#include "editing/workspace_host.h"

using namespace murafel;

namespace {

void BM_ControllerEdit(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("murafel-bench-" + std::to_string(std::random_device{}()));
    {
        // The inner block destroys the controller and then the host before remove_all deletes the
        // folder they were working on.
        testing::WorkspaceHost host(folder);
        EditorController controller(host, "0.1.3", std::make_unique<testing::SingleShotIdle>());
        controller.create();
        for (int i = 0; i < 200; ++i)
            controller.edit(ops::ElementAdd{share(makeTextElement("Elemento " + std::to_string(i))),
                                            static_cast<long long>(i)});
        std::size_t i = 0;
        for (auto _ : state) {
            // The edits go round the 200 elements, so iteration 200 returns to element 0, already
            // moved once. Reading before from the current state each time makes the operation
            // carry the element as it now stands, not as it was added.
            const ElementPtr& before = controller.state().project->elements[i++ % 200];
            Element after = *before;
            after.box.x += 0.001;
            controller.edit(ops::ElementUpdate{before->id, before, share(std::move(after))});
            benchmark::DoNotOptimize(controller.revision());
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ControllerEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
