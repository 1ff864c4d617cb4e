#pragma once

// FileDialogs over QFileDialog, which shows the platform's own dialogs where it has them.

#include "shell/file_dialogs.h"

class QWidget;

namespace murafel {

inline constexpr const char* kProjectFileFilter = "Proyecto Murafel (*.murafel)";
inline constexpr const char* kImageFileFilter = "Imágenes (*.png *.jpg *.jpeg *.webp *.gif)";

class QtFileDialogs : public FileDialogs {
  public:
    // The dialogs are modal to `parent` when one is given.
    explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}

    // Modal, without an event loop of their own: the answer comes once the dialog closes, from
    // the application's loop.
    Async<std::optional<std::string>> pickProjectFile() override;
    Async<std::optional<std::string>> pickSaveLocation(const std::string& suggestedName) override;
    Async<std::optional<std::string>> pickImageFile() override;
    Async<std::optional<std::string>> pickExportFolder() override;

  private:
    QWidget* parent_;
};

}  // namespace murafel
