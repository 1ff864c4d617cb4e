#pragma once

// Tests wait for asynchronous work at their own top level: the thread's event loop runs until
// the work is over (network answers, workers coming back, timers).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <stdexcept>

#include "model/async.h"

namespace murafel::testing {

// Runs the event loop until `done()` or `timeoutMs`; true when done.
template <class Done>
bool waitUntil(Done done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done()) QThread::msleep(1);
    }
    return true;
}

// The work's result (or its failure, rethrown) once it is over.
template <class T>
T waitFor(Async<T> work, int timeoutMs = 60000) {
    if (!waitUntil([&] { return work.done(); }, timeoutMs))
        throw std::runtime_error("the work did not finish in time");
    return work.take();
}

// Work that answers through `op(done, failed)` callbacks.
template <class T, class Op>
T awaitResult(Op&& op) {
    return waitFor(Async<T>::fromCallbacks(std::forward<Op>(op)));
}

}  // namespace murafel::testing
