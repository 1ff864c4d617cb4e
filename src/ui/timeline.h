#pragma once

// Under the canvas when something is animated: play and pause, a step back and forth, the loop
// slider, the clock, the loop length choice, and the warning for animations that do not close
// the loop. The time runs with the display's refresh while playing.

#include <QTimer>
#include <QWidget>
#include <vector>

#include "render/playback_clock.h"

class QLabel;
class QPushButton;
class QSlider;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

// "1,25 s": seconds with two decimals and a decimal comma.
QString clockText(double timeMs);
// The warning under the timeline, or empty when every animation closes the loop.
QString loopWarningText(const std::vector<std::string>& names, double loopMs);

class Timeline : public QWidget {
    Q_OBJECT

  public:
    Timeline(EditorController& controller, std::function<double()> nowMs = steadyNowMs,
             QWidget* parent = nullptr);

    void refresh();
    const PlaybackClock& clock() const { return clock_; }
    void toggle();
    void seek(double timeMs);
    void step(int steps);
    // One display refresh: advances the time while playing.
    void tick();

    QPushButton* playButton() const { return play_; }
    QSlider* slider() const { return slider_; }
    QLabel* clockLabel() const { return time_; }
    QLabel* warning() const { return warning_; }
    const std::vector<QPushButton*>& loopButtons() const { return loops_; }

  signals:
    void timeChanged(double timeMs);
    void playingChanged(bool playing);

  private:
    void show(bool playingChanged);

    EditorController& controller_;
    PlaybackClock clock_;
    QTimer frames_;
    QPushButton* play_;
    QPushButton* back_;
    QPushButton* forward_;
    QSlider* slider_;
    QLabel* time_;
    std::vector<QPushButton*> loops_;
    QLabel* warning_;
    bool wasPlaying_ = false;
    bool refreshing_ = false;
};

}  // namespace murafel::ui
