// The cost of an edit as the user makes it (applied, recorded and appended to the working
// copy), and of reopening a working copy whose snapshot is 199 entries old.

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <filesystem>
#include <random>

#include "editing/open_project.h"

using namespace murafel;
using murafel::bench::projectWith;

namespace {

std::filesystem::path benchFolder() {
    const auto path = std::filesystem::temp_directory_path() /
                      ("murafel-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    return path;
}


Op nudge(const Project& project, std::size_t index) {
    const ElementPtr& before = project.elements[index];
    Element after = *before;
    after.box.x += 0.001;
    return ops::ElementUpdate{before->id, before, share(after)};
}

void BM_EditWithAppend(benchmark::State& state) {
    const auto folder = benchFolder();
    Project project = projectWith(200);
    const std::string id = project.id;
    auto open = OpenProject::start(std::move(project), {Workspace(folder).storeFor(id), "0.1.3", {}});
    std::size_t i = 0;
    for (auto _ : state) {
        open->edit(nudge(*open->project(), i++ % 200));
    }
    open.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EditWithAppend)->Unit(benchmark::kMicrosecond);

void BM_Reopen199Entries(benchmark::State& state) {
    const auto folder = benchFolder();
    Project project = projectWith(200);
    const std::string id = project.id;
    const Workspace workspace(folder);
    {
        auto open = OpenProject::start(std::move(project), {workspace.storeFor(id), "0.1.3", {}});
        for (std::size_t i = 0; i < 199; ++i) open->edit(nudge(*open->project(), i));
    }
    for (auto _ : state) {
        auto open = OpenProject::reopen(UnsavedLocation{}, {workspace.storeFor(id), "0.1.3", {}});
        benchmark::DoNotOptimize(open);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Reopen199Entries)->Unit(benchmark::kMillisecond);

}  // namespace
