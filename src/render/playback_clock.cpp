/*
 * Turns a free-running time source into a position in a loop. While playing, tick derives the
 * position from the source and origin_ instead of adding up intervals, so irregular refreshes
 * cause no drift; pausing, seeking or stepping snaps to the 10 ms grid.
 */
#include "render/playback_clock.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace murafel {

double wrapTime(double timeMs, double loopMs) {
    if (!(loopMs > 0) || !std::isfinite(timeMs)) return 0;
    double r = std::fmod(timeMs, loopMs);
    if (r < 0) r += loopMs;
    return r < loopMs ? r : 0;  // a tiny negative remainder can round up to the loop itself
}

double snapTime(double timeMs, double loopMs) {
    // With a loop of 1000, 996 rounds to 1000 and folds to 0.
    return wrapTime(std::floor(timeMs / 10 + 0.5) * 10, loopMs);
}

double steadyNowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

PlaybackClock::PlaybackClock(double loopMs, std::function<double()> nowMs)
    : loop_(loopMs), now_(std::move(nowMs)) {}

void PlaybackClock::play() {
    if (playing_) return;
    playing_ = true;
    // Resuming at 250 when the source reads 5000 gives origin 4750, so the next tick continues
    // from 250.
    origin_ = now_() - time_;
}

void PlaybackClock::pause() {
    // Catch up to the moment of the press, not the last refresh.
    tick();
    playing_ = false;
    time_ = snapTime(time_, loop_);
}

void PlaybackClock::toggle() {
    if (playing_)
        pause();
    else
        play();
}

void PlaybackClock::seek(double timeMs) {
    playing_ = false;
    time_ = snapTime(timeMs, loop_);
}

void PlaybackClock::step(int steps) {
    playing_ = false;
    // One step back from 0 in a 1000 loop gives -10, folded to 990.
    time_ = snapTime(snapTime(time_, loop_) + 10.0 * steps, loop_);
}

void PlaybackClock::setLoop(double loopMs) {
    tick();
    loop_ = loopMs;
    time_ = wrapTime(time_, loop_);
    if (playing_) origin_ = now_() - time_;
}

void PlaybackClock::tick() {
    if (playing_) time_ = wrapTime(now_() - origin_, loop_);
}

}  // namespace murafel
