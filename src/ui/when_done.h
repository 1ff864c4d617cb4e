#pragma once

// What a screen does once a controller task it started is over: `next(result)` on the
// interface thread, unless `context` is gone by then (the screen closed meanwhile).

#include <QObject>
#include <QPointer>
#include <exception>
#include <type_traits>

#include "model/async.h"

namespace murafel::ui {

template <class T, class F>
void whenDone(QObject* context, Async<T> work, F next) {
    work.then(
        [context = QPointer<QObject>(context), next = std::move(next)](Async<T>& over) mutable {
            if (!context) return;
            // A task's failure is published as the controller's error; nothing else to do here.
            if constexpr (std::is_void_v<T>) {
                try {
                    over.result();
                } catch (const std::exception&) {
                    return;
                }
                next();
            } else {
                std::optional<T> value;
                try {
                    value.emplace(over.take());
                } catch (const std::exception&) {
                    return;
                }
                next(std::move(*value));
            }
        });
}

}  // namespace murafel::ui
