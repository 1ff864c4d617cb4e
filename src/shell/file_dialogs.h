#pragma once

// The native open and save dialogs the host asks for user files. Each returns the chosen path,
// or none when the user cancels. Admitting the path is the caller's business.

#include <optional>
#include <string>

#include "model/async.h"

namespace murafel {

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;

    // Each answers once the user closes the dialog; none when cancelled.
    // One existing ".murafel" file.
    virtual Async<std::optional<std::string>> pickProjectFile() = 0;
    // Where to write a project; the dialog starts at "{suggestedName}.murafel".
    virtual Async<std::optional<std::string>> pickSaveLocation(
        const std::string& suggestedName) = 0;
    // One existing image file of a kind Murafel reads.
    virtual Async<std::optional<std::string>> pickImageFile() = 0;
    // One existing folder, for exports: "Carpeta de destino".
    virtual Async<std::optional<std::string>> pickExportFolder() = 0;
};

}  // namespace murafel
