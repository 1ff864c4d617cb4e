/*
 * Merges what the working copies, the recents list and the Drive links say about each project into
 * one list, newest update first. loadInventory reads a summary from each usable workspace folder
 * and passes them to buildInventory, which works only on its arguments. There, summaries and
 * recents create entries, while links and confirmed ids only complete them, all matched by project
 * id. A working copy that cannot be read is left out and the rest are still listed.
 */
#include "storage/inventory.h"

#include <algorithm>

#include "model/project.h"
#include "storage/container.h"

namespace murafel {

namespace {

// None when the key is absent or not a string; the type check comes first because get_ref throws
// on a mismatch.
std::optional<Time> timeField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return parseIsoTime(it->get_ref<const std::string&>());
}

}  // namespace

// Any exception, from reading or from parsing, ends as none, so one damaged project cannot stop a
// listing. The manifest must supply the id; a missing name only falls back to the untitled one.
std::optional<ProjectSummary> readProjectSummary(const ProjectStore& store) noexcept {
    try {
        const auto manifestBytes = store.read(kManifestEntry);
        const auto documentBytes = store.read(kDocumentEntry);
        if (!manifestBytes || !documentBytes) return std::nullopt;
        const Json manifest = parseJson(asText(*manifestBytes));
        const Json document = parseJson(asText(*documentBytes));
        if (!manifest.is_object()) return std::nullopt;
        const auto projectId = manifest.find("projectId");
        if (projectId == manifest.end() || !projectId->is_string()) return std::nullopt;

        ProjectSummary summary;
        summary.projectId = projectId->get<std::string>();
        summary.name = std::string(kUntitledName);
        if (document.is_object()) {
            const auto name = document.find("name");
            if (name != document.end() && name->is_string())
                summary.name = name->get<std::string>();
        }
        auto updatedAt = timeField(manifest, "updatedAt");
        if (!updatedAt) updatedAt = timeField(manifest, "createdAt");
        // With neither date the project is still listed, under a default Time.
        summary.updatedAt = updatedAt.value_or(Time{});
        return summary;
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<InventoryEntry> buildInventory(
    const std::vector<ProjectSummary>& summaries, const std::vector<RecentEntry>& recents,
    const std::optional<DriveLinks>& driveLinks,
    const std::optional<DriveFileIds>& confirmedDriveFileIds) {
    std::vector<InventoryEntry> entries;
    std::map<std::string, std::size_t, std::less<>> byId;

    for (const auto& summary : summaries) {
        if (byId.contains(summary.projectId)) continue;
        // The size before push_back is the index the new entry will get. Indexes stay valid when
        // the vector grows, where pointers would not.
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
            // Without a working copy there is no update date, so the opening time takes its place
            // in the final sort.
            entry.updatedAt = recent.openedAt;
            found = byId.emplace(recent.projectId, entries.size()).first;
            entries.push_back(std::move(entry));
        }
        // Taken after the push_back above, which could have moved the entries.
        InventoryEntry& entry = entries[found->second];
        if (!entry.openedAt || recent.openedAt > *entry.openedAt) entry.openedAt = recent.openedAt;
        // The list is newest first: an older entry of the same project does not override.
        if (const auto* file = std::get_if<RecentInFile>(&recent.location)) {
            if (!entry.copies.localPath) entry.copies.localPath = file->path;
        } else if (const auto* drive = std::get_if<RecentInDrive>(&recent.location)) {
            if (!entry.copies.driveFileId) entry.copies.driveFileId = drive->fileId;
        }
    }

    if (driveLinks) {
        for (const auto& [projectId, link] : *driveLinks) {
            const auto found = byId.find(projectId);
            // Unlike a recent, a link replaces a Drive id already set; a link to a project not
            // listed adds nothing.
            if (found != byId.end()) entries[found->second].copies.driveFileId = link.fileId;
        }
    }

    // Runs once the Drive ids are final. With no confirmed set, every entry that has a Drive id is
    // unverified; with the set {B}, an entry holding A is too, and one holding B is not.
    for (auto& entry : entries) {
        entry.driveUnverified =
            entry.copies.driveFileId &&
            (!confirmedDriveFileIds || !confirmedDriveFileIds->contains(*entry.copies.driveFileId));
    }

    // Equal dates keep their insertion order, working copies first. Sorting moves entries, so the
    // indexes in byId are useless from here on.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const InventoryEntry& a, const InventoryEntry& b) { return a.updatedAt > b.updatedAt; });
    return entries;
}

std::vector<InventoryEntry> loadInventory(
    const Workspace& workspace, const std::vector<RecentEntry>& recents,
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
        // The folder name only decides whether to look inside; the id comes from the manifest, so
        // two folders may give the same one and buildInventory keeps the first.
        if (!isValidProjectId(folder)) continue;
        // Not storeFor: listing must not create anything.
        const ProjectStore store(workspace.projectsFolder() / folder);
        if (auto summary = readProjectSummary(store)) summaries.push_back(std::move(*summary));
    }
    return buildInventory(summaries, recents, driveLinks, confirmedDriveFileIds);
}

}  // namespace murafel
