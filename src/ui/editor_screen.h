#pragma once

// The editor screen: three columns. The sidebar (19 rem) on the left, the boards area in the
// middle (the formats bar, the live canvas with its caption, the timeline), the inspector column
// (20 rem) on the right; the side columns scroll on their own. Each piece takes the controller
// and re-reads its published state.
//
// Narrower than the three columns need, the inspector folds into a drawer: "Propiedades" at the
// end of the formats bar shows it over the right side of the canvas, and hides it again. The
// boards area scrolls when the window is too short for the canvas to keep room to work.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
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

inline constexpr double kInspectorWidthRem = 20;
// The boards area's narrowest with the inspector beside it; below, the inspector is a drawer.
inline constexpr double kBoardsMinWidthRem = 36;
// The canvas's short side never gets smaller than this: the boards area scrolls instead.
inline constexpr int kCanvasMinSide = 320;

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

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Beside the boards area or folded into the drawer, by the screen's width.
    void arrange();
    void placeDrawer();
    void showDrawer(bool shown);

    EditorController& controller_;
    double zoom_ = 1;
    QHBoxLayout* columns_;
    Sidebar* sidebar_;
    QScrollArea* boardsScroll_;
    QScrollArea* inspector_;
    QPushButton* toggle_;
    QWidget* shade_;
    bool drawer_ = false;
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
