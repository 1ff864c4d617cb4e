#pragma once

// The time the live canvas draws: a position in the project's loop that runs while playing and
// rests on whole 10 ms steps while paused. Application state, never saved.

#include <functional>

namespace murafel {

// t folded into [0, loop); 0 when the loop is empty or t is not finite.
double wrapTime(double timeMs, double loopMs);
// The nearest multiple of 10 ms, folded into the loop.
double snapTime(double timeMs, double loopMs);

// Milliseconds of a monotonic clock, the default time source.
double steadyNowMs();

class PlaybackClock {
  public:
    explicit PlaybackClock(double loopMs, std::function<double()> nowMs = steadyNowMs);

    double timeMs() const { return time_; }
    double loopMs() const { return loop_; }
    bool playing() const { return playing_; }

    void play();
    void pause();
    void toggle();
    void seek(double timeMs);
    void step(int steps);
    // The time is folded into the new loop; playback carries on from there.
    void setLoop(double loopMs);
    // Called on every display refresh; advances the time while playing.
    void tick();

  private:
    double loop_;
    std::function<double()> now_;
    double time_ = 0;
    double origin_ = 0;  // the instant at which the loop would have been at 0
    bool playing_ = false;
};

}  // namespace murafel
