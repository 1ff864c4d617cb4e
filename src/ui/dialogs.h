#pragma once

// The smaller global dialogs: "Atajos", "Acerca de Murafel", the first-run notes, "¿Dónde guardo
// este proyecto?", the search dialog of the welcome screen and "Importar una portada".

#include <QString>
#include <functional>

#include "ui/dialog.h"
#include "ui/ports.h"

class QLabel;
class QPushButton;

namespace murafel::ui {

class SearchBox;

class ShortcutsDialog : public Dialog {
    Q_OBJECT
  public:
    explicit ShortcutsDialog(QWidget* parent);
};

// The licence buttons open the credited project's page through `openUrl`.
class AboutDialog : public Dialog {
    Q_OBJECT
  public:
    AboutDialog(QWidget* parent, const QString& version);
    // The update control, right under "Versión {version}".
    void addUpdateControl(QWidget* control);
};

class FirstRunDialog : public Dialog {
    Q_OBJECT
  public:
    explicit FirstRunDialog(QWidget* parent);
    int step() const { return step_; }
    static constexpr int kSteps = 3;

  private:
    void showStep(int step);
    int step_ = 0;
    QLabel* heading_;
    QLabel* text_;
    QLabel* dots_;
    QPushButton* skip_;
    QPushButton* next_;
};

class WhereToSaveDialog : public Dialog {
    Q_OBJECT
  public:
    WhereToSaveDialog(QWidget* parent, bool driveConfigured, bool signedIn, bool busy);
  signals:
    void driveChosen();
    void deviceChosen();
};

// The welcome screen's search once text is typed, and the editor's "Importar una portada":
// both hold a search box; choosing a result closes the dialog.
class SearchDialog : public Dialog {
    Q_OBJECT
  public:
    // `import` adds the explanation of the import dialog.
    SearchDialog(QWidget* parent, SearchPort& port, bool import);
    SearchBox* box() const { return box_; }

  private:
    SearchBox* box_;
};

}  // namespace murafel::ui
