/*
 * Words the project lists and the delete dialog from an inventory entry. copyBadges is the shared
 * piece: recent rows, inventory rows and the dialog's check boxes all describe a project's copies
 * through it. The dialog weighs the user's ticks against the copies that exist, and
 * deleteChoicesToHandOver turns the same ticks into the choices passed on.
 */
#include "ui/presentation/projects.h"

#include <algorithm>

#include "ui/presentation/dates.h"

namespace murafel {

// Badges come in a fixed order, workspace, file, Drive, and an entry without copies gives an empty
// list. The file's badge carries its full path, not the shortened one.
std::vector<CopyBadge> copyBadges(const InventoryEntry& entry) {
    std::vector<CopyBadge> badges;
    if (entry.copies.workspace)
        badges.push_back({CopyKind::Workspace, "En la app", "dispositivo",
                          "La copia de trabajo, dentro de esta app"});
    if (entry.copies.localPath)
        badges.push_back({CopyKind::Local, "Archivo", "carpeta", *entry.copies.localPath});
    if (entry.copies.driveFileId) {
        // An unverified Drive copy keeps its badge and kind, so it still gets a check box in the
        // delete dialog; only the wording and glyph change.
        if (entry.driveUnverified)
            badges.push_back({CopyKind::Drive, "Drive · sin conexión", "nube-fuera",
                              "No se ha podido hablar con Drive. La copia de este dispositivo se "
                              "abre igual"});
        else
            badges.push_back({CopyKind::Drive, "Drive", "nube", "Guardado en Google Drive"});
    }
    return badges;
}

std::string shortPath(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Both slash kinds separate, so Windows paths split too; the shortened form is joined with
        // "/" in either case.
        const std::size_t end = path.find_first_of("/\\", start);
        const std::size_t stop = end == std::string_view::npos ? path.size() : end;
        if (stop > start) pieces.push_back(path.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Short paths return untouched, leading slash included: "/tmp/a.x" stays as it is, while
    // "/home/ana/a.x" becomes "…/ana/a.x".
    if (pieces.size() <= 2) return std::string(path);
    return "…/" + std::string(pieces[pieces.size() - 2]) + "/" + std::string(pieces.back());
}

ProjectRowText recentRowText(const RecentEntry& entry, const std::vector<InventoryEntry>& inventory,
                             Time now) {
    // Null when the entry's location is not a file; each later use depends on that test.
    const auto* file = std::get_if<RecentInFile>(&entry.location);
    std::string when = formatRelative(entry.openedAt, now);
    if (file) when += " · " + shortPath(file->path);
    // Where the project's copies are: the same merge the open dialog lists.
    InventoryEntry places;
    // The match is by project id, not path, so a recent entry picks up copies kept in other places
    // as well.
    const auto known =
        std::find_if(inventory.begin(), inventory.end(),
                     [&](const InventoryEntry& e) { return e.projectId == entry.projectId; });
    // An entry absent from the inventory can vouch only for its own file; without one, the row has
    // no badges.
    if (known != inventory.end())
        places = *known;
    else if (file)
        places.copies.localPath = file->path;
    return {entry.name, when, copyBadges(places), "Quitar de la lista",
            file ? file->path : entry.name};
}

ProjectRowText inventoryRowText(const InventoryEntry& entry, Time now) {
    return {entry.name,
            formatRelative(entry.updatedAt, now),
            copyBadges(entry),
            "Eliminar «" + entry.name + "»",
            {}};
}

DeleteDialogText deleteDialogText(const InventoryEntry& entry, const DeleteChoices& ticked,
                                  bool busy) {
    DeleteDialogText text;
    text.title = "Eliminar «" + entry.name + "»";
    text.intro = "Elige de dónde se quita. Lo que dejes sin marcar se queda.";
    text.checkBoxes = copyBadges(entry);
    text.cancelLabel = "Cancelar";

    const ProjectCopies& copies = entry.copies;
    // A tick counts only where the copy exists, so a stale tick adds no line and does not enable
    // the button.
    const bool workspace = copies.workspace && ticked.workspace;
    const bool local = copies.localPath && ticked.local;
    const bool drive = copies.driveFileId && ticked.drive;
    const bool anyTicked = workspace || local || drive;
    // Here a missing copy counts as satisfied. An entry without copies therefore makes allTicked
    // true, which is why it is used below only together with anyTicked. With workspace and Drive
    // copies and just the workspace ticked, anyTicked is true and allTicked false: no warning and
    // no dangerous button.
    const bool allTicked = (!copies.workspace || ticked.workspace) &&
                           (!copies.localPath || ticked.local) &&
                           (!copies.driveFileId || ticked.drive);

    if (workspace)
        text.lines.push_back(
            "Se borra lo que hay dentro de la app, que es lo que recibe cada edición. No hay "
            "papelera: esto no vuelve.");
    if (local) text.lines.push_back("Se borra el archivo " + shortPath(*copies.localPath) + ".");
    if (drive)
        text.lines.push_back(
            "Va a la papelera de Google Drive, donde se recupera durante 30 días.");

    // Shown only when no copy would stay. The ending depends on Drive, whose trash is the one
    // place the text offers for recovery.
    if (anyTicked && allTicked)
        text.warning =
            std::string("Se va de todas partes: el proyecto deja de existir en este dispositivo") +
            (drive ? " y solo se podrá recuperar de la papelera de Drive." : ".");

    text.confirmLabel = anyTicked ? "Eliminar" : "No hay nada marcado";
    // Being busy disables the button but leaves its label and danger style as the ticks set them.
    text.confirmEnabled = anyTicked && !busy;
    text.confirmDangerous = anyTicked && allTicked;
    return text;
}

// Unlike the dialog's own tests, a copy that does not exist is handed over as true, so false means
// an existing copy left unticked. A project held only in a file, with that box ticked, gives true
// for all three.
DeleteChoices deleteChoicesToHandOver(const InventoryEntry& entry, const DeleteChoices& ticked) {
    return DeleteChoices{
        .workspace = !entry.copies.workspace || ticked.workspace,
        .local = !entry.copies.localPath || ticked.local,
        .drive = !entry.copies.driveFileId || ticked.drive,
    };
}

}  // namespace murafel
