#pragma once

// The live canvas: the active artboard drawn by drawArtboard into an image at the render size
// times the screen's pixel ratio, redrawn only when the project, the artboard, the time, the
// zoom, the size or the ratio changes; over it, in screen pixels, the selection overlay
// (handles, knob, guides, marquee, the rects of a multiple selection), hidden while playing.
// Pointer events go to the direct-manipulation state machine, whose outcomes go to the
// controller; gallery items dropped on it are placed at the drop point.

#include <QImage>
#include <deque>
#include <QWidget>

#include "editing/manipulation.h"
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
    // While playing the overlay is hidden and pointer editing rests.
    void setPlaying(bool playing);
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
    // The artboard as last drawn (before the overlay), for tests.
    const QImage& frame() const { return cache_; }
    // What the overlay shows now, for tests.
    const Manipulator& manipulator() const { return manipulator_; }
    // Ends a drag or a marquee under way where it stands (Escape); false when there was none.
    bool cancelGesture();
    // The artboard as the state machine sees it: its place in this widget.
    murafel::CanvasView view() const;

  signals:
    void firstPainted();
    // A double click on a text: its text field takes the focus.
    void textFocusRequested(const QString& elementId);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // A run of elements that does not change between frames, drawn once into its own image.
    struct Layer {
        bool background = false;
        std::size_t from = 0, to = 0;
        const void* artboard = nullptr;
        std::vector<const void*> elements;  // the records it was drawn from
        QImage image;
    };
    // The frame at `device` pixels: whole, or from the layers and the parts that move.
    QImage render(const Project& project, const Artboard& artboard, QSize device);
    void apply(const CanvasOutcome& outcome);
    void paintOverlay(QPainter& painter);
    void updateCursor(const QPointF& position);

    EditorController& controller_;
    Manipulator manipulator_;
    double zoom_ = 1;
    double timeMs_ = 0;
    bool playing_ = false;
    QImage cache_;
    const void* cachedProject_ = nullptr;
    const void* cachedArtboard_ = nullptr;
    double cachedTime_ = -1;
    QSize cachedSize_;
    std::vector<Layer> layers_;
    // The last frames of other artboards of the same project state.
    struct Recent {
        const void* project;
        const void* artboard;
        double time;
        QImage image;
    };
    std::deque<Recent> recent_;
    QString failure_;
    bool painted_ = false;
};

}  // namespace murafel::ui
