#pragma once

// Waits for an operation that finishes later, with the calling thread's event loop running (the
// window repaints, network answers arrive): for tasks and commands that need the result now.

#include <QEventLoop>
#include <exception>
#include <optional>

#include "drive/drive_service.h"

namespace murafel {

template <class T, class Op>
T awaitResult(Op&& op) {
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool over = false;
    op([&](T v) {
           value = std::move(v);
           over = true;
           loop.quit();
       },
       [&](std::exception_ptr e) {
           error = e;
           over = true;
           loop.quit();
       });
    if (!over) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

}  // namespace murafel
