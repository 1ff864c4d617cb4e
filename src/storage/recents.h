#pragma once

// The recent-projects list kept in "recents.json" under "projects": which projects the user
// worked on lately and where to find each one again. The list operations are pure functions over
// vectors; RecentList wraps them with the file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/json.h"
#include "model/project.h"
#include "model/time.h"
#include "storage/settings_file.h"

namespace murafel {

inline constexpr std::size_t kMaxRecentEntries = 24;       // after any change
inline constexpr std::size_t kMaxRecentEntriesRead = 200;  // a list read from disk

// Only the working copy.
struct RecentInWorkspace {
    bool operator==(const RecentInWorkspace&) const = default;
};
// A .murafel file.
struct RecentInFile {
    std::string path;
    bool operator==(const RecentInFile&) const = default;
};
// A Drive file.
struct RecentInDrive {
    std::string fileId;
    bool operator==(const RecentInDrive&) const = default;
};
using RecentLocation = std::variant<RecentInWorkspace, RecentInFile, RecentInDrive>;

// "unsaved" → workspace, "local" → the same path, "drive" → the same file id.
RecentLocation recentLocationOf(const StorageLocation& location);

struct RecentEntry {
    std::string projectId;
    std::string name;  // "Sin título" for an untitled project
    Time openedAt;
    RecentLocation location;
    bool operator==(const RecentEntry&) const = default;
};

Json toJson(const RecentLocation& location);
Json toJson(const RecentEntry& entry);
// None for anything but a well-formed entry: string projectId and name, an openedAt that parses
// as a time and a location of a known kind with its field.
std::optional<RecentEntry> recentEntryFromJson(const Json& json);

// The entry that remembering a project now gives; a null or empty name becomes "Sin título".
RecentEntry makeRecentEntry(std::string projectId, const std::optional<std::string>& name,
                            const StorageLocation& location, Time now);

// The stored "projects" value read leniently: not a list → empty; malformed items dropped; newest
// first (ties keep their stored order); at most 200.
std::vector<RecentEntry> recentsFromJson(const Json& projects);
Json recentsToJson(const std::vector<RecentEntry>& entries);

// The entry at the head, every other entry of its project removed, at most 24 kept.
std::vector<RecentEntry> withRemembered(std::vector<RecentEntry> list, RecentEntry entry);
std::vector<RecentEntry> withoutProject(std::vector<RecentEntry> list, std::string_view projectId);
// Entries pointing to that Drive file point to the working copy instead.
std::vector<RecentEntry> withDriveFileGone(std::vector<RecentEntry> list, std::string_view fileId);

// The list in "recents.json". Each change loads, changes, saves and returns the new list for the
// caller to publish. Saving failures throw StoreError.
class RecentList {
  public:
    explicit RecentList(std::filesystem::path dataFolder);

    std::vector<RecentEntry> load() const;
    void save(const std::vector<RecentEntry>& entries);

    std::vector<RecentEntry> remember(std::string projectId, const std::optional<std::string>& name,
                                      const StorageLocation& location, Time now);
    std::vector<RecentEntry> remember(const Project& project, Time now);
    std::vector<RecentEntry> forget(std::string_view projectId);
    std::vector<RecentEntry> driveFileGone(std::string_view fileId);

  private:
    SettingsFile file_;
};

}  // namespace murafel
