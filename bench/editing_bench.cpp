// Editing hot paths: one merged edit on a large project, an insertion that rebuilds the index,
// and reading and replaying a long stored history.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "document/commands.h"
#include "document/history.h"
#include "document/history_log.h"
#include "document/op.h"

using namespace murafel;
using murafel::bench::projectWith;

namespace {

// Works on a copy, because the element passed in may be shared with a project or a history entry.
Element moved(const Element& e, double dx) {
    Element copy = e;
    copy.box.x += dx;
    return copy;
}

// Imitates a drag: one merge key throughout and a simulated clock advancing 16 ms per push. Both
// target states are built beforehand, so the loop does not time making elements.
void BM_PushMergedElementUpdate(benchmark::State& state) {
    Project project = projectWith(500);
    const ElementPtr target = project.elements[250];
    const ElementPtr a = share(moved(*target, 0.01));
    const ElementPtr b = share(moved(*target, 0.02));
    History history;
    Time now = nowTime();
    const std::string key = mergeKey("move", {target->id});
    bool flip = false;
    ElementPtr current = target;
    for (auto _ : state) {
        // Starts with b and then alternates, so each push really changes x, between +0.01 and
        // +0.02 from the original.
        const ElementPtr& next = flip ? a : b;
        flip = !flip;
        now += Millis(16);
        auto result = history.push(project, ops::ElementUpdate{target->id, current, next},
                                   EditOptions{std::nullopt, key, now});
        project = std::move(result.project);
        // The next operation's before must be the element now in the project, so current follows
        // each push.
        current = next;
        benchmark::DoNotOptimize(project);
    }
}
BENCHMARK(BM_PushMergedElementUpdate);

// Each iteration applies the same operation to the same constant project, so it goes from 500 to
// 501 elements every time and never grows. Index 250 leaves half of the elements to shift.
void BM_ApplyElementAddMiddle(benchmark::State& state) {
    const Project project = projectWith(500);
    const ElementPtr added = share(makeTextElement("Nuevo"));
    const Op op = ops::ElementAdd{added, 250};
    for (auto _ : state) {
        Project next = apply(project, op);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_ApplyElementAddMiddle);

// 10,000 entries, each carrying full copies of an element, as a long editing session leaves.
struct StoredLog {
    // The project as it was before the first logged edit, which is where a replay has to begin.
    Project start;
    std::string text;
};

const StoredLog& storedLog() {
    static const StoredLog log = [] {
        StoredLog l;
        l.start = projectWith(200);
        History history;
        Project project = l.start;
        Time now = nowTime();
        // Each of the 200 elements is moved 50 times, 0.05 in all. With no merge key, the edits
        // are not grouped as one drag. Unlike the merged case, every operation starts from the
        // element left by the previous round, so the log can be replayed in order.
        for (int i = 0; i < 10000; ++i) {
            const ElementPtr& e = project.elements[static_cast<std::size_t>(i % 200)];
            now += Millis(1000);
            project = history
                          .push(project, ops::ElementUpdate{e->id, e, share(moved(*e, 0.001))},
                                EditOptions{std::nullopt, std::nullopt, now})
                          .project;
        }
        l.text = writeHistoryLines(history.entries());
        return l;
    }();
    return log;
}

// Parsing is part of the timing. It also has to be repeated because rebuild takes the entries by
// move, leaving nothing to reuse in the next iteration.
void BM_ReadAndRebuildHistory(benchmark::State& state) {
    const auto& log = storedLog();
    for (auto _ : state) {
        auto lines = readHistoryLines(log.text);
        History history = History::rebuild(std::move(lines.entries));
        benchmark::DoNotOptimize(history);
    }
    state.counters["bytes"] = static_cast<double>(log.text.size());
}
BENCHMARK(BM_ReadAndRebuildHistory)->Unit(benchmark::kMillisecond);

void BM_ReplayHistory(benchmark::State& state) {
    const auto& log = storedLog();
    // Parsed once outside the loop, so only applying the operations, and copying the starting
    // project, is timed.
    const auto lines = readHistoryLines(log.text);
    for (auto _ : state) {
        // Every iteration goes back to the starting project, since the operations describe changes
        // from that state onward.
        Project project = log.start;
        for (const auto& entry : lines.entries) project = apply(project, entry.op);
        benchmark::DoNotOptimize(project);
    }
}
BENCHMARK(BM_ReplayHistory)->Unit(benchmark::kMillisecond);

}  // namespace

// What the gallery reads at every publish (a drag publishes at display rate).
void BM_GalleryView(benchmark::State& state) {
    const Project project = bench::projectWith(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(galleryView(project));
}
BENCHMARK(BM_GalleryView)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same during a drag, with the gallery's remembered signatures: one element changed per step.
void BM_GalleryViewRemembered(benchmark::State& state) {
    // The project is not const here: each step's result becomes the next step's input, as in a
    // drag.
    Project project = bench::projectWith(static_cast<std::size_t>(state.range(0)));
    // The call below fills the cache before timing starts, so the loop measures later steps and
    // not the first, cold one.
    SignatureCache cache;
    (void)galleryView(project, &cache);
    double dx = 0;
    for (auto _ : state) {
        // Held by value, so the old element stays alive while project is replaced below.
        const ElementPtr before = project.elements[0];
        Element after = *before;
        // x is set to 0.0001, 0.0002 and so on, so the element differs at every step and its
        // remembered signature cannot simply be reused. The timing includes this edit and its
        // apply as well as the gallery view.
        after.box.x = (dx += 1e-4);
        project = apply(project, ops::ElementUpdate{before->id, before, share(std::move(after))});
        benchmark::DoNotOptimize(galleryView(project, &cache));
    }
}
BENCHMARK(BM_GalleryViewRemembered)->Arg(200)->Unit(benchmark::kMicrosecond);
