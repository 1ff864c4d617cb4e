#pragma once

// "Abrir un proyecto": the projects on this device with their copies, a file picker, and the
// Drive tab; and the dialog that deletes a project's copies.

#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <map>

#include "storage/inventory.h"
#include "ui/dialog.h"

class QLabel;
class QVBoxLayout;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class DeleteDialog : public Dialog {
    Q_OBJECT
  public:
    DeleteDialog(QWidget* parent, InventoryEntry entry, bool busy);
    QCheckBox* box(CopyKind kind) const;
    QPushButton* confirmButton() const { return confirm_; }
    // What confirming hands over.
    DeleteChoices choices() const;

  private:
    void refresh();
    InventoryEntry entry_;
    bool busy_;
    std::map<CopyKind, QCheckBox*> boxes_;
    QLabel* lines_;
    QLabel* warning_;
    QPushButton* confirm_;
};

class OpenDialog : public Dialog {
    Q_OBJECT
  public:
    OpenDialog(QWidget* parent, EditorController& controller, bool driveConfigured);
    // Reads the projects on this device again.
    void reload();
    QStringList rowNames() const;

  signals:
    void deleteRequested(const InventoryEntry& entry);

  private:
    EditorController& controller_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
};

}  // namespace murafel::ui
