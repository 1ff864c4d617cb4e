/*
 * Maps Drive state to display text: a sync status becomes a chip by its type alone, while listed
 * projects and conflicts become lines built from a date and, when known, a size.
 */
#include "ui/presentation/drive.h"

#include "model/display_format.h"
#include "ui/presentation/dates.h"

namespace murafel {

DriveBadge driveBadge(const SyncStatus& status) {
    return std::visit(
        [](const auto& s) -> DriveBadge {
            using S = std::decay_t<decltype(s)>;
            // The alternative is picked by type at compile time. A type not named in this chain
            // takes the last branch and reads as kept on this device only, so a new status needs
            // its own branch before that one.
            if constexpr (std::is_same_v<S, sync::Synced>)
                return {"nube-ok", "Sincronizado con Drive", "ok"};
            else if constexpr (std::is_same_v<S, sync::Uploading>)
                return {"nube-subiendo", "Subiendo a Drive…", "info"};
            else if constexpr (std::is_same_v<S, sync::Pending>)
                return {"nube-subiendo", "Cambios sin subir", "info"};
            else if constexpr (std::is_same_v<S, sync::Offline>)
                return {"nube", "Sin conexión con Drive", "info"};
            else if constexpr (std::is_same_v<S, sync::Conflict>)
                return {"alerta", "Dos versiones distintas", "danger"};
            else if constexpr (std::is_same_v<S, sync::Auth>)
                return {"alerta", "Sesión de Google caducada", "warning"};
            else
                return {"nube-fuera", "Solo en este dispositivo", "warning"};
        },
        status);
}

std::string driveListingSubtitle(const DriveProjectListing& project, Time now) {
    std::string text = formatDate(project.modifiedAt, now);
    // Without a size the separator goes too, so the line ends at the date.
    if (project.sizeBytes) text += " · " + formatByteSize(*project.sizeBytes);
    return text;
}

std::string driveConflictLine(const sync::Conflict& conflict, Time now) {
    std::string line =
        "La versión de Drive se guardó el " + formatDate(conflict.remote.modifiedTime, now);
    // The brackets come and go with the size; the full stop is added afterwards in both cases.
    if (conflict.remote.size) line += " (" + formatByteSize(*conflict.remote.size) + ")";
    return line + ".";
}

}  // namespace murafel
