// Packing and unpacking a heavy project: 40 MB of images that do not compress and 5,000
// history entries. The zip/unzip command-line tools on the same entries give a yardstick.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "document/history.h"
#include "document/history_log.h"
#include "storage/container.h"

using namespace murafel;

namespace {

// 40u << 20 is 41,943,040 bytes, and the division by kImageCount gives eight images of 5,242,880
// bytes each.
constexpr std::size_t kImageBytes = 40u << 20;
constexpr std::size_t kImageCount = 8;
constexpr int kEntries = 5000;

// Holds the arguments pack takes, in the same order, so the benchmarks and the loose files for the
// command-line tools are made from the same data.
struct Heavy {
    Manifest manifest;
    Project project;
    std::vector<HistoryEntry> history;
    NamedBytes assets;
    Bytes thumbnail;
    NamedBytes previews;
};

// The same n and seed give the same bytes, so runs can be compared. A xorshift state of zero would
// stay zero and yield only zero bytes; the + 1 makes seed 0 start from 1 instead.
Bytes noise(std::size_t n, std::uint64_t seed) {
    Bytes b(n);
    std::uint64_t x = seed * 0x9e3779b97f4a7c15ull + 1;
    for (std::size_t i = 0; i < n; ++i) {  // xorshift: image-like entropy, nothing to deflate
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Takes bits 32 to 39 of the 64-bit state as the next byte.
        b[i] = static_cast<std::uint8_t>(x >> 32);
    }
    return b;
}

// Built on the first call and then shared read-only. Callers fetch it before their timed loop, so
// generating the noise and the history is not measured.
const Heavy& heavy() {
    static const Heavy h = [] {
        Heavy h;
        h.project = newProject({});
        std::vector<ElementPtr> elements;
        for (int i = 0; i < 20; ++i)
            elements.push_back(share(makeTextElement("Texto " + std::to_string(i))));
        h.project.elements = ElementList(elements);
        // Seeds run from 1 to 8, and the thumbnail and preview use 99 and 98, so no two blobs
        // share a byte sequence that a compressor could exploit.
        for (std::size_t i = 0; i < kImageCount; ++i)
            h.assets.emplace_back("imagen" + std::to_string(i),
                                  noise(kImageBytes / kImageCount, i + 1));
        h.thumbnail = noise(64 << 10, 99);
        h.previews = {{"guardado.webp", noise(128 << 10, 98)}};
        Time t = nowTime();
        // Entries go straight into the vector without passing through History, so none are merged
        // and the count stays exactly kEntries. The edits are never applied to h.project: each
        // entry's before is the original element, and entry 5000 moves its element by 5.0 from
        // there. The list is material for writing and reading, not a sequence to replay.
        for (int i = 1; i <= kEntries; ++i) {
            const ElementPtr& before = h.project.elements.at(static_cast<std::size_t>(i % 20));
            Element after = *before;
            after.box.x += 0.001 * i;
            after.name = "Texto movido " + std::to_string(i);
            // Steps of 900 ms spread the 5,000 entries over 4,500 seconds, starting from the
            // present.
            t += Millis{900};
            h.history.push_back(HistoryEntry{i, t, EntryKind::Do, "Mover",
                                             ops::ElementUpdate{before->id, before, share(after)},
                                             "move:" + before->id, std::nullopt});
        }
        h.manifest.appVersion = "0.1.3";
        h.manifest.projectId = h.project.id;
        // t now holds the time of the last entry, so the manifest is dated no earlier than the
        // history it accompanies.
        h.manifest.createdAt = h.manifest.updatedAt = t;
        return h;
    }();
    return h;
}

Bytes packHeavy() {
    const Heavy& h = heavy();
    return pack(h.manifest, h.project, h.history, h.assets, h.thumbnail, h.previews);
}

void BM_PackHeavyProject(benchmark::State& state) {
    const Heavy& h = heavy();
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes out = pack(h.manifest, h.project, h.history, h.assets, h.thumbnail, h.previews);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["container_MB"] = static_cast<double>(size) / (1 << 20);
    // The rate counts bytes of finished container, not of input. The unpacking benchmark uses the
    // same base, so the two rates can be set side by side.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PackHeavyProject)->Unit(benchmark::kMillisecond);

void BM_UnpackHeavyProject(benchmark::State& state) {
    // Packed once before the loop, so only unpack is timed.
    const Bytes packed = packHeavy();
    for (auto _ : state) {
        ProjectBundle bundle = unpack(packed);
        if (bundle.history.size() != kEntries) state.SkipWithError("history lost");
        benchmark::DoNotOptimize(bundle.assets.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packed.size()));
}
BENCHMARK(BM_UnpackHeavyProject)->Unit(benchmark::kMillisecond);

// ---- the same entries through the zip and unzip tools ----

namespace fs = std::filesystem;

// The shell returns 0 only if both tools are found; the redirections keep their paths off the
// benchmark's output.
bool toolsPresent() {
    return std::system("command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") == 0;
}

// The container's entries as loose files, the way the working store keeps them.
fs::path looseEntries() {
    // Written once per process and reused by both tool benchmarks. The folder is emptied first
    // because zip -r takes whatever it finds under assets and versions, including files left by an
    // earlier run.
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "murafel-container-bench";
        fs::remove_all(d);
        const auto write = [&](const fs::path& p, std::string_view text) {
            // An ofstream does not create folders, and assets and versions do not exist yet.
            fs::create_directories(p.parent_path());
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before zip can read it.
            std::ofstream(p, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        };
        const Heavy& h = heavy();
        // These file and folder names must match the ones listed in kZipCommand.
        write(d / "manifest.json", dumpIndented(toJson(h.manifest)));
        write(d / "document.json", dumpCompact(toJson(h.project)));
        write(d / "history.ndjson", writeHistoryLines(h.history));
        for (const auto& [id, bytes] : h.assets) write(d / "assets" / id, asText(bytes));
        write(d / "thumbnail.png", asText(h.thumbnail));
        for (const auto& [name, bytes] : h.previews) write(d / "versions" / name, asText(bytes));
        return d;
    }();
    return dir;
}

// Text entries deflated at level 6, images stored, as pack does.
const char* kZipCommand =
    "cd '%s' && rm -f /tmp/murafel-bench.zip && "
    "zip -q -X -6 /tmp/murafel-bench.zip manifest.json document.json history.ndjson && "
    "zip -q -X -0 -r /tmp/murafel-bench.zip assets thumbnail.png versions";

// Each iteration also pays for starting a shell and two zip processes. The command removes the old
// archive first, since zip would otherwise update it in place.
void BM_ZipToolPack(benchmark::State& state) {
    if (!toolsPresent()) return state.SkipWithError("zip/unzip not installed");
    const fs::path dir = looseEntries();
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, kZipCommand, dir.c_str());
    for (auto _ : state)
        if (std::system(cmd) != 0) state.SkipWithError("zip failed");
}
// The work happens in child processes, whose processor time is not counted as this thread's, so
// wall-clock time is what gets reported.
BENCHMARK(BM_ZipToolPack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipToolUnpack(benchmark::State& state) {
    if (!toolsPresent()) return state.SkipWithError("zip/unzip not installed");
    const fs::path dir = looseEntries();
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, kZipCommand, dir.c_str());
    // Makes the archive once, untimed, so this benchmark does not depend on the packing one having
    // run. In the loop, unzip's -o overwrites the files of the previous iteration instead of
    // asking.
    if (std::system(cmd) != 0) return state.SkipWithError("zip failed");
    for (auto _ : state)
        if (std::system("unzip -q -o /tmp/murafel-bench.zip -d /tmp/murafel-bench-out") != 0)
            state.SkipWithError("unzip failed");
}
BENCHMARK(BM_UnzipToolUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
