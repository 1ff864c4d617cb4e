// The cost of an edit as the user makes it (applied, recorded and appended to the working
// copy), and of reopening a working copy whose snapshot is 199 entries old.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "bench_support.h"
#include "editing/open_project.h"

using namespace murafel;
using murafel::bench::projectWith;

namespace {

// The random suffix keeps two runs from sharing a working copy. The caller has to remove the
// folder once done.
std::filesystem::path benchFolder() {
    const auto path = std::filesystem::temp_directory_path() /
                      ("murafel-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    return path;
}

// The element is copied before it is moved, so the op carries both states. Pass the current
// open->project() for each edit, or the before state would be out of date; index must be below the
// number of elements.
Op nudge(const Project& project, std::size_t index) {
    const ElementPtr& before = project.elements[index];
    Element after = *before;
    after.box.x += 0.001;
    return ops::ElementUpdate{before->id, before, share(after)};
}

// Every iteration appends to one working copy, so the reported mean also spreads the periodic
// snapshots over the edits. Building the op, with its copy of the element, is timed too.
void BM_EditWithAppend(benchmark::State& state) {
    const auto folder = benchFolder();
    Project project = projectWith(200);
    // Copied out first, because the call below moves the project away and needs the id for its
    // store in the same expression.
    const std::string id = project.id;
    auto open =
        OpenProject::start(std::move(project), {Workspace(folder).storeFor(id), "0.1.3", {}});
    std::size_t i = 0;
    for (auto _ : state) {
        open->edit(nudge(*open->project(), i++ % 200));
    }
    // Closed by hand, since otherwise the project would outlive the folder it stores to.
    open.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EditWithAppend)->Unit(benchmark::kMicrosecond);

// The interface thread's cost of each edit, one by one: the median is what a drag feels like;
// the tail shows the snapshot every 200 entries, which waits for the log to be durable.
void BM_EditLatency(benchmark::State& state) {
    const auto folder = benchFolder();
    for (auto _ : state) {
        Project project = projectWith(200);
        const std::string id = project.id;
        auto open =
            OpenProject::start(std::move(project), {Workspace(folder).storeFor(id), "0.1.3", {}});
        std::vector<double> micros;
        // Ten rounds over the 200 elements, enough for about ten snapshots.
        for (std::size_t i = 0; i < 2000; ++i) {
            // Built before the clock starts, so that copying the element is left out of the
            // latency.
            const Op op = nudge(*open->project(), i % 200);
            const auto start = std::chrono::steady_clock::now();
            open->edit(op);
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(micros.begin(), micros.end());
        // The sorted samples are read by position: of 2000, the median is number 1000, p90 1800
        // and p99 1980. Some ten snapshots are only 0.5 % of the edits, so they can all lie above
        // p99 and show in the maximum alone.
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p90_us"] = micros[micros.size() * 9 / 10];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
        state.counters["max_us"] = micros.back();
    }
    std::filesystem::remove_all(folder);
}
// One iteration is enough, as the samples come from the inner loop; a second would overwrite the
// counters. The framework's own time includes the setup.
BENCHMARK(BM_EditLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// Counts the syncs that reach the disk.
class CountingFiles : public FileLayer {
  public:
    // Atomic because the background commit can sync while the benchmark's thread reads the count.
    std::atomic<int> syncs = 0;
    std::optional<Bytes> read(const std::filesystem::path& p) override { return base().read(p); }
    void writeFrom(const std::filesystem::path& p, const ByteProducer& produce) override {
        base().writeFrom(p, produce);
    }
    bool append(const std::filesystem::path& p, std::span<const std::uint8_t> b) override {
        return base().append(p, b);
    }
    // Counted before it is forwarded, so a sync still running, or one that throws, is included.
    void syncFile(const std::filesystem::path& p) override {
        ++syncs;
        base().syncFile(p);
    }
    void syncFolder(const std::filesystem::path& p) override {
        ++syncs;
        base().syncFolder(p);
    }
    void rename(const std::filesystem::path& a, const std::filesystem::path& b) override {
        base().rename(a, b);
    }
    bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return base().exchange(a, b);
    }
    void removeFile(const std::filesystem::path& p) override { base().removeFile(p); }
    void removeTree(const std::filesystem::path& p) override { base().removeTree(p); }
    bool removeEmptyFolder(const std::filesystem::path& p) override {
        return base().removeEmptyFolder(p);
    }
    void createFolders(const std::filesystem::path& p) override { base().createFolders(p); }
    std::optional<std::vector<FolderItem>> list(const std::filesystem::path& p) override {
        return base().list(p);
    }
    PathKind kind(const std::filesystem::path& p) override { return base().kind(p); }
    std::optional<std::uint32_t> permissions(const std::filesystem::path& p) override {
        return base().permissions(p);
    }
    void setPermissions(const std::filesystem::path& p, std::uint32_t m) override {
        base().setPermissions(p, m);
    }

  private:
    // The real file layer does the work, so the syncs keep their true cost and pace.
    static FileLayer& base() { return systemFiles(); }
};

// Syncs per second while an element is dragged at 60 Hz, in real time, with the background group
// commit, counted over five seconds after the first: arg 0 is a real drag (its steps merge into
// one entry), arg 1 the worst case of 60 separate entries a second.
void BM_SyncsDuringA60HzDrag(benchmark::State& state) {
    const auto folder = benchFolder();
    const bool separate = state.range(0) == 1;
    for (auto _ : state) {
        // Declared before the project, whose store uses it, so that it is destroyed after it.
        CountingFiles files;
        Project project = projectWith(200);
        const std::string id = project.id;
        auto open = OpenProject::start(std::move(project),
                                       {Workspace(folder, files).storeFor(id), "0.1.3", {}});
        int before = files.syncs;
        auto counted = std::chrono::steady_clock::now();
        const auto start = counted;
        // The key names the first element, the one that every merged step moves.
        const std::string key = mergeKey("move", {open->project()->elements[0]->id});
        for (int frame = 0; frame < 360; ++frame) {
            // Each deadline is reckoned from the start, so a slow edit does not delay the later
            // frames: frame 60 is due at 1.00002 s whatever came before.
            std::this_thread::sleep_until(start + frame * std::chrono::microseconds(16667));
            // The baseline is taken again here, which leaves out the syncs of opening and of the
            // first second.
            if (frame == 60) {
                before = files.syncs;
                counted = std::chrono::steady_clock::now();
            }
            EditOptions options;
            // Without a key each step stays an entry of its own, and the steps also go round the
            // elements.
            if (!separate) options.mergeKey = key;
            open->edit(nudge(*open->project(), separate ? frame % 200 : 0), options);
        }
        // The measured time is the divisor, not a nominal five seconds: the last frame is due at
        // about 5.98 s, so the window is nearer 4.98 s.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - counted).count();
        // Read before the project is closed, so that syncs made on closing do not count.
        state.counters["syncs_per_s"] = (files.syncs - before) / seconds;
        open.reset();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SyncsDuringA60HzDrag)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Reopen199Entries(benchmark::State& state) {
    const auto folder = benchFolder();
    Project project = projectWith(200);
    const std::string id = project.id;
    const Workspace workspace(folder);
    {
        // The inner block closes the working copy before the first reopening.
        auto open = OpenProject::start(std::move(project), {workspace.storeFor(id), "0.1.3", {}});
        // One entry short of the 200 that bring a new snapshot, so reopening has the longest log
        // to replay.
        for (std::size_t i = 0; i < 199; ++i) open->edit(nudge(*open->project(), i));
    }
    for (auto _ : state) {
        // The project is destroyed at the end of each iteration, so closing it is part of the
        // time.
        auto open = OpenProject::reopen(UnsavedLocation{}, {workspace.storeFor(id), "0.1.3", {}});
        benchmark::DoNotOptimize(open);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Reopen199Entries)->Unit(benchmark::kMillisecond);

}  // namespace
