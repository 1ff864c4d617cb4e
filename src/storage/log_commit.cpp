#include "storage/log_commit.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace murafel {

namespace {

class BackgroundCommitter : public LogCommitter {
  public:
    BackgroundCommitter(std::function<void()> sync, std::chrono::milliseconds interval)
        : sync_(std::move(sync)), policy_(interval), thread_([this] { run(); }) {}

    ~BackgroundCommitter() override {
        {
            std::lock_guard lock(state_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        try {
            commitNow();
        } catch (...) {
            // Nobody is left to tell; what the log holds is still there for the next open.
        }
    }

    void appended() override {
        {
            std::lock_guard lock(state_);
            policy_.written(CommitClock::now());
        }
        wake_.notify_all();
    }

    void commitNow() override {
        // Waits for a sync the thread may have started, which could not yet hold the newest lines.
        std::lock_guard syncing(syncing_);
        commitHeld();
    }

    void afterCommit(std::function<void()> write) override {
        {
            std::lock_guard lock(state_);
            job_ = std::move(write);
        }
        wake_.notify_all();
    }

    void drain() override {
        std::unique_lock lock(state_);
        idle_.wait(lock, [&] { return !job_ && !jobRunning_; });
    }

  private:
    // With `syncing_` held.
    void commitHeld() {
        {
            std::lock_guard lock(state_);
            if (!policy_.waiting()) return;
            policy_.taken();
        }
        syncOrRequeue();
    }

    void run() {
        std::unique_lock lock(state_);
        for (;;) {
            if (job_) {
                auto job = std::move(job_);
                job_ = nullptr;
                jobRunning_ = true;
                lock.unlock();
                {
                    std::lock_guard syncing(syncing_);
                    try {
                        commitHeld();
                        job();
                    } catch (...) {
                        // The log holds every step; the job is asked for again later.
                    }
                }
                lock.lock();
                jobRunning_ = false;
                idle_.notify_all();
                continue;
            }
            if (stop_) break;
            const auto due = policy_.due();
            if (!due) {
                wake_.wait(lock);
                continue;
            }
            if (CommitClock::now() < *due) {
                wake_.wait_until(lock, *due);
                continue;
            }
            lock.unlock();
            {
                std::lock_guard syncing(syncing_);
                try {
                    commitHeld();  // commitNow may have done it meanwhile
                } catch (...) {
                    // Tried again after an interval, and reported by the next commitNow.
                }
            }
            lock.lock();
        }
    }

    // Runs with `syncing_` held.
    void syncOrRequeue() {
        try {
            sync_();
        } catch (...) {
            std::lock_guard lock(state_);
            policy_.written(CommitClock::now());
            policy_.synced(CommitClock::now());
            throw;
        }
        std::lock_guard lock(state_);
        policy_.synced(CommitClock::now());
    }

    std::function<void()> sync_;
    std::mutex state_;
    std::mutex syncing_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    CommitPolicy policy_;
    std::function<void()> job_;
    bool jobRunning_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<LogCommitter> backgroundCommitter(std::function<void()> sync,
                                                  std::chrono::milliseconds interval) {
    return std::make_unique<BackgroundCommitter>(std::move(sync), interval);
}

}  // namespace murafel
