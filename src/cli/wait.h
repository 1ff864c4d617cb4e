#pragma once

// The command-line program waits for asynchronous work at its own top level: the thread's
// event loop runs until the work is over (network answers, workers coming back). Only the
// command-line program waits like this; the window never does.

#include <QEventLoop>

#include "model/async.h"

namespace murafel {

// The work's result, or its failure rethrown.
template <class T>
T waitFor(Async<T> work) {
    if (!work.done()) {
        QEventLoop loop;
        work.then([&loop](Async<T>&) { loop.quit(); });
        if (!work.done()) loop.exec();
    }
    return work.take();
}

// Work that answers through `op(done, failed)` callbacks.
template <class T, class Op>
T awaitResult(Op&& op) {
    return waitFor(Async<T>::fromCallbacks(std::forward<Op>(op)));
}

}  // namespace murafel
