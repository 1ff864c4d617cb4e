#pragma once

// Blocking work moved off the interface thread: the calling coroutine resumes on that thread's
// event loop once the work is over, and the loop keeps running meanwhile (painting, timers,
// network answers, clicks). Without an application, or off its thread, the work runs in place.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <exception>
#include <type_traits>

#include "model/async.h"

namespace murafel {

// True on the application's own thread with its loop to come back to.
inline bool onInterfaceThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `fn` on the application's thread, later, from its event loop.
template <class Fn>
void postToInterface(Fn&& fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Fn>(fn),
                              Qt::QueuedConnection);
}

// `work()` on the thread pool when `offThread` (and on the interface thread), else in place.
template <class F>
auto onWorker(F work, bool offThread = true) -> Async<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if (!offThread || !onInterfaceThread()) return asyncNow(work);
    AsyncPromise<R> promise;
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        std::exception_ptr failure;
        if constexpr (std::is_void_v<R>) {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            postToInterface([promise, failure]() mutable {
                if (failure)
                    promise.fail(failure);
                else
                    promise.resolve();
            });
        } else {
            std::optional<R> value;
            try {
                value.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
            postToInterface([promise, failure, value = std::move(value)]() mutable {
                if (failure)
                    promise.fail(failure);
                else
                    promise.resolve(std::move(*value));
            });
        }
    });
    return promise.async();
}

}  // namespace murafel
