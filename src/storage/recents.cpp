/*
 * Converts recent-project entries to and from JSON and applies changes to the list. Reading is
 * lenient per item: one with a missing field or an unknown location is dropped and the rest are
 * kept. A change through RecentList takes the stored list from load through one of the pure
 * functions to save, then hands the new list back. The order on reading comes from the openedAt
 * times, while a remembered project goes straight to the head.
 */
#include "storage/recents.h"

#include <algorithm>

namespace murafel {

namespace {

constexpr std::string_view kProjectsKey = "projects";

// Gives null both for a missing key and for a value of another type, so callers treat the two
// alike. The pointer refers into the object and is valid only while that JSON value lives
// unchanged.
const std::string* stringField(const Json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    if (it == object.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

std::optional<RecentLocation> recentLocationFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const std::string* kind = stringField(json, "kind");
    if (!kind) return std::nullopt;
    if (*kind == "workspace") return RecentInWorkspace{};
    if (*kind == "local") {
        if (const std::string* path = stringField(json, "path")) return RecentInFile{*path};
        return std::nullopt;
    }
    if (*kind == "drive") {
        if (const std::string* fileId = stringField(json, "fileId")) return RecentInDrive{*fileId};
        return std::nullopt;
    }
    // An unknown kind gives none rather than falling back to the workspace, and
    // recentEntryFromJson then drops the whole entry.
    return std::nullopt;
}

}  // namespace

RecentLocation recentLocationOf(const StorageLocation& location) {
    if (const auto* local = std::get_if<LocalLocation>(&location)) return RecentInFile{local->path};
    if (const auto* drive = std::get_if<DriveLocation>(&location))
        return RecentInDrive{drive->fileId};
    // Whatever is neither a local nor a Drive location ends here, so a project not yet saved
    // anywhere can still be reopened from its working copy.
    return RecentInWorkspace{};
}

Json toJson(const RecentLocation& location) {
    Json json = Json::object();
    if (const auto* file = std::get_if<RecentInFile>(&location)) {
        json["kind"] = "local";
        json["path"] = file->path;
    } else if (const auto* drive = std::get_if<RecentInDrive>(&location)) {
        json["kind"] = "drive";
        json["fileId"] = drive->fileId;
    } else {
        json["kind"] = "workspace";
    }
    return json;
}

Json toJson(const RecentEntry& entry) {
    Json json = Json::object();
    json["projectId"] = entry.projectId;
    json["name"] = entry.name;
    json["openedAt"] = formatIsoTime(entry.openedAt);
    json["location"] = toJson(entry.location);
    return json;
}

std::optional<RecentEntry> recentEntryFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const std::string* projectId = stringField(json, "projectId");
    const std::string* name = stringField(json, "name");
    const std::string* openedAtText = stringField(json, "openedAt");
    if (!projectId || !name || !openedAtText) return std::nullopt;
    const auto openedAt = parseIsoTime(*openedAtText);
    if (!openedAt) return std::nullopt;
    const auto location = json.find("location");
    if (location == json.end()) return std::nullopt;
    auto parsedLocation = recentLocationFromJson(*location);
    if (!parsedLocation) return std::nullopt;
    // The three string pointers refer into the JSON value, so the strings are copied into the
    // entry here.
    return RecentEntry{*projectId, *name, *openedAt, std::move(*parsedLocation)};
}

RecentEntry makeRecentEntry(std::string projectId, const std::optional<std::string>& name,
                            const StorageLocation& location, Time now) {
    return RecentEntry{std::move(projectId),
                       name && !name->empty() ? *name : std::string(kUntitledName), now,
                       recentLocationOf(location)};
}

std::vector<RecentEntry> recentsFromJson(const Json& projects) {
    std::vector<RecentEntry> entries;
    if (!projects.is_array()) return entries;
    for (const Json& item : projects)
        if (auto entry = recentEntryFromJson(item)) entries.push_back(std::move(*entry));
    // The sort has to come before the cut: with 250 stored items the 50 oldest are dropped,
    // wherever they stood in the file.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const RecentEntry& a, const RecentEntry& b) { return a.openedAt > b.openedAt; });
    if (entries.size() > kMaxRecentEntriesRead) entries.resize(kMaxRecentEntriesRead);
    return entries;
}

Json recentsToJson(const std::vector<RecentEntry>& entries) {
    Json json = Json::array();
    for (const auto& entry : entries) json.push_back(toJson(entry));
    return json;
}

std::vector<RecentEntry> withRemembered(std::vector<RecentEntry> list, RecentEntry entry) {
    // Removing first keeps a full list from losing another project: 24 entries that include this
    // one shrink to 23 and return to 24. When the project is new, the list reaches 25 and the last
    // entry goes. The entry is moved only afterwards, since its projectId is read here.
    list = withoutProject(std::move(list), entry.projectId);
    list.insert(list.begin(), std::move(entry));
    if (list.size() > kMaxRecentEntries) list.resize(kMaxRecentEntries);
    return list;
}

std::vector<RecentEntry> withoutProject(std::vector<RecentEntry> list, std::string_view projectId) {
    std::erase_if(list, [&](const RecentEntry& e) { return e.projectId == projectId; });
    return list;
}

std::vector<RecentEntry> withDriveFileGone(std::vector<RecentEntry> list, std::string_view fileId) {
    for (auto& entry : list) {
        const auto* drive = std::get_if<RecentInDrive>(&entry.location);
        // Only the location changes; the entry keeps its name, time and place in the list.
        if (drive && drive->fileId == fileId) entry.location = RecentInWorkspace{};
    }
    return list;
}

RecentList::RecentList(std::filesystem::path dataFolder)
    : file_(std::move(dataFolder), std::string(kRecentsFile)) {}

std::vector<RecentEntry> RecentList::load() const {
    const auto projects = file_.get(kProjectsKey);
    return projects ? recentsFromJson(*projects) : std::vector<RecentEntry>{};
}

void RecentList::save(const std::vector<RecentEntry>& entries) {
    file_.set(kProjectsKey, recentsToJson(entries));
}

std::vector<RecentEntry> RecentList::remember(std::string projectId,
                                              const std::optional<std::string>& name,
                                              const StorageLocation& location, Time now) {
    auto list = withRemembered(load(), makeRecentEntry(std::move(projectId), name, location, now));
    // If saving throws, the caller gets no list, but the settings file keeps the change in memory,
    // so a later load already shows it.
    save(list);
    return list;
}

std::vector<RecentEntry> RecentList::remember(const Project& project, Time now) {
    return remember(project.id, project.name, project.storage, now);
}

std::vector<RecentEntry> RecentList::forget(std::string_view projectId) {
    auto list = withoutProject(load(), projectId);
    // Saves even when no entry matched, so the file is written on each call.
    save(list);
    return list;
}

std::vector<RecentEntry> RecentList::driveFileGone(std::string_view fileId) {
    auto list = withDriveFileGone(load(), fileId);
    save(list);
    return list;
}

}  // namespace murafel
