#pragma once

// The controller's task machinery, for its own source files: one task at a time, calls that
// arrive meanwhile kept for after it.

#include "editing/editor_controller.h"

namespace murafel {

template <class F>
auto EditorController::task(F work) -> Async<std::optional<typename decltype(work())::Value>> {
    using R = typename decltype(work())::Value;
    running_ = true;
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
    taskOver();
    co_return result;
}

template <class T>
Async<T> EditorController::afterTask(std::function<Async<T>()> call) {
    AsyncPromise<T> promise;
    waiting_.push_back([promise, call = std::move(call)]() mutable {
        call().then([promise](Async<T>& done) mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    done.result();
                    promise.resolve();
                } else {
                    promise.resolve(done.result());
                }
            } catch (...) {
                promise.fail(std::current_exception());
            }
        });
    });
    return promise.async();
}

}  // namespace murafel
