#pragma once

// Frames made on worker threads and handed out in order. Animations are closed-form, so any
// frame can be drawn without the others; workers run at most `window` frames ahead of the one
// taken last, which bounds the memory. A failure on a worker comes out of take(); destroying
// the object stops the workers after the frames they are drawing.

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace murafel {

template <typename Frame>
class OrderedFrames {
  public:
    using Make = std::function<Frame(int index)>;

    // threads ≤ 1 makes each frame on the calling thread, inside take().
    OrderedFrames(int count, int threads, int window, Make make)
        : count_(count), window_(std::max(1, window)), make_(std::move(make)) {
        if (threads <= 1) return;
        workers_.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
    }
    ~OrderedFrames() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& worker : workers_) worker.join();
    }
    OrderedFrames(const OrderedFrames&) = delete;
    OrderedFrames& operator=(const OrderedFrames&) = delete;

    // The next frame in order.
    Frame take() {
        if (workers_.empty()) return make_(taken_++);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failure_ || done_.count(taken_); });
        if (failure_) std::rethrow_exception(failure_);
        auto found = done_.find(taken_);
        Frame frame = std::move(found->second);
        done_.erase(found);
        ++taken_;
        lock.unlock();
        changed_.notify_all();
        return frame;
    }

  private:
    void work() {
        for (;;) {
            int index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopping_ || failure_ || next_ >= count_ || next_ < taken_ + window_;
                });
                if (stopping_ || failure_ || next_ >= count_) return;
                index = next_++;
            }
            try {
                Frame frame = make_(index);
                std::lock_guard lock(mutex_);
                done_.emplace(index, std::move(frame));
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    const int count_;
    const int window_;
    Make make_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Frame> done_;
    std::exception_ptr failure_;
    int next_ = 0;   // the next frame a worker starts
    int taken_ = 0;  // frames handed out
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace murafel
