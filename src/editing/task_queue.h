#pragma once

// One task at a time: while a task runs, the calls that would change or publish what it works
// on are kept, and run in order once it is over. A kept call that starts a task of its own
// holds the rest back until that one is over in turn. Single-threaded: the interface thread.

#include <deque>
#include <exception>
#include <functional>
#include <type_traits>

#include "model/async.h"

namespace murafel {

class TaskQueue {
  public:
    bool running() const { return running_; }
    // A task starts; there is none running.
    void begin() { running_ = true; }
    // The task is over: the kept calls run now, until one starts a task.
    void end();

    // While a task runs, keeps `call` for after it and says true; otherwise false.
    bool keep(std::function<void()> call);
    // Keeps `call` for after the running task; its result comes once it has run and finished.
    template <class T>
    Async<T> later(std::function<Async<T>()> call);

    // How many calls wait.
    std::size_t waiting() const { return waiting_.size(); }

  private:
    bool running_ = false;
    std::deque<std::function<void()>> waiting_;
};

template <class T>
Async<T> TaskQueue::later(std::function<Async<T>()> call) {
    AsyncPromise<T> promise;
    waiting_.push_back([promise, call = std::move(call)]() mutable {
        call().then([promise](Async<T>& done) mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    done.result();
                    promise.resolve();
                } else {
                    promise.resolve(done.take());
                }
            } catch (...) {
                promise.fail(std::current_exception());
            }
        });
    });
    return promise.async();
}

}  // namespace murafel
