#pragma once

// The live canvas as far as this screen goes: the active artboard drawn by drawArtboard into an
// image at the displayed size times the screen's pixel ratio, redrawn only when the project,
// the artboard, the time, the zoom, the size or the ratio changes. Handles, guides and pointer
// editing come with the editor's own canvas work.

#include <QImage>
#include <QWidget>

#include "model/project.h"

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class CanvasView : public QWidget {
    Q_OBJECT

  public:
    CanvasView(EditorController& controller, QWidget* parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    void setTimeMs(double t);
    // Draws again: the project's images changed (a whole image replaced its quick picture).
    void invalidate();
    // Where the artboard is drawn, in this widget's coordinates.
    QRectF artboardRect() const;
    // "Fallo al renderizar: {message}" when the last drawing failed, else empty.
    QString failure() const { return failure_; }
    // The render size the caption reports (long side min(2160, 720 × max(1, ⌈zoom⌉))).
    QSize renderSize() const;
    // Painted at least once since the last change: for start-up timing.
    bool painted() const { return painted_; }

  signals:
    void firstPainted();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    EditorController& controller_;
    double zoom_ = 1;
    double timeMs_ = 0;
    QImage cache_;
    const void* cachedProject_ = nullptr;
    const void* cachedArtboard_ = nullptr;
    double cachedTime_ = -1;
    QString failure_;
    bool painted_ = false;
};

}  // namespace murafel::ui
