#pragma once

// Google Drive as the screens show it: the title bar's chip for the open project's sync status,
// the lines of the Drive project list and the conflict banner's line.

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

// Under a project of the Drive list: "5 mar, 18:07 · 1,5 MB" (no size when Drive gave none).
std::string driveListingSubtitle(const DriveProjectListing& project, Time now);
// "La versión de Drive se guardó el {date} ({size})."
std::string driveConflictLine(const sync::Conflict& conflict, Time now);

}  // namespace murafel
