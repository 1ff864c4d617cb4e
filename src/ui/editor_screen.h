#pragma once

// The editor screen: three columns. The sidebar (19 rem) on the left, the boards area in the
// middle (the formats bar, the live canvas with its caption, the timeline), the inspector column
// (20 rem) on the right; the side columns scroll on their own. Each piece takes the controller
// and re-reads its published state.

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class BackgroundPanel;
class CanvasView;
class FormatsBar;
class Inspector;
class SelectionPanel;
class Sidebar;
class Timeline;

class EditorScreen : public QWidget {
    Q_OBJECT

  public:
    EditorScreen(EditorController& controller, QWidget* parent = nullptr);
    CanvasView* canvas() const { return canvas_; }
    FormatsBar* formatsBar() const { return formats_; }
    Timeline* timeline() const { return timeline_; }
    void setZoom(double zoom);
    void update();
    // The loop player's toggle (Space).
    void togglePlaying();
    bool playing() const;
    QString captionText() const;

    Sidebar* sidebar() const { return sidebar_; }
    SelectionPanel* selectionPanel() const { return selection_; }
    BackgroundPanel* backgroundPanel() const { return background_; }
    Inspector* elementInspector() const { return element_; }
    // More of the inspector column's contents (the element inspector).
    void addToInspector(QWidget* panel);

  signals:
    void zoomRequested(double zoom);
    // The gallery's "Importar portada…".
    void importRequested();

  private:
    EditorController& controller_;
    double zoom_ = 1;
    Sidebar* sidebar_;
    QScrollArea* inspector_;
    SelectionPanel* selection_;
    BackgroundPanel* background_;
    Inspector* element_;
    QVBoxLayout* inspectorLayout_;
    FormatsBar* formats_;
    CanvasView* canvas_;
    QLabel* caption_;
    Timeline* timeline_;
};

}  // namespace murafel::ui
