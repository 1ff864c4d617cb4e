#pragma once

// Group commit for a project's history log: lines are appended at once (the interface thread
// never waits for the disk) and made durable together, by one sync at most every interval, so
// a power cut loses no line older than the interval. 600 ms keeps a stream of edits under two
// syncs a second while every line is durable well within a second of being written.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace murafel {

using CommitClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kCommitInterval{600};

// When the next sync is due: as soon as something waits, but never sooner than an interval
// after the last sync.
class CommitPolicy {
  public:
    explicit CommitPolicy(std::chrono::milliseconds interval = kCommitInterval)
        : interval_(interval) {}

    void written(CommitClock::time_point now) {
        if (!waitingSince_) waitingSince_ = now;
    }
    // A sync is starting: what was written so far is in it.
    void taken() { waitingSince_.reset(); }
    void synced(CommitClock::time_point now) { lastSync_ = now; }
    bool waiting() const { return waitingSince_.has_value(); }
    std::optional<CommitClock::time_point> due() const {
        if (!waitingSince_) return std::nullopt;
        if (!lastSync_) return *waitingSince_;
        return std::max(*waitingSince_, *lastSync_ + interval_);
    }

  private:
    std::chrono::milliseconds interval_;
    std::optional<CommitClock::time_point> waitingSince_;
    std::optional<CommitClock::time_point> lastSync_;
};

class LogCommitter {
  public:
    virtual ~LogCommitter() = default;
    // Lines were appended; they become durable within the interval.
    virtual void appended() = 0;
    // Makes everything appended so far durable before returning; throws when the sync fails.
    virtual void commitNow() = 0;
    // Runs `write` once everything appended so far is durable, off the caller's thread when it
    // can (a snapshot that must never get ahead of the log). A job not yet started is replaced
    // by a newer one; a job whose log could not be made durable is dropped, and so is its failure.
    virtual void afterCommit(std::function<void()> write) = 0;
    // Returns once no job is waiting or running.
    virtual void drain() = 0;
};

// Syncs and runs jobs on a thread of its own. `sync` may run on either thread, never on both at
// once. The destructor runs a waiting job and makes what is still waiting durable (failures are
// then ignored).
std::unique_ptr<LogCommitter> backgroundCommitter(
    std::function<void()> sync, std::chrono::milliseconds interval = kCommitInterval);

}  // namespace murafel
