// Power cuts at random moments of a long editing session, on a disk that forgets whatever was
// not synced: after every cut the project must open, consistent, and hold every entry that was
// written longer ago than the commit interval (and everything a flush or a save point stored).

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "document/history_log.h"
#include "document/op_json.h"
#include "editing/open_project.h"
#include "model/json.h"
#include "storage/simulated_disk.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;
using testing::SimulatedDisk;

// Group commit driven by the test's clock instead of a thread: syncs run when the test ticks and
// the policy says one is due.
// A snapshot handed over waits for the next tick, as it would wait for the writer thread, so
// cuts also fall between the request and the write.
struct Commits {
    CommitPolicy policy;
    CommitClock::time_point now{};
    std::optional<ProjectStore> store;
    std::function<void()> job;
    int syncs = 0;

    void commitNow() {
        if (!policy.waiting()) return;
        policy.taken();
        store->sync(kHistoryEntry);
        policy.synced(now);
        ++syncs;
    }
    void runJob() {
        if (!job) return;
        auto pending = std::move(job);
        job = nullptr;
        commitNow();
        pending();
    }
    void tick() {
        runJob();
        if (const auto due = policy.due(); due && *due <= now) commitNow();
    }
};

class ManualCommitter : public LogCommitter {
  public:
    explicit ManualCommitter(Commits& commits) : commits_(commits) {}
    void appended() override { commits_.policy.written(commits_.now); }
    void commitNow() override { commits_.commitNow(); }
    void afterCommit(std::function<void()> write) override { commits_.job = std::move(write); }
    void drain() override { commits_.runJob(); }

  private:
    Commits& commits_;
};

Json comparable(const Project& project) {
    Json json = toJson(storedForm(project));
    json.erase("updatedAt");  // replaying does not touch it
    return json;
}

class PowerCut : public ::testing::Test {
  public:
    SimulatedDisk disk;
    Workspace workspace{"/datos", disk};
    Time clock = Time{} + 1'700'000'000'000ms;
    Commits commits;
    std::mt19937 random{20261216};

    OpenProjectOptions options(const std::string& id) {
        commits.store = workspace.storeFor(id);
        return {*commits.store, "0.1.3", [this] { return clock; },
                [this](const ProjectStore&) { return std::make_unique<ManualCommitter>(commits); }};
    }

    void advance(std::chrono::milliseconds step) {
        clock += step;
        commits.now += step;
    }

    Op randomEdit(const OpenProject& open, std::optional<std::string>& key) {
        const auto& elements = open.project()->elements;
        const int choice = static_cast<int>(random() % 10);
        key.reset();
        if (elements.empty() || choice < 3)
            return ops::ElementAdd{share(makeTextElement("paso")),
                                   static_cast<long long>(elements.size())};
        const ElementPtr& target = elements[random() % elements.size()];
        if (choice < 4)
            return ops::ElementRemove{target,
                                      static_cast<long long>(*elements.indexOf(target->id))};
        Element moved = *target;
        moved.box.x += 0.01;
        // Drags: a merge key makes the entry wait in memory, and sometimes absorb a step after
        // it was written.
        key = mergeKey("move", {target->id});
        return ops::ElementUpdate{target->id, target, share(moved)};
    }
};

