/*
 * Keeps what is known of Drive as entries of one settings file: a link under a prefixed key for
 * each project, and the folder id under a plain key beside them. Links turn into JSON on the way
 * in, and on the way out an entry that does not parse is treated as absent. Searching by file or
 * listing the links goes through the whole content and picks the project entries by their prefix.
 */
#include "storage/drive_links.h"

#include <vector>

namespace murafel {

namespace {

constexpr std::string_view kProjectPrefix = "project:";
constexpr std::string_view kFolderIdKey = "folderId";

std::string projectKey(std::string_view projectId) {
    return std::string(kProjectPrefix) + std::string(projectId);
}

bool isProjectKey(std::string_view key) { return key.starts_with(kProjectPrefix); }

}  // namespace

Json toJson(const DriveLink& link) {
    Json json = Json::object();
    json["fileId"] = link.fileId;
    // The key is written even without a revision, as null, which reads back as none.
    json["headRevisionId"] = link.headRevisionId ? Json(*link.headRevisionId) : Json(nullptr);
    return json;
}

std::optional<DriveLink> driveLinkFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto fileId = json.find("fileId");
    if (fileId == json.end() || !fileId->is_string()) return std::nullopt;
    DriveLink link{fileId->get<std::string>(), std::nullopt};
    const auto revision = json.find("headRevisionId");
    if (revision != json.end() && revision->is_string())
        link.headRevisionId = revision->get<std::string>();
    return link;
}

DriveLinkStore::DriveLinkStore(std::filesystem::path dataFolder)
    : file_(std::move(dataFolder), std::string(kDriveFile)) {}

void DriveLinkStore::remember(std::string_view projectId, std::string fileId,
                              std::optional<std::string> headRevisionId) {
    file_.set(projectKey(projectId),
              toJson(DriveLink{std::move(fileId), std::move(headRevisionId)}));
}

// A link with an empty file id is still returned here, though all() leaves it out.
std::optional<DriveLink> DriveLinkStore::recall(std::string_view projectId) const {
    const auto value = file_.get(projectKey(projectId));
    return value ? driveLinkFromJson(*value) : std::nullopt;
}

void DriveLinkStore::forgetFile(std::string_view fileId) {
    const Json content = file_.all();
    // The keys are gathered first and removed in one call, so several projects linked to one file
    // cost a single removal.
    std::vector<std::string> doomed;
    for (const auto& item : content.items()) {
        if (!isProjectKey(item.key())) continue;
        const auto link = driveLinkFromJson(item.value());
        if (link && link->fileId == fileId) doomed.push_back(item.key());
    }
    if (!doomed.empty()) file_.remove(doomed);
}

std::map<std::string, DriveLink> DriveLinkStore::all() const {
    std::map<std::string, DriveLink> links;
    const Json content = file_.all();
    for (const auto& item : content.items()) {
        if (!isProjectKey(item.key())) continue;
        auto link = driveLinkFromJson(item.value());
        if (link && !link->fileId.empty())
            links.emplace(item.key().substr(kProjectPrefix.size()), std::move(*link));
    }
    return links;
}

std::optional<std::string> DriveLinkStore::folderId() const {
    const auto value = file_.get(kFolderIdKey);
    // A value of another type counts as no folder known.
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

void DriveLinkStore::setFolderId(std::string folderId) {
    file_.set(kFolderIdKey, std::move(folderId));
}

void DriveLinkStore::clearFolderId() { file_.remove(kFolderIdKey); }

}  // namespace murafel
