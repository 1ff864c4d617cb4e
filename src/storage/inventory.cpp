/*
 * Joins what is known of each project from three sources (working copies on disk, the recent list,
 * the Drive links) into one list, and turns an entry into the badges and Spanish texts for listing
 * and deleting it. loadInventory reads one summary per working copy and passes them to
 * buildInventory, which touches no disk and matches everything by project id. The badge and dialog
 * functions work from a finished entry alone, plus the ticked boxes, and no state is kept between
 * calls.
 */
#include "storage/inventory.h"

#include <algorithm>

#include "model/project.h"
#include "storage/container.h"

namespace murafel {

namespace {

// An absent key and a value of another type both give none, so the caller can try another key. The
// type check comes first because get_ref throws on a mismatch.
std::optional<Time> timeField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return parseIsoTime(it->get_ref<const std::string&>());
}

}  // namespace

std::optional<ProjectSummary> readProjectSummary(const ProjectStore& store) noexcept {
    try {
        const auto manifestBytes = store.read(kManifestEntry);
        const auto documentBytes = store.read(kDocumentEntry);
        if (!manifestBytes || !documentBytes) return std::nullopt;
        const Json manifest = parseJson(asText(*manifestBytes));
        const Json document = parseJson(asText(*documentBytes));
        if (!manifest.is_object()) return std::nullopt;
        // buildInventory matches sources by this id, so without it there is no summary; a missing
        // name or date below only falls back to a default.
        const auto projectId = manifest.find("projectId");
        if (projectId == manifest.end() || !projectId->is_string()) return std::nullopt;

        ProjectSummary summary;
        summary.projectId = projectId->get<std::string>();
        summary.name = std::string(kUntitledName);
        if (document.is_object()) {
            const auto name = document.find("name");
            if (name != document.end() && name->is_string()) summary.name = name->get<std::string>();
        }
        auto updatedAt = timeField(manifest, "updatedAt");
        if (!updatedAt) updatedAt = timeField(manifest, "createdAt");
        summary.updatedAt = updatedAt.value_or(Time{});
        return summary;
    } catch (...) {
        // Nothing may escape a noexcept function, or the program ends; caught here, one damaged
        // project costs only its own row.
        return std::nullopt;
    }
}

std::vector<InventoryEntry> buildInventory(const std::vector<ProjectSummary>& summaries,
                                           const std::vector<RecentEntry>& recents,
                                           const std::optional<DriveLinks>& driveLinks,
                                           const std::optional<DriveFileIds>& confirmedDriveFileIds) {
    std::vector<InventoryEntry> entries;
    // Holds positions in `entries` rather than pointers, since push_back may move the elements.
    // The positions stop being valid at the final sort, so look nothing up after it.
    std::map<std::string, std::size_t, std::less<>> byId;

    for (const auto& summary : summaries) {
        if (byId.contains(summary.projectId)) continue;
        byId.emplace(summary.projectId, entries.size());
        InventoryEntry entry;
        entry.projectId = summary.projectId;
        entry.name = summary.name;
        entry.updatedAt = summary.updatedAt;
        entry.copies.workspace = true;
        entries.push_back(std::move(entry));
    }

    for (const auto& recent : recents) {
        auto found = byId.find(recent.projectId);
        if (found == byId.end()) {
            InventoryEntry entry;
            entry.projectId = recent.projectId;
            entry.name = recent.name;
            // Without a working copy no modification time is known here, so the opening time takes
            // its place and decides where the entry sorts.
            entry.updatedAt = recent.openedAt;
            found = byId.emplace(recent.projectId, entries.size()).first;
            entries.push_back(std::move(entry));
        }
        InventoryEntry& entry = entries[found->second];
        // The latest time wins in whatever order the entries come, while each location below keeps
        // the first one met. If a project was opened at 10:00 as /x/a and at 09:00 as /y/a, it
        // gets 10:00 and /x/a; a Drive location in an older entry still fills an empty
        // driveFileId.
        if (!entry.openedAt || recent.openedAt > *entry.openedAt) entry.openedAt = recent.openedAt;
        // The list is newest first: an older entry of the same project does not override.
        if (const auto* file = std::get_if<RecentInFile>(&recent.location)) {
            if (!entry.copies.localPath) entry.copies.localPath = file->path;
        } else if (const auto* drive = std::get_if<RecentInDrive>(&recent.location)) {
            if (!entry.copies.driveFileId) entry.copies.driveFileId = drive->fileId;
        }
    }

    if (driveLinks) {
        // A link replaces the file id taken from the recent list. It adds no entry of its own: a
        // project known only by its link is left out.
        for (const auto& [projectId, link] : *driveLinks) {
            const auto found = byId.find(projectId);
            if (found != byId.end()) entries[found->second].copies.driveFileId = link.fileId;
        }
    }

    for (auto& entry : entries) {
        // Runs after the links have settled the final file id. It is false without a Drive copy;
        // with one, it is true when there is no confirmed list or the list lacks the id.
        entry.driveUnverified =
            entry.copies.driveFileId &&
            (!confirmedDriveFileIds || !confirmedDriveFileIds->contains(*entry.copies.driveFileId));
    }

    // Stable, so entries with equal times keep the order they were added in: working copies first,
    // then recents.
    std::stable_sort(entries.begin(), entries.end(), [](const InventoryEntry& a, const InventoryEntry& b) {
        return a.updatedAt > b.updatedAt;
    });
    return entries;
}

