#pragma once

// The controller's task template, for its own source files: one task at a time (TaskQueue),
// published at its end.

#include "editing/editor_controller.h"

namespace murafel {

template <class F>
auto EditorController::task(F work) -> Async<std::optional<typename decltype(work())::Value>> {
    using R = typename decltype(work())::Value;
    tasks_.begin();
    state_.busy = true;
    state_.error.reset();
    state_.errorText.reset();
    state_.notice.reset();
    emit stateChanged();
    const std::weak_ptr<bool> alive = alive_;
    const OpenProject* before = open_.get();
    std::optional<R> result;
    std::exception_ptr failure;
    try {
        result.emplace(co_await work());
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller went while the task waited: nobody is left to tell.
    if (alive.expired()) co_return std::nullopt;
    if (!failure) {
        publish();
    } else {
        // A task that changed which project is open shows the one that really is.
        if (open_.get() != before) publish();
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            setError(e);
        } catch (...) {
            setError(MurafelError("error desconocido"));
        }
        result.reset();
    }
    // At once, so the interface is never idle while calls wait; a task made of several steps
    // finds the next one busy and queues behind it.
    tasks_.end();
    co_return result;
}

}  // namespace murafel
