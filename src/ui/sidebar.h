#pragma once

// The editor's left column: three tabs ("Galería", "Plantillas", "Registro"), the first open at
// start, and under them, always, the layers panel. It scrolls on its own.

#include <QWidget>

class QAbstractButton;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class GalleryPanel;
class TemplatesPanel;
class HistoryPanel;
class LayersPanel;

inline constexpr double kSidebarWidthRem = 19;

class Sidebar : public QWidget {
    Q_OBJECT
  public:
    enum class Tab { Gallery, Templates, History };

    Sidebar(EditorController& controller, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    QAbstractButton* tabButton(Tab tab) const;
    GalleryPanel* gallery() const { return gallery_; }
    TemplatesPanel* templates() const { return templates_; }
    HistoryPanel* history() const { return history_; }
    LayersPanel* layers() const { return layers_; }

  public slots:
    // Re-reads the published state (each panel also follows the controller on its own).
    void refresh();

  signals:
    // The gallery's "Importar portada…".
    void importRequested();

  private:
    Tab tab_ = Tab::Gallery;
    QAbstractButton* tabs_[3];
    QWidget* pages_[3];
    GalleryPanel* gallery_;
    TemplatesPanel* templates_;
    HistoryPanel* history_;
    LayersPanel* layers_;
};

}  // namespace murafel::ui
