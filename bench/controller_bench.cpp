// One edit through the controller, from the call to the published state, on a 200-element
// project: applied, recorded, appended to the working copy and published.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "bench_support.h"
#include "editing/editor_controller.h"

using namespace murafel;

namespace {

class IdleTimer : public SingleShotTimer {
public:
    void start(Millis, std::function<void()>) override {}
    void stop() override {}
    bool active() const override { return false; }
};

class BenchHost : public EditorHost {
public:
    explicit BenchHost(std::filesystem::path folder) : workspace(std::move(folder)) {}
    Workspace workspace;
    ProjectStore storeFor(const std::string& id) override { return workspace.storeFor(id); }
    std::vector<std::string> listWorkspaces() override { return workspace.listWorkspaces(); }
    void deleteWorkspace(const std::string& id) override { workspace.deleteWorkspace(id); }
    std::string setAsideWorkspace(const std::string& id) override {
        return workspace.setAside(id).string();
    }
    void log(const std::string& line) override { logged.push_back(line); }
    std::vector<std::string> logged;
    std::vector<RecentEntry> loadRecents() override { return {}; }
    void saveRecents(const std::vector<RecentEntry>&) override {}
    std::optional<Bytes> readThumbnail(const std::string&) override { return std::nullopt; }
    void updateThumbnail(OpenProject&) override {}
    std::optional<PreviewImage> renderVersionPreview(const Project&) override { return std::nullopt; }
    std::optional<std::string> pickProjectFile() override { return std::nullopt; }
    std::optional<std::string> pickSaveLocation(const std::string&) override { return std::nullopt; }
    std::optional<std::string> pickImageFile() override { return std::nullopt; }
    Bytes readProjectFile(const std::string&) override { return {}; }
    void writeProjectFile(const std::string&, const Bytes&) override {}
    void deleteProjectFile(const std::string&) override {}
    Bytes readImageFile(const std::string&) override { return {}; }
    std::optional<DecodedImage> decodeImage(const Bytes&) override { return std::nullopt; }
    void putImage(const std::string&, const DecodedImage&) override {}
    std::optional<ExportResult> exportArtboard(const Project&, const Artboard&, const ExportRequest&,
                                               const ExportProgressFn&) override {
        return std::nullopt;
    }
};

void BM_ControllerEdit(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("murafel-bench-" + std::to_string(std::random_device{}()));
    {
        BenchHost host(folder);
        EditorController controller(host, "0.1.3", std::make_unique<IdleTimer>());
        controller.create();
        for (int i = 0; i < 200; ++i)
            controller.edit(ops::ElementAdd{share(makeTextElement("Elemento " + std::to_string(i))),
                                            static_cast<long long>(i)});
        std::size_t i = 0;
        for (auto _ : state) {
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
