#pragma once

// Every project known on this device with all its copies (working copy, .murafel file, Drive
// file), as the "Abrir un proyecto" dialog lists them, and which of them a deletion takes.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/time.h"
#include "storage/drive_links.h"
#include "storage/project_store.h"
#include "storage/recents.h"

namespace murafel {

struct ProjectSummary {
    std::string projectId;
    std::string name;  // "Sin título" when the document has none
    Time updatedAt;    // the manifest's, else its createdAt
    bool operator==(const ProjectSummary&) const = default;
};

// None when the manifest or the document is missing, unreadable or not JSON, or when the
// manifest's projectId is not a string. A manifest without a readable updatedAt or createdAt
// gives the earliest time rather than hiding the project. Never throws.
std::optional<ProjectSummary> readProjectSummary(const ProjectStore& store) noexcept;

struct ProjectCopies {
    bool workspace = false;
    std::optional<std::string> localPath;
    std::optional<std::string> driveFileId;
    bool any() const { return workspace || localPath || driveFileId; }
    bool operator==(const ProjectCopies&) const = default;
};

struct InventoryEntry {
    std::string projectId;
    std::string name;
    Time updatedAt;
    std::optional<Time> openedAt;  // from the recent list
    ProjectCopies copies;
    bool driveUnverified = false;  // a Drive copy the current listing did not confirm
    // An entry without any copy is listed but cannot be opened.
    bool canOpen() const { return copies.any(); }
    bool operator==(const InventoryEntry&) const = default;
};

using DriveLinks = std::map<std::string, DriveLink>;  // project id → link
using DriveFileIds = std::set<std::string>;

// Merges the working copies' summaries, the recent list and the Drive links into one entry per
// project, newest updatedAt first. `driveLinks` is none when Drive is not configured;
// `confirmedDriveFileIds` is none when no account is signed in or the Drive listing failed, and
// then every Drive copy is unverified. Recent entries are taken newest first, so with several
// entries for one project the newest one's time and locations win.
std::vector<InventoryEntry> buildInventory(
    const std::vector<ProjectSummary>& summaries, const std::vector<RecentEntry>& recents,
    const std::optional<DriveLinks>& driveLinks,
    const std::optional<DriveFileIds>& confirmedDriveFileIds);

// Reads the summary of every working copy (skipping those that fail) and builds the inventory
// with what the caller loaded: the recent list, the Drive links, the Drive listing's file ids.
// A "projects" folder that cannot be listed counts as holding no working copies, so the
// projects known from elsewhere still show.
std::vector<InventoryEntry> loadInventory(const Workspace& workspace,
                                          const std::vector<RecentEntry>& recents,
                                          const std::optional<DriveLinks>& driveLinks,
                                          const std::optional<DriveFileIds>& confirmedDriveFileIds);

// Which copies of a project are chosen for deletion.
struct DeleteChoices {
    bool workspace = true;
    bool local = true;
    bool drive = true;
    bool operator==(const DeleteChoices&) const = default;
};

}  // namespace murafel
