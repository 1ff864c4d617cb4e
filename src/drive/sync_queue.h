#pragma once

// When the open project's Drive copy is uploaded: a debounce after each change, one upload at a
// time, retries with a growing delay while Drive cannot be reached or is throttling, and a
// status for the title bar and the banner. Taking the snapshot and pushing it are given (both
// finish later, off the caller's thread as they like); timers and the clock are given too, so
// tests drive time by hand.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "drive/drive_types.h"
#include "storage/bytes.h"

namespace murafel {

struct SyncTimers {
    // Runs `call` after the delay, replacing any call not yet run.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> call)> schedule;
    std::function<void()> cancel;
    std::function<long long()> nowMs;
};

class SyncQueue : public std::enable_shared_from_this<SyncQueue> {
  public:
    using Failed = std::function<void(std::exception_ptr)>;
    // Takes the project's container; calls `ready` or `failed` exactly once.
    using Snapshot = std::function<void(std::function<void(Bytes)> ready, Failed failed)>;
    // Uploads it; calls `done` with what Drive answered, or `failed`.
    using Push = std::function<void(Bytes, std::function<void(DriveFile)> done, Failed failed)>;

    struct Hooks {
        Snapshot snapshot;
        Push push;
        std::function<void(const DriveFile&)> onUploaded;
        std::function<void(const SyncStatus&)> onStatus;
    };

    static std::shared_ptr<SyncQueue> make(
        Hooks hooks, SyncTimers timers,
        std::chrono::milliseconds debounce = std::chrono::milliseconds(2000),
        std::chrono::milliseconds maxDelay = std::chrono::milliseconds(60000));

    const SyncStatus& current() const { return status_; }
    bool hasPendingWork() const { return dirty_ || running_; }

    void markDirty();
    // How many times markDirty was called: a conflict choice that uploads the project itself
    // notes it before taking its snapshot.
    std::uint64_t edits() const { return edits_; }
    // One attempt of its own, now (after the upload under way, if any); `done` when it has
    // ended, at once when there is nothing to do.
    void flush(std::function<void()> done = {});
    // After a conflict choice. With `uploadedUpTo` (edits() when the choice took the snapshot it
    // uploaded), the project is synced unless edits came since: the same bytes never go twice.
    // Without, the queue uploads again.
    void resume(std::optional<std::uint64_t> uploadedUpTo = std::nullopt);
    // For good: an upload under way finishes, nothing new starts.
    void stop();

  private:
    SyncQueue(Hooks hooks, SyncTimers timers, std::chrono::milliseconds debounce,
              std::chrono::milliseconds maxDelay);
    void run(std::function<void()> finished);
    void fail(std::exception_ptr error);
    void setStatus(SyncStatus status);
    void startTimer(std::chrono::milliseconds delay);

    Hooks hooks_;
    SyncTimers timers_;
    std::chrono::milliseconds debounce_;
    std::chrono::milliseconds maxDelay_;
    SyncStatus status_ = sync::Synced{0};
    bool dirty_ = false;
    std::uint64_t edits_ = 0;
    bool running_ = false;
    bool stopped_ = false;
    int attempts_ = 0;
    std::optional<long long> offlineSince_;
    std::vector<std::function<void()>> waitingFlushes_;
};

// True for the failures worth retrying: no answer, a server error, throttling.
bool isTransientDriveFailure(const std::exception& error);

}  // namespace murafel