std::vector<InventoryEntry> loadInventory(const Workspace& workspace,
                                          const std::vector<RecentEntry>& recents,
                                          const std::optional<DriveLinks>& driveLinks,
                                          const std::optional<DriveFileIds>& confirmedDriveFileIds) {
    std::vector<ProjectSummary> summaries;
    std::vector<std::string> folders;
    try {
        folders = workspace.listWorkspaces();
    } catch (const std::exception&) {
        // An unreadable projects folder lists no working copies; the other copies still show.
    }
    for (const auto& folder : folders) {
        if (!isValidProjectId(folder)) continue;
        // Not storeFor: listing must not create anything.
        const ProjectStore store(workspace.projectsFolder() / folder);
        if (auto summary = readProjectSummary(store)) summaries.push_back(std::move(*summary));
    }
    return buildInventory(summaries, recents, driveLinks, confirmedDriveFileIds);
}

std::vector<CopyBadge> copyBadges(const InventoryEntry& entry) {
    std::vector<CopyBadge> badges;
    if (entry.copies.workspace)
        badges.push_back({CopyKind::Workspace, "En la app", "dispositivo",
                          "La copia de trabajo, dentro de esta app"});
    if (entry.copies.localPath)
        badges.push_back({CopyKind::Local, "Archivo", "carpeta", *entry.copies.localPath});
    if (entry.copies.driveFileId) {
        if (entry.driveUnverified)
            badges.push_back({CopyKind::Drive, "Drive · sin conexión", "nube-fuera",
                              "No se ha podido hablar con Drive. La copia de este dispositivo se "
                              "abre igual"});
        else
            badges.push_back({CopyKind::Drive, "Drive", "nube", "Guardado en Google Drive"});
    }
    return badges;
}

// Cuts at both kinds of slash and skips the empty pieces that leading, doubled or trailing ones
// leave. "/home/user/docs/a.murafel" has four pieces and becomes "…/docs/a.murafel";
// "docs/a.murafel" has two and comes back as given.
std::string shortPath(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::size_t stop = end == std::string_view::npos ? path.size() : end;
        if (stop > start) pieces.push_back(path.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (pieces.size() <= 2) return std::string(path);
    return "…/" + std::string(pieces[pieces.size() - 2]) + "/" + std::string(pieces.back());
}

std::string projectGoneMessage(std::string_view name) {
    return "«" + std::string(name) + "» ya no está en este dispositivo";
}

DeleteDialogText deleteDialogText(const InventoryEntry& entry, const DeleteChoices& ticked,
                                  bool busy) {
    DeleteDialogText text;
    text.title = "Eliminar «" + entry.name + "»";
    text.intro = "Elige de dónde se quita. Lo que dejes sin marcar se queda.";
    text.checkBoxes = copyBadges(entry);
    text.cancelLabel = "Cancelar";

    const ProjectCopies& copies = entry.copies;
    const bool workspace = copies.workspace && ticked.workspace;
    const bool local = copies.localPath && ticked.local;
    const bool drive = copies.driveFileId && ticked.drive;
    const bool anyTicked = workspace || local || drive;
    // An absent copy counts as ticked here, so an entry with no copies has allTicked true and
    // anyTicked false; the warning and the danger flag therefore test both. With a working copy
    // and a Drive copy and only the first ticked, anyTicked is true and allTicked false: the
    // button is enabled and there is no warning.
    const bool allTicked = (!copies.workspace || ticked.workspace) &&
                           (!copies.localPath || ticked.local) && (!copies.driveFileId || ticked.drive);

    if (workspace)
        text.lines.push_back(
            "Se borra lo que hay dentro de la app, que es lo que recibe cada edición. No hay "
            "papelera: esto no vuelve.");
    if (local) text.lines.push_back("Se borra el archivo " + shortPath(*copies.localPath) + ".");
    if (drive)
        text.lines.push_back("Va a la papelera de Google Drive, donde se recupera durante 30 días.");

    if (anyTicked && allTicked)
        text.warning = std::string("Se va de todas partes: el proyecto deja de existir en este dispositivo") +
                       (drive ? " y solo se podrá recuperar de la papelera de Drive." : ".");

    text.confirmLabel = anyTicked ? "Eliminar" : "No hay nada marcado";
    text.confirmEnabled = anyTicked && !busy;
    text.confirmDangerous = anyTicked && allTicked;
    return text;
}

DeleteChoices deleteChoicesToHandOver(const InventoryEntry& entry, const DeleteChoices& ticked) {
    // An entry with just a working copy, left unticked, gives workspace false, local true and
    // drive true. A true value here therefore does not prove that the copy exists.
    return DeleteChoices{
        .workspace = !entry.copies.workspace || ticked.workspace,
        .local = !entry.copies.localPath || ticked.local,
        .drive = !entry.copies.driveFileId || ticked.drive,
    };
}

}  // namespace murafel
