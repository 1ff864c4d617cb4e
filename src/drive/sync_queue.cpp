/*
 * Uploads the open project some time after an edit, one upload at a time, and decides what follows
 * each result. An edit marks the queue dirty and starts a timer, whose run takes a snapshot and
 * pushes it; success ends in Synced or Pending, while failure picks a status and perhaps a delayed
 * retry. Flushing skips the wait, and resuming starts afresh after a conflict or another halt. The
 * dirty, running and stopped flags tie these together, and each change of status is passed to the
 * hook if there is one.
 */
#include "drive/sync_queue.h"

#include <algorithm>

namespace murafel {

// Decides whether fail retries by itself. A 403 is mostly a lasting refusal, so it passes only
// when its reason is a rate limit.
bool isTransientDriveFailure(const std::exception& error) {
    if (dynamic_cast<const DriveOfflineError*>(&error)) return true;
    if (const auto* drive = dynamic_cast<const DriveError*>(&error)) {
        const int status = drive->status();
        if (status >= 500 || status == 429) return true;
        return status == 403 && (drive->reason() == "userRateLimitExceeded" ||
                                 drive->reason() == "rateLimitExceeded");
    }
    return false;
}

std::shared_ptr<SyncQueue> SyncQueue::make(Hooks hooks, SyncTimers timers,
                                           std::chrono::milliseconds debounce,
                                           std::chrono::milliseconds maxDelay) {
    // The queue must be owned by a shared_ptr, because run and startTimer ask it for pointers to
    // itself.
    return std::shared_ptr<SyncQueue>(
        new SyncQueue(std::move(hooks), std::move(timers), debounce, maxDelay));
}

SyncQueue::SyncQueue(Hooks hooks, SyncTimers timers, std::chrono::milliseconds debounce,
                     std::chrono::milliseconds maxDelay)
    : hooks_(std::move(hooks)),
      timers_(std::move(timers)),
      debounce_(debounce),
      maxDelay_(maxDelay) {}

void SyncQueue::setStatus(SyncStatus status) {
    status_ = std::move(status);
    if (hooks_.onStatus) hooks_.onStatus(status_);
}

void SyncQueue::startTimer(std::chrono::milliseconds delay) {
    // A weak pointer, so a waiting timer does not keep a discarded queue alive.
    std::weak_ptr<SyncQueue> self = weak_from_this();
    timers_.schedule(delay, [self] {
        if (auto queue = self.lock()) queue->run({});
    });
}

void SyncQueue::markDirty() {
    // Counted even once stopped, since resume compares this number to learn whether edits came
    // after an upload.
    ++edits_;
    if (stopped_) return;
    dirty_ = true;
    // These statuses tell the user more than Pending would, so an edit leaves them showing until
    // the next run changes them.
    const bool keeps = std::holds_alternative<sync::Conflict>(status_) ||
                       std::holds_alternative<sync::Local>(status_) ||
                       std::holds_alternative<sync::Uploading>(status_) ||
                       std::holds_alternative<sync::Offline>(status_);
    if (!keeps) setStatus(sync::Pending{});
    // During an upload no timer is needed: the edit has set dirty_, and the end of the run takes
    // care of it.
    if (!running_) startTimer(debounce_);
}

void SyncQueue::run(std::function<void()> finished) {
    const auto end = [finished] {
        if (finished) finished();
    };
    // The callback runs even when there is nothing to do, or a flush would wait forever.
    if (running_ || stopped_ || !dirty_) {
        end();
        return;
    }
    running_ = true;
    // Cleared before the snapshot, so an edit made during the upload sets it again and is not
    // taken as uploaded.
    dirty_ = false;
    setStatus(sync::Uploading{});
    auto self = shared_from_this();
    const auto wrapUp = [self, end] {
        // Must come before the flush below, which would otherwise find an upload under way and put
        // itself back on the waiting list.
        self->running_ = false;
        end();
        // A flush that found this upload under way makes its own attempt now.
        auto waiting = std::move(self->waitingFlushes_);
        self->waitingFlushes_.clear();
        // All the waiting flushes share a single further attempt.
        if (!waiting.empty()) {
            self->flush([waiting] {
                for (const auto& done : waiting)
                    if (done) done();
            });
            return;
        }
        // Only Pending needs a timer here; after a failure, fail has already chosen between a
        // retry and waiting for the user.
        if (self->dirty_ && std::holds_alternative<sync::Pending>(self->status_) && !self->stopped_)
            self->startTimer(self->debounce_);
    };
    const auto failed = [self, wrapUp](std::exception_ptr error) {
        // Set before fail, which clears it again for lasting failures.
        self->dirty_ = true;
        self->fail(error);
        wrapUp();
    };
    hooks_.snapshot(
        [self, wrapUp, failed](Bytes bytes) {
            self->hooks_.push(
                std::move(bytes),
                [self, wrapUp](DriveFile file) {
                    self->attempts_ = 0;
                    self->offlineSince_.reset();
                    if (self->hooks_.onUploaded) self->hooks_.onUploaded(file);
                    if (self->dirty_)
                        self->setStatus(sync::Pending{});
                    else
                        self->setStatus(sync::Synced{self->timers_.nowMs()});
                    wrapUp();
                },
                failed);
        },
        failed);
}

// Rethrowing lets the handlers sort the error by type; the specific ones must stay ahead of
// std::exception. Conflict and Auth keep dirty_ set but start no timer, as only the user can solve
// them.
void SyncQueue::fail(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DriveConflictError& e) {
        timers_.cancel();
        setStatus(sync::Conflict{e.fileId(), e.expectedRevision(), e.remote(), e.what()});
    } catch (const AuthRequiredError&) {
        timers_.cancel();
        setStatus(sync::Auth{});
    } catch (const std::exception& e) {
        if (isTransientDriveFailure(e)) {
            // Failures in a row set the delay: the fourth gives 1000 << 3 = 8000 ms, if maxDelay_
            // allows it. The shift stops at 20 to stay in range.
            ++attempts_;
            // Kept from the first failure on, so retries do not restart the minute that
            // driveNotice waits before warning.
            if (!offlineSince_) offlineSince_ = timers_.nowMs();
            const bool answered = !dynamic_cast<const DriveOfflineError*>(&e);
            setStatus(
                sync::Offline{*offlineSince_, attempts_, answered ? e.what() : std::string()});
            // 1 s, 2 s, 4 s … up to the largest delay.
            const long long delay =
                std::min<long long>(maxDelay_.count(), 1000LL << std::min(attempts_ - 1, 20));
            if (!stopped_) startTimer(std::chrono::milliseconds(delay));
        } else {
            // Retrying would fail the same way, so the change is dropped from the queue until the
            // next edit marks it dirty again.
            timers_.cancel();
            dirty_ = false;
            setStatus(sync::Local{e.what()});
        }
    } catch (...) {
        timers_.cancel();
        dirty_ = false;
        setStatus(sync::Local{"error desconocido"});
    }
}

