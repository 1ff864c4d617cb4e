#pragma once

// The live canvas: the active artboard drawn by drawArtboard into an image at the render size
// times the screen's pixel ratio, redrawn only when the project, the artboard, the time, the
// zoom, the size or the ratio changes; over it, in screen pixels, the selection overlay
// (handles, knob, guides, marquee, the rects of a multiple selection), hidden while playing.
// Pointer events go to the direct-manipulation state machine, whose outcomes go to the
// controller; gallery items dropped on it are placed at the drop point.
//
// Zoomed past the space it has, the artboard pans: scroll bars, the wheel and the touchpad,
// Space or the middle button with a drag. A pan moves the pixels already on screen and paints
// only the strip it uncovers. Ctrl with the wheel asks for a zoom about the pointer.

#include <QImage>
#include <QWidget>
#include <deque>
#include <optional>

#include "document/manipulation.h"
#include "model/project.h"

namespace murafel {
class EditorController;
}

class QScrollBar;

namespace murafel::ui {

class CanvasView : public QWidget {
    Q_OBJECT

  public:
    CanvasView(EditorController& controller, QWidget* parent = nullptr);

    // Keeps the artboard point at the middle of the view where it is, or the point under the
    // pointer for a zoom the wheel asked for; zoom 1 fits the space and so centres it.
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    void setTimeMs(double t);
    // While playing the overlay is hidden and pointer editing rests.
    void setPlaying(bool playing);
    // Draws again: the project's images changed (a whole image replaced its quick picture).
    void invalidate();
    // Where the artboard is drawn, in this widget's coordinates; panned, it reaches past them.
    QRectF artboardRect() const;
    // The part of this widget the artboard shows through: all of it but the scroll bars.
    QRect viewportRect() const;
    // The artboard point (height units) at a position of this widget, when the artboard shows
    // there.
    std::optional<Point> artboardPointAt(const QPointF& position) const;
    // How far the view is panned from the artboard's top-left, in screen pixels.
    QPoint scrollOffset() const;
    QScrollBar* horizontalScrollBar() const { return horizontal_; }
    QScrollBar* verticalScrollBar() const { return vertical_; }
    // Space held: a drag pans instead of editing. Releasing it answers whether it panned, so
    // that Space alone can go on toggling playback.
    void setPanKeyHeld(bool held);
    bool releasePanKey();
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
    // Ctrl with the wheel: a zoom about the pointer, for the one who keeps the zoom.
    void zoomRequested(double zoom);
    // A double click on a text: its text field takes the focus.
    void textFocusRequested(const QString& elementId);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Where things go at a widget size and zoom: the artboard fitted to the space, the bars.
    struct Geometry {
        QSizeF box;        // the artboard's displayed size
        QRect viewport;    // the widget less the bars
        QPoint maxScroll;  // 0 on an axis where the artboard fits
        bool horizontal = false, vertical = false;
    };
    Geometry geometry(QSize size, double zoom) const;
    // Where the artboard is at a pan; the pan is kept exact and shown rounded, so that zooming
    // step by step does not drift.
    QRectF boxAt(const Geometry& g, QPointF scroll) const;
    // The pan that brings the artboard point at `anchor` of the artboard drawn at `from` to `to`
    // once laid out as `after`.
    std::optional<QPointF> keeping(const QRectF& from, QPointF anchor, const Geometry& after,
                                   QPointF to) const;
    // Moves the view to `scroll` (clamped), moving the pixels on screen.
    void scrollTo(QPointF scroll);
    // Shows, places and sets the bars for the current size and zoom.
    void layoutBars();
    void endPan(const QPointF& position);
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
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    QPointF scroll_;
    bool syncingBars_ = false;
    // The pointer a wheel zoom keeps in place, while its request travels; the unrounded zoom
    // it asked for, so small touchpad steps add up.
    std::optional<QPointF> zoomAnchor_;
    double wheelZoom_ = 1;
    struct Pan {
        Qt::MouseButton button;
        QPointF from;
        QPointF scroll;
    };
    std::optional<Pan> pan_;
    bool panKey_ = false;
    bool panKeyUsed_ = false;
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
