// Release import: the palette of a full-size cover, and ranking one search's answers.

#include <benchmark/benchmark.h>

#include "release/cover_decoding.h"
#include "release/covers.h"
#include "release/palette.h"
#include "release/search.h"

using namespace murafel;

namespace {

// The palette of a 3000 × 3000 cover, the largest the catalogues serve; decoding is not timed.
void BM_PaletteOf3000Cover(benchmark::State& state) {
    const auto cover = decodeCover(testing::encoded(testing::syntheticCover(3000), "PNG"));
    for (auto _ : state) {
        CoverStyle style = styleFromPalette(extractPalette(cover->rgba));
        benchmark::DoNotOptimize(style);
    }
}
BENCHMARK(BM_PaletteOf3000Cover)->Unit(benchmark::kMillisecond);

// Twenty answers of each catalogue, accented titles, variant words and copies of one another,
// ranked and de-duplicated against a two-word query.
std::vector<SearchResult> fortyAnswers() {
    const char* titles[] = {"Malamente",
                            "Malamente (Live)",
                            "Pienso en tu mirá",
                            "Bagdad",
                            "De aquí no sales",
                            "Di mi nombre - Remastered",
                            "Nana",
                            "Maldición",
                            "Que no salga la luna",
                            "Preso",
                            "Reniego",
                            "Último trago (En directo)",
                            "Saoko",
                            "Candy",
                            "La fama",
                            "Bulerías",
                            "Chicken Teriyaki",
                            "Hentai",
                            "Motomami (Karaoke Version)",
                            "Despechá"};
    std::vector<SearchResult> all;
    for (const char* provider : {"itunes", "deezer"}) {
        for (const char* title : titles) {
            SearchResult r;
            r.provider = provider;
            r.providerId = "1";
            r.kind = "song";
            r.title = title;
            r.artist = std::string(provider) == "itunes" ? "ROSALÍA" : "Rosalía";
            r.album = "El Mal Querer";
            r.artworkTemplate = "https://is1-ssl.mzstatic.com/a/{size}x{size}bb.jpg";
            all.push_back(r);
        }
    }
    return all;
}

void BM_Rank40Results(benchmark::State& state) {
    const auto all = fortyAnswers();
    for (auto _ : state) {
        auto ranked = rankResults(all, "rosalía malamente", 20);
        benchmark::DoNotOptimize(ranked);
    }
}
BENCHMARK(BM_Rank40Results)->Unit(benchmark::kMicrosecond);

}  // namespace

#include <QProcess>
#include <QTemporaryDir>

#include "release/catalog_server.h"

namespace {

// `murafel-cli new --from-search` as a whole process against a catalogue on 127.0.0.1 that
// serves a 3000 × 3000 JPEG cover: search, download, decode, palette, layout and storage.
void BM_NewFromSearchProcess(benchmark::State& state) {
    testing::CatalogServer server;
    server.cover = testing::encoded(testing::syntheticCover(3000), "JPEG");
    QTemporaryDir data;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MURAFEL_DATA_DIR", data.path());
        env.insert("MURAFEL_ITUNES_URL", QString::fromStdString(server.itunesBase()));
        env.insert("MURAFEL_DEEZER_URL", QString::fromStdString(server.deezerBase()));
        process.setProcessEnvironment(env);
        process.start(MURAFEL_CLI, {"new", "--from-search", "rosalía malamente"});
        testing::runUntil([&] { return process.state() == QProcess::NotRunning; },
                          std::chrono::milliseconds(60000));
        if (process.exitCode() != 0)
            state.SkipWithError(process.readAllStandardError().constData());
    }
}
BENCHMARK(BM_NewFromSearchProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
