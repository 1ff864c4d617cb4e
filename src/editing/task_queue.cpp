/*
 * Drains a first-in, first-out queue when a task ends, rechecking the flag before each call.
 */
#include "editing/task_queue.h"

namespace murafel {

void TaskQueue::end() {
    running_ = false;
    while (!running_ && !waiting_.empty()) {
        // Removed before it runs, since the call may re-enter the queue.
        auto call = std::move(waiting_.front());
        waiting_.pop_front();
        call();
    }
}

bool TaskQueue::keep(std::function<void()> call) {
    if (!running_) return false;
    waiting_.push_back(std::move(call));
    return true;
}

}  // namespace murafel
