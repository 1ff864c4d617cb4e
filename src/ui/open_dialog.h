#pragma once

// "Abrir un proyecto": the projects on this device with their copies, a file picker, and the
// Drive tab; and the dialog that deletes a project's copies.

#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <map>
#include <optional>

#include "ui/dialog.h"
#include "ui/ports.h"
#include "ui/presentation/projects.h"

class QLabel;
class QTabWidget;
class QVBoxLayout;

namespace murafel {
class EditorController;
}

namespace murafel::ui {

class DriveProjectList;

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
    // Without `drive`, or with one not configured, the Drive tab says what is missing.
    OpenDialog(QWidget* parent, EditorController& controller, DrivePort* drive);
    // Reads the projects on this device again.
    void reload();
    void clearList();
    void showEntries(const std::vector<InventoryEntry>& entries);
    QStringList rowNames() const;
    QTabWidget* tabs() const { return tabs_; }
    // The Drive tab's list; none unless signed in.
    DriveProjectList* driveList() const { return driveList_; }

  signals:
    void deleteRequested(const InventoryEntry& entry);

  private:
    void buildDriveTab();

    EditorController& controller_;
    DrivePort* drive_;
    QTabWidget* tabs_;
    QWidget* driveTab_;
    DriveProjectList* driveList_ = nullptr;
    std::optional<bool> driveBuiltSignedIn_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
};

}  // namespace murafel::ui
