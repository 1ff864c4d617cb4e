#pragma once

// The boards area's top: one chip per artboard, "+" with the format chooser, the active
// artboard's size, orientation, "Hacer principal" and "Eliminar" (after a confirmation), and the
// zoom control. Everything goes through the controller; the zoom is the root's.

#include <QWidget>
#include <functional>
#include <vector>

#include "model/artboard.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class FlowLayout;

class FormatsBar : public QWidget {
    Q_OBJECT

  public:
    FormatsBar(EditorController& controller, QWidget* parent = nullptr);

    // Re-reads the controller's published state and the zoom.
    void refresh(double zoom);

    // The format chooser, a pop-up under "+".
    QWidget* chooser() const { return chooser_; }
    // A widget at the right end of the chips' row (the screen's inspector toggle).
    void addTrailing(QWidget* widget);
    QPushButton* zoomOut() const { return zoomOut_; }
    QPushButton* zoomIn() const { return zoomIn_; }
    QPushButton* zoomReset() const { return zoomReset_; }

  signals:
    void zoomRequested(double zoom);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuildChips();
    void openChooser();
    void removeActive();

    EditorController& controller_;
    double zoom_ = 1;
    QHBoxLayout* top_;
    FlowLayout* chips_;
    QPushButton* add_;
    QWidget* chooser_;
    QGridLayout* choices_;
    std::vector<QPushButton*> formatButtons_;
    QLabel* size_;
    QPushButton* orientation_;
    QPushButton* primary_;
    QPushButton* remove_;
    QLabel* primaryNote_;
    QPushButton* zoomOut_;
    QPushButton* zoomReset_;
    QPushButton* zoomIn_;
    // What the chips were built from, so an unrelated edit does not rebuild them.
    std::vector<std::string> chipKeys_;
};

// "{width} × {height}" with the long side at 1080.
QString artboardSizeText(const murafel::Artboard& artboard);

}  // namespace murafel::ui