void SyncQueue::flush(std::function<void()> done) {
    timers_.cancel();
    if (running_ && !stopped_) {
        // Waits for the upload under way, then tries once more if changes came meanwhile: a
        // window closing while "uploading" must not end before its last changes go up.
        waitingFlushes_.push_back(std::move(done));
        return;
    }
    if (!dirty_ || stopped_) {
        if (done) done();
        return;
    }
    // One attempt of its own: a run that leaves the queue dirty (a failure, changes during the
    // upload, an upload already under way) ends the flush.
    run(std::move(done));
}

void SyncQueue::resume(std::optional<std::uint64_t> uploadedUpTo) {
    attempts_ = 0;
    offlineSince_.reset();
    // If the upload covered edit 7 and the count is still 7, nothing is left to send; at 8 a newer
    // edit exists and the queue goes on.
    if (uploadedUpTo && *uploadedUpTo == edits_ && !stopped_) {
        dirty_ = false;
        timers_.cancel();
        setStatus(sync::Synced{timers_.nowMs()});
        return;
    }
    // The conflict is over once the user chose: the banner must not keep asking until the next
    // upload has run.
    if (std::holds_alternative<sync::Conflict>(status_) && !stopped_) setStatus(sync::Pending{});
    // This also raises the edit count, so a number taken before the call no longer matches.
    markDirty();
}

void SyncQueue::stop() {
    // An upload under way still finishes and reports its status, but no later run starts.
    stopped_ = true;
    timers_.cancel();
}

}  // namespace murafel
