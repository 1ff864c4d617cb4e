// When the Drive copy is uploaded, driven by a clock and timers the test moves by hand; the
// snapshot and the upload finish when the test says.

#include "drive/sync_queue.h"

#include <gtest/gtest.h>

#include <deque>

namespace murafel {
namespace {

using namespace std::chrono_literals;

// Replaces each outside dependency of the queue with a recorder. Time moves only through
// advance(), and an upload ends only through finishUpload() or at once through answer, so each
// test decides the exact order of events.
class QueueTest : public ::testing::Test {
  protected:
    long long now = 1'000'000;
    // When the pending timer is due, in the same milliseconds as now; empty when none is set.
    // Tests read it to see whether the queue plans to act on its own.
    std::optional<long long> timerAt;
    std::function<void()> timerCall;
    std::vector<long long> uploadsStartedAt;
    std::deque<std::function<void()>> pushes;  // uploads waiting for the test to answer
    std::vector<SyncStatus> statuses;
    std::vector<DriveFile> adopted;
    // What the next push answers; none leaves it waiting.
    std::function<void(std::function<void(DriveFile)>, SyncQueue::Failed)> answer;

    // The first group gives the queue its snapshot, its upload and two listeners; the second gives
    // it a timer, a way to cancel it and a clock. The snapshot here is ready at once, so an upload
    // starts in the same call that asks for it.
    std::shared_ptr<SyncQueue> queue = SyncQueue::make(
        {[](auto ready, auto) { ready(toBytes("contenedor")); },
         [this](Bytes, std::function<void(DriveFile)> done, SyncQueue::Failed failed) {
             uploadsStartedAt.push_back(now);
             if (answer)
                 answer(done, failed);
             else
                 pushes.push_back([done] { done(DriveFile{"f1", "p.murafel", "rev"}); });
         },
         [this](const DriveFile& f) { adopted.push_back(f); },
         [this](const SyncStatus& s) { statuses.push_back(s); }},
        {[this](std::chrono::milliseconds delay, std::function<void()> call) {
             // There is room for one timer, so setting a new one replaces the last.
             timerAt = now + delay.count();
             timerCall = std::move(call);
         },
         [this] {
             timerAt.reset();
             timerCall = nullptr;
         },
         [this] { return now; }});

