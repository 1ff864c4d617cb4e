#pragma once

// Google Drive as the screens show it: the title bar's chip for the open project's sync status.

#include <string>

#include "drive/drive_types.h"

namespace murafel {

// What the title-bar chip shows.
struct DriveBadge {
    std::string glyph;  // "nube-ok", "nube-subiendo", "nube", "alerta", "nube-fuera"
    std::string label;
    std::string level;
    bool operator==(const DriveBadge&) const = default;
};

DriveBadge driveBadge(const SyncStatus& status);

}  // namespace murafel
