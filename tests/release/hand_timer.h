#pragma once

// A debounce timer that fires only when the test says so.

#include "document/single_shot_timer.h"

namespace murafel::testing {

class HandTimer : public SingleShotTimer {
  public:
    void start(Millis delay, std::function<void()> callback) override {
        lastDelay = delay;
        callback_ = std::move(callback);
    }
    void stop() override { callback_ = nullptr; }
    bool active() const override { return static_cast<bool>(callback_); }
    void fire() {
        auto callback = std::move(callback_);
        callback_ = nullptr;
        if (callback) callback();
    }
    Millis lastDelay{0};

  private:
    std::function<void()> callback_;
};

}  // namespace murafel::testing