TEST_F(PowerCut, EveryCommittedEntrySurvivesAndTheProjectAlwaysOpens) {
    // Several sessions, each long enough to pass a snapshot; many cuts in each.
    int cuts = 0;
    long long longest = 0;
    for (int session = 0; session < 8; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        Project start = newProject({.now = clock});
        const std::string id = start.id;
        auto open = OpenProject::start(std::move(start), options(id));

        // When each entry (by seq) was last seen reaching the log, and what it held then.
        std::map<long long, std::pair<CommitClock::time_point, HistoryEntry>> written;
        // The project as it stood while each seq was the last entry.
        std::map<long long, ProjectPtr> stateAt{{0, open->project()}};
        long long flushedUpTo = 0;  // everything up to here was flushed: it must survive at once
        Time lastEdit = clock;

        const auto observe = [&] {
            const auto& entries = open->history().entries();
            std::set<long long> inLog;
            for (std::size_t i = 0; i < open->flushedCount(); ++i) inLog.insert(entries[i].seq);
            // An entry taken out of the log to absorb a step is no longer promised.
            std::erase_if(written, [&](const auto& item) { return !inLog.count(item.first); });
            for (std::size_t i = 0; i < open->flushedCount(); ++i)
                if (!written.count(entries[i].seq))
                    written[entries[i].seq] = {commits.now, entries[i]};
            stateAt[open->currentSeq()] = open->project();
        };

        for (int step = 0; step < 450; ++step) {
            advance(std::chrono::milliseconds(random() % 4 == 0 ? 900 + random() % 900
                                                                : random() % 300));
            // The controller's timer writes a step once it can no longer merge.
            if (clock - lastEdit >= kMergeWindow) open->save();
            commits.tick();
            observe();

            const int action = static_cast<int>(random() % 100);
            if (action < 70) {
                std::optional<std::string> key;
                const Op op = randomEdit(*open, key);
                open->edit(op, {.mergeKey = key});
                lastEdit = clock;
            } else if (action < 80) {
                open->undo();
            } else if (action < 88) {
                open->redo();
            } else if (action < 92) {
                open->flush();
                flushedUpTo = open->currentSeq();
            } else if (action < 94) {
                if (open->saveVersion("Versión")) flushedUpTo = open->currentSeq();
            } else if (action < 97) {
                // (a quiet moment)
            } else {
                observe();
                commits.job = nullptr;  // the writer thread dies with the power
                disk.cut();
                ++cuts;
                open.reset();
                std::unique_ptr<OpenProject> back;
                ASSERT_NO_THROW(back = OpenProject::reopen(UnsavedLocation{}, options(id)))
                    << "cut " << cuts;
                ASSERT_TRUE(back) << "cut " << cuts << ": the manifest or the document is gone";
                const auto& entries = back->history().entries();
                std::map<long long, HistoryEntry> survived;
                for (const auto& e : entries) survived[e.seq] = e;
                for (const auto& [seq, when] : written) {
                    const bool committed =
                        commits.now - when.first >= kCommitInterval || seq <= flushedUpTo;
                    if (!committed) continue;
                    ASSERT_TRUE(survived.count(seq))
                        << "cut " << cuts << ": entry " << seq << " was lost";
                    EXPECT_TRUE(survived[seq] == when.second)
                        << "cut " << cuts << ": entry " << seq;
                }
                // Seqs are unique and increasing, and the project is the one that seq had.
                for (std::size_t i = 1; i < entries.size(); ++i)
                    ASSERT_LT(entries[i - 1].seq, entries[i].seq) << "cut " << cuts;
                ASSERT_TRUE(stateAt.count(back->currentSeq()));
                EXPECT_EQ(comparable(*back->project()), comparable(*stateAt[back->currentSeq()]))
                    << "cut " << cuts;

                // The session goes on from what the disk held.
                open = std::move(back);
                written.clear();
                observe();
                for (auto it = stateAt.upper_bound(open->currentSeq()); it != stateAt.end();)
                    it = stateAt.erase(it);
                flushedUpTo = open->currentSeq();
                lastEdit = clock;
            }
        }
        longest = std::max(longest, open->currentSeq());
    }
    EXPECT_GT(cuts, 50);
    EXPECT_GT(longest, 250) << "sessions should reach past a snapshot";
}