    // Moves the clock, firing the timer when it is due.
    void advance(std::chrono::milliseconds by) {
        // Runs each timer at its own due time, not at the end of the span, so the queue reads the
        // right clock. A timer set by such a call also fires if it falls within the span.
        const long long until = now + by.count();
        while (timerAt && *timerAt <= until) {
            now = *timerAt;
            // The timer is taken out before it is called, because the call may set the next one
            // and clearing afterwards would lose it.
            auto call = std::move(timerCall);
            timerAt.reset();
            call();
        }
        now = until;
    }
    void finishUpload() {
        ASSERT_FALSE(pushes.empty());
        // Removed from the list before it runs, since finishing one upload can start another at
        // once and add it to the same list.
        auto next = std::move(pushes.front());
        pushes.pop_front();
        next();
    }
    static std::function<void(std::function<void(DriveFile)>, SyncQueue::Failed)> failing(
        std::exception_ptr e) {
        // Fails inside the push call itself, so the queue must cope with an answer that arrives
        // before push returns.
        return [e](auto, SyncQueue::Failed failed) { failed(e); };
    }
};

TEST_F(QueueTest, QuickEditsMakeOneUploadTwoSecondsAfterTheLast) {
    // Edits come 400 ms apart, less than the two-second wait, so each one starts the wait again.
    // The last is at 1'001'600 and the loop ends at 1'002'000, so the upload must start at
    // 1'003'600.
    for (int i = 0; i < 5; ++i) {
        queue->markDirty();
        advance(400ms);
    }
    EXPECT_EQ(queue->current(), SyncStatus(sync::Pending{}));
    EXPECT_TRUE(uploadsStartedAt.empty());
    const long long last = now - 400;
    advance(2s);
    ASSERT_EQ(uploadsStartedAt.size(), 1u);
    EXPECT_EQ(uploadsStartedAt[0], last + 2000);
    EXPECT_EQ(queue->current(), SyncStatus(sync::Uploading{}));
    finishUpload();
    EXPECT_EQ(queue->current(), SyncStatus(sync::Synced{now}));
    EXPECT_EQ(adopted.size(), 1u);
    EXPECT_FALSE(queue->hasPendingWork());
}

TEST_F(QueueTest, AnEditDuringAnUploadLeadsToASecondOne) {
    queue->markDirty();
    advance(2s);
    queue->markDirty();  // while uploading: no timer yet
    EXPECT_FALSE(timerAt);
    finishUpload();
    EXPECT_EQ(queue->current(), SyncStatus(sync::Pending{}));
    // The wait begins when the first upload ends, as no timer was set by the edit. That upload
    // finishes at 1'002'000, so the second starts at 1'004'000.
    const long long finished = now;
    advance(2s);
    ASSERT_EQ(uploadsStartedAt.size(), 2u);
    EXPECT_EQ(uploadsStartedAt[1], finished + 2000);
}

TEST_F(QueueTest, OfflineRetriesBackOffUntilTheNetworkReturns) {
    answer = failing(std::make_exception_ptr(DriveOfflineError("sin red")));
    queue->markDirty();
    advance(2s);
    std::vector<long long> gaps;
    // Each pass begins right after a failed try and steps the clock by one millisecond until the
    // next, which measures the gap exactly. The gaps double from one second, and the seventh would
    // be 64 seconds but is held at 60.
    for (int attempt = 1; attempt <= 8; ++attempt) {
        ASSERT_TRUE(std::holds_alternative<sync::Offline>(queue->current()));
        EXPECT_EQ(std::get<sync::Offline>(queue->current()).attempts, attempt);
        const long long before = uploadsStartedAt.size();
        const long long start = now;
        while (static_cast<long long>(uploadsStartedAt.size()) == before) advance(1ms);
        gaps.push_back(now - start);
    }
    EXPECT_EQ(gaps, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
    // since keeps the time of the first failure. Were it reset by each retry, it would equal now
    // at this point and the warning checked below would not appear, although 183 seconds have
    // passed.
    const auto& offline = std::get<sync::Offline>(queue->current());
    EXPECT_EQ(driveNotice(queue->current(), offline.since + 59'000).headline,
              "Reconectando con Drive…");
    EXPECT_EQ(driveNotice(queue->current(), now).headline, "Sin copia en Drive");

    // "Reintentar ahora" tries at once; with the network back it ends synced.
    answer = nullptr;
    const std::size_t before = uploadsStartedAt.size();
    bool flushed = false;
    queue->flush([&] { flushed = true; });
    // The upload starts without moving the clock: a flush does not sit out the 60-second wait.
    EXPECT_EQ(uploadsStartedAt.size(), before + 1);
    finishUpload();
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(std::holds_alternative<sync::Synced>(queue->current()));
}

TEST_F(QueueTest, FailuresThatAreNotTransientStopRetrying) {
    // The status alone does not decide: 403 is retried for "rateLimitExceeded" but not for
    // "forbidden". The since value of 0 in the offline cases is a filler, as only attempts and
    // cause are compared.
    const struct {
        const char* name;
        std::exception_ptr error;
        SyncStatus expected;
    } cases[] = {
        // A transient answer keeps Drive's own headline: it answered, it was not unreachable.
        {"throttling", std::make_exception_ptr(DriveError("despacio", 403, "rateLimitExceeded")),
         sync::Offline{0, 1, "despacio"}},
        {"too many requests", std::make_exception_ptr(DriveError("despacio", 429, "x")),
         sync::Offline{0, 1, "despacio"}},
        {"a server error", std::make_exception_ptr(DriveError("Drive respondió 503", 503, "x")),
         sync::Offline{0, 1, "Drive respondió 503"}},
        {"no answer at all", std::make_exception_ptr(DriveOfflineError("sin red")),
         sync::Offline{0, 1, ""}},
        {"forbidden", std::make_exception_ptr(DriveError("no puedes", 403, "forbidden")),
         sync::Local{"no puedes"}},
        {"not found", std::make_exception_ptr(DriveError("no está", 404, "notFound")),
         sync::Local{"no está"}},
        {"signed out", std::make_exception_ptr(AuthRequiredError("invalid_grant")), sync::Auth{}},
        {"changed elsewhere",
         std::make_exception_ptr(DriveConflictError("f1", "r1", DriveFile{"f1"})),
         sync::Conflict{
             "f1", "r1", DriveFile{"f1"},
             "El proyecto f1 cambió en Drive: se esperaba la revisión r1 y hay (ninguna)"}},
    };
    // One queue serves all cases, so each must end synced. Otherwise the next would not begin at
    // one attempt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& q = *queue;
        answer = failing(c.error);
        q.markDirty();
        advance(2s);
        if (auto* offline = std::get_if<sync::Offline>(&q.current())) {
            EXPECT_TRUE(timerAt) << "retried";
            EXPECT_EQ(offline->attempts, 1);
            EXPECT_EQ(offline->cause, std::get<sync::Offline>(c.expected).cause);
            answer = nullptr;
            // The first retry comes after one second, and answer is now empty, so the upload waits
            // for finishUpload().
            advance(1s);
            finishUpload();
        } else {
            EXPECT_EQ(q.current(), c.expected);
            EXPECT_FALSE(timerAt) << "not retried on its own";
            // The next edit tries again.
            answer = nullptr;
            q.markDirty();
            advance(2s);
            finishUpload();
        }
        EXPECT_TRUE(std::holds_alternative<sync::Synced>(q.current()));
    }
}

TEST_F(QueueTest, AResolvedConflictStopsAskingAtOnceAndUploadsAgain) {
    answer = failing(std::make_exception_ptr(DriveConflictError("f1", "r1", DriveFile{"f1"})));
    queue->markDirty();
    advance(2s);
    ASSERT_TRUE(std::holds_alternative<sync::Conflict>(queue->current()));
    answer = nullptr;
    // Without an argument the queue treats the project as still unsent, so it uploads after the
    // usual two seconds even though no new edit was made.
    queue->resume();
    EXPECT_EQ(queue->current(), SyncStatus(sync::Pending{}));
    advance(2s);
    finishUpload();
    EXPECT_TRUE(std::holds_alternative<sync::Synced>(queue->current()));
}

// "Keep this device's version" uploads the project itself: the queue must not send the same
// bytes again after it, only edits made since the choice took its snapshot.
TEST_F(QueueTest, AChoiceThatUploadedItselfLeavesNothingToSendButLaterEdits) {
    for (const bool editSince : {false, true}) {
        SCOPED_TRACE(editSince ? "an edit after the snapshot" : "no edit since");
        answer = failing(std::make_exception_ptr(DriveConflictError("f1", "r1", DriveFile{"f1"})));
        queue->markDirty();
        advance(2s);
        ASSERT_TRUE(std::holds_alternative<sync::Conflict>(queue->current()));
        answer = nullptr;
        const std::size_t uploads = uploadsStartedAt.size();
        // The edit count at the moment of the snapshot. resume() takes it to mean that edits up to
        // this number are already in Drive, so only a higher count leaves something to send.
        const std::uint64_t snapshotAt = queue->edits();
        if (editSince) queue->markDirty();
        queue->resume(snapshotAt);
        // Longer than the two-second wait, so an upload that was planned would have started by
        // now.
        advance(5s);
        if (editSince) {
            ASSERT_EQ(uploadsStartedAt.size(), uploads + 1);
            finishUpload();
        } else {
            EXPECT_EQ(uploadsStartedAt.size(), uploads) << "the chosen version went up twice";
            bool flushed = false;
            queue->flush([&] { flushed = true; });
            // With nothing to send, flush calls back before it returns, so a waiting window is not
            // held up.
            EXPECT_TRUE(flushed);
            EXPECT_EQ(uploadsStartedAt.size(), uploads);
        }
        EXPECT_TRUE(std::holds_alternative<sync::Synced>(queue->current()));
    }
}

TEST_F(QueueTest, AFlushDuringAnUploadWaitsAndSendsWhatCameMeanwhile) {
    queue->markDirty();
    advance(2s);
    queue->markDirty();
    bool flushed = false;
    // The callback must wait for the running upload and also for the edit that this upload does
    // not contain.
    queue->flush([&] { flushed = true; });
    EXPECT_FALSE(flushed) << "the window waits";
    // The second upload starts inside this call. The clock has not moved, which shows that a
    // waiting flush skips the two-second delay.
    finishUpload();
    EXPECT_FALSE(flushed);
    ASSERT_EQ(uploadsStartedAt.size(), 2u) << "the change made during the upload goes at once";
    finishUpload();
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(std::holds_alternative<sync::Synced>(queue->current()));
}

TEST_F(QueueTest, AStoppedQueueStartsNothing) {
    queue->markDirty();
    // Stopping gives up the edit still waiting: no upload starts in the ten seconds that follow,
    // and later edits start none either.
    queue->stop();
    advance(10s);
    queue->markDirty();
    bool flushed = false;
    queue->flush([&] { flushed = true; });
    // A stopped queue answers a flush at once, although an edit was never sent; otherwise whoever
    // waits for it would wait forever.
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(uploadsStartedAt.empty());
}

}  // namespace
}  // namespace murafel
