#pragma once

// The bar across the top of both screens: the mark or "Volver al inicio", the project's name,
// the Drive chip, "Nuevo" and "Abrir…", and in the editor undo, redo, "Exportar" and the save
// split button.

#include <QFrame>
#include <optional>

#include "ui/presentation/drive.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QMenu;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class DriveChip;

class TitleBar : public QFrame {
    Q_OBJECT

  public:
    TitleBar(EditorController& controller, QWidget* parent = nullptr);
    // Draws the bar for the screen shown and the controller's state.
    void update(bool editor);
    // The Drive chip, shown in the editor when Drive is configured and there is a status.
    void setDriveBadge(const std::optional<DriveBadge>& badge);
    DriveChip* driveChip() const { return chip_; }
    QLineEdit* nameField() const { return name_; }

  signals:
    void backRequested();
    void newRequested();
    void openRequested();
    void exportRequested();
    void saveRequested();
    void saveAsRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyName();

    EditorController& controller_;
    QLabel* mark_;
    QToolButton* back_;
    QLineEdit* name_;
    QPushButton* new_;
    QPushButton* open_;
    QToolButton* undo_;
    QToolButton* redo_;
    QPushButton* export_;
    QPushButton* save_;
    QToolButton* saveMore_;
    QMenu* saveMenu_;
    DriveChip* chip_;
    bool editor_ = false;
};

}  // namespace murafel::ui
