#pragma once

// The editor screen's frame: a strip where the formats bar goes, the canvas and its caption.
// The sidebar, the formats bar, the timeline and the inspector are built on this frame by the
// editor's own work; each takes the controller and re-reads its state.

#include <QWidget>

class QLabel;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class CanvasView;

class EditorScreen : public QWidget {
    Q_OBJECT

  public:
    EditorScreen(EditorController& controller, QWidget* parent = nullptr);
    CanvasView* canvas() const { return canvas_; }
    void setZoom(double zoom);
    void update();
    // The loop player's toggle (Space); the timeline that shows it comes with the editor.
    void togglePlaying() { playing_ = !playing_; }
    bool playing() const { return playing_; }
    QString captionText() const;

  private:
    EditorController& controller_;
    QLabel* formats_;
    CanvasView* canvas_;
    QLabel* caption_;
    bool playing_ = false;
};

}  // namespace murafel::ui
