#pragma once

#include <functional>
#include <memory>

#include "model/time.h"

namespace murafel {

// A restartable one-shot timer. The controller's rules depend on timers (the thumbnail after
// 4000 ms), so tests use a manual one and never sleep.
class SingleShotTimer {
  public:
    virtual ~SingleShotTimer() = default;
    // (Re)starts the timer; a running countdown is replaced.
    virtual void start(Millis delay, std::function<void()> callback) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// A timer on the Qt event loop of the calling thread.
std::unique_ptr<SingleShotTimer> makeQtTimer();

}  // namespace murafel
