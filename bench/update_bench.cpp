// Applying an update of the application folder's real size (about 12 MB, some 40 files) and of a
// large one (96 MB): checking the signature, which reads every byte, and unpacking beside the
// running copy with every file synced. `minisign -V` and `tar -x` on the same package give a
// yardstick.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "shell/update_fixtures.h"
#include "shell/updater.h"
#include "temp_folder.h"

using namespace murafel;

namespace {

namespace fs = std::filesystem;

struct Package {
    std::vector<std::uint8_t> bytes;
    UpdateHandle handle;
    std::string key;
};

// `files` files that do not compress, `megabytes` in all, the program among them.
const Package& packageOf(int megabytes, int files) {
    static std::map<std::pair<int, int>, Package> made;
    auto [it, fresh] = made.try_emplace({megabytes, files});
    if (!fresh) return it->second;
    std::mt19937 random(7);
    std::vector<testing::TarEntry> entries;
    const std::size_t each = (std::size_t(megabytes) << 20) / std::size_t(files);
    for (int i = 0; i < files; ++i) {
        std::string content(each, '\0');
        for (auto& c : content) c = static_cast<char>(random());
        entries.push_back({i == 0 ? "bin/murafel" : "share/murafel/archivo-" + std::to_string(i),
                           std::move(content), '0', i == 0 ? 0755u : 0644u});
    }
    Package& p = it->second;
    p.bytes = testing::tarOf(entries);
    const std::string data = std::string(MURAFEL_TEST_DATA) + "/update/";
    p.handle.version = "0.1.4";
    p.handle.signature = testing::TestSigner(data + "test.key").sign(p.bytes, "murafel 0.1.4");
    p.key = testing::readText(data + "test.pub");
    return p;
}

void BM_VerifyPackage(benchmark::State& state) {
    const Package& p =
        packageOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) verifyPackage(p.bytes, p.handle, p.key);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes.size()));
}
BENCHMARK(BM_VerifyPackage)->Args({12, 40})->Args({96, 300})->Unit(benchmark::kMillisecond);

void BM_InstallPackage(benchmark::State& state) {
    const Package& p =
        packageOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    testing::TempFolder folder;
    const Installation installation{folder.path() / "murafel", "0.1.3"};
    fs::create_directories(installation.root / "versions" / "0.1.3" / "bin");
    fs::create_directory_symlink(fs::path("versions") / "0.1.3", installation.root / "current");
    for (auto _ : state) installPackage(installation, "0.1.4", p.bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes.size()));
}
BENCHMARK(BM_InstallPackage)
    ->Args({12, 40})
    ->Args({96, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