TEST_F(PowerCut, ASnapshotNeverGetsAheadOfTheLog) {
    // Two hundred quick edits: the snapshot that follows must find every line it includes
    // already durable, or a cut right after it would leave a document the log cannot explain.
    Project start = newProject({.now = clock});
    const std::string id = start.id;
    auto open = OpenProject::start(std::move(start), options(id));
    for (int i = 0; i < 200; ++i) {
        advance(1ms);
        open->edit(ops::ElementAdd{share(makeTextElement("t")), static_cast<long long>(i)});
    }
    ASSERT_EQ(open->manifest().snapshotSeq, 200) << "the snapshot is due";
    commits.tick();  // the writer thread writes it
    disk.cut();
    open.reset();
    auto back = OpenProject::reopen(UnsavedLocation{}, options(id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentSeq(), 200);
    EXPECT_EQ(back->project()->elements.size(), 200u);
    EXPECT_EQ(back->history().entries().size(), 200u) << "every step can still be undone";
    EXPECT_EQ(back->manifest().snapshotSeq, 200) << "a snapshot, once written, stays";
}

TEST_F(PowerCut, AFileTakenOverIsWholeOnDiskOnceTheOpenReturns) {
    // A container opened over a working copy that had pictures of its own: right after the
    // take-over returns, a cut must leave the new copy complete, with what only the old one had.
    Project start = newProject({.now = clock});
    const std::string id = start.id;
    auto open = OpenProject::start(start, options(id));
    open->putAsset("vieja", toBytes("solo en la copia"));
    open->edit(ops::ElementAdd{share(makeTextElement("antes")), 0});
    open->flush();
    open.reset();
    Manifest manifest;
    manifest.projectId = id;
    manifest.savePoints = {SavePoint{"v1", "Guardado", clock, 0, "versions/v1.webp"}};
    start.elements = ElementList(
        {share(makeImageElement("foto", 1, 1)), share(makeImageElement("sub/otra", 1, 1))});
    const Bytes file =
        pack(manifest, start, {}, {{"foto", toBytes("píxeles")}, {"sub/otra", toBytes("más")}},
             toBytes("miniatura"), {{"v1.webp", toBytes("previa")}});
    auto taken = OpenProject::open(file, UnsavedLocation{}, options(id));
    taken.reset();
    disk.cut();
    auto back = OpenProject::reopen(UnsavedLocation{}, options(id));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->project()->elements.size(), 2u);
    EXPECT_EQ(back->readAsset("foto"), toBytes("píxeles"));
    EXPECT_EQ(back->readAsset("sub/otra"), toBytes("más"));
    EXPECT_EQ(back->readAsset("vieja"), toBytes("solo en la copia"));
    EXPECT_EQ(back->store().read(kThumbnailEntry), toBytes("miniatura"));
    EXPECT_EQ(back->store().read("versions/v1.webp"), toBytes("previa"));
}

TEST_F(PowerCut, ALogRewrittenForAMergeKeepsWhatFollowsIt) {
    Project start = newProject({.now = clock});
    const std::string id = start.id;
    auto open = OpenProject::start(std::move(start), options(id));
    open->edit(ops::ElementAdd{share(makeTextElement("t")), 0});
    const std::string key = mergeKey("move", {open->project()->elements[0]->id});
    advance(1ms);
    open->edit(ops::ElementUpdate{open->project()->elements[0]->id, open->project()->elements[0],
                                  share(Element(*open->project()->elements[0]))},
               {.mergeKey = key});
    advance(kMergeWindow);  // final for writing, yet it can still absorb a step
    open->save();
    commits.commitNow();
    Element moved = *open->project()->elements[0];
    moved.box.x = 0.75;
    open->edit(ops::ElementUpdate{moved.id, open->project()->elements[0], share(moved)},
               {.mergeKey = key});
    advance(1s);
    open->edit(ops::ElementAdd{share(makeTextElement("después")), 1});
    commits.commitNow();
    disk.cut();
    open.reset();
    auto back = OpenProject::reopen(UnsavedLocation{}, options(id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentSeq(), 3);
    ASSERT_EQ(back->project()->elements.size(), 2u);
    EXPECT_EQ(back->project()->elements[0]->box.x, 0.75);
}

TEST_F(PowerCut, ALoneEditIsSyncedAtOnceAndABurstAtMostOncePerInterval) {
    Project start = newProject({.now = clock});
    const std::string id = start.id;
    auto open = OpenProject::start(std::move(start), options(id));
    const int before = commits.syncs;
    // 60 edits a second for three seconds, none of them merging.
    for (int i = 0; i < 180; ++i) {
        advance(16ms);
        commits.tick();
        open->edit(ops::ElementAdd{share(makeTextElement("t")), static_cast<long long>(i)});
        commits.tick();
    }
    EXPECT_LE(commits.syncs - before, 2 * 3 + 1);
    EXPECT_GE(commits.syncs - before, 3 * 2 - 1);
}

}  // namespace
}  // namespace murafel
