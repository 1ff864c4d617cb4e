// Group commit: when syncs are due, and the background committer's promises.

#include "storage/log_commit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace murafel {
namespace {

using namespace std::chrono_literals;

// Times are handed in, so nothing sleeps. A write is due at the later of its own time and the last
// sync plus the interval: 0 + 500 ms for the burst, but 5 s for the last write, since 500 + 500 ms
// has long passed.
TEST(CommitPolicy, SyncsAtOnceWhenIdleAndAtMostOncePerIntervalWhenBusy) {
    const CommitClock::time_point t0{};
    CommitPolicy policy(500ms);
    EXPECT_FALSE(policy.due()) << "nothing written, nothing due";
    policy.written(t0);
    EXPECT_EQ(policy.due(), t0) << "the first write is synced at once";
    policy.taken();
    policy.synced(t0);
    policy.written(t0 + 100ms);
    policy.written(t0 + 300ms);
    EXPECT_EQ(policy.due(), t0 + 500ms) << "a burst waits for the interval, once";
    policy.taken();
    policy.synced(t0 + 500ms);
    EXPECT_FALSE(policy.due());
    policy.written(t0 + 5s);
    EXPECT_EQ(policy.due(), t0 + 5s) << "after a quiet spell, at once again";
}

TEST(BackgroundCommitter, CommitNowSyncsWhatWaitsAndNothingElse) {
    std::atomic<int> syncs = 0;
    // An interval longer than the test, so only commitNow and the destructor sync.
    auto committer = backgroundCommitter([&] { ++syncs; }, std::chrono::hours(1));
    committer->commitNow();
    EXPECT_EQ(syncs, 0) << "nothing was appended";
    committer->appended();
    committer->commitNow();
    // The thread may have taken the first write itself (it is due at once); either way once.
    EXPECT_EQ(syncs, 1);
    committer->appended();
    // This write follows a sync, so its own turn is an hour away and only the destructor can sync
    // it this soon.
    committer.reset();
    EXPECT_EQ(syncs, 2) << "what still waited is synced on the way out";
}

TEST(BackgroundCommitter, SyncsOnItsOwnThread) {
    std::mutex mutex;
    std::condition_variable synced;
    int syncs = 0;
    std::thread::id where;
    // Declared after everything the callback touches, so the committer is destroyed first.
    auto committer = backgroundCommitter([&] {
        std::lock_guard lock(mutex);
        ++syncs;
        where = std::this_thread::get_id();
        synced.notify_all();
    });
    committer->appended();
    std::unique_lock lock(mutex);
    // The predicate also covers a sync that ran before the wait began.
    ASSERT_TRUE(synced.wait_for(lock, 30s, [&] { return syncs > 0; }));
    EXPECT_NE(where, std::this_thread::get_id());
}

TEST(BackgroundCommitter, AFailedSyncIsTriedAgainAndReportedByCommitNow) {
    std::atomic<int> attempts = 0;
    auto committer = backgroundCommitter(
        [&] {
            ++attempts;
            throw std::runtime_error("error de entrada/salida del disco");
        },
        std::chrono::hours(1));
    committer->appended();
    EXPECT_THROW(committer->commitNow(), std::runtime_error);
    // No new append precedes this call, so the throw shows that the failed write still counts as
    // waiting. The destructor later runs with syncs still failing, and no exception may escape it.
    EXPECT_THROW(committer->commitNow(), std::runtime_error) << "still waiting to be durable";
    EXPECT_GE(attempts, 2);
}

}  // namespace
}  // namespace murafel
