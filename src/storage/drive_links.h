#pragma once

// What this device knows about Drive, kept in "drive.json": the id of the app's Drive folder and,
// per project, the Drive file last known for it ("project:{projectId}").

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "storage/settings_file.h"

namespace murafel {

struct DriveLink {
    std::string fileId;
    std::optional<std::string> headRevisionId;
    bool operator==(const DriveLink&) const = default;
};

Json toJson(const DriveLink& link);
// None unless an object with a string fileId; a headRevisionId that is not a string is null.
std::optional<DriveLink> driveLinkFromJson(const Json& json);

// Saving failures throw StoreError.
class DriveLinkStore {
  public:
    explicit DriveLinkStore(std::filesystem::path dataFolder);

    void remember(std::string_view projectId, std::string fileId,
                  std::optional<std::string> headRevisionId);
    std::optional<DriveLink> recall(std::string_view projectId) const;
    // Drops every project's link to that file; saves only when one was dropped.
    void forgetFile(std::string_view fileId);
    // Project id → link, for links with a non-empty file id.
    std::map<std::string, DriveLink> all() const;

    std::optional<std::string> folderId() const;
    void setFolderId(std::string folderId);
    void clearFolderId();  // at sign-out

  private:
    SettingsFile file_;
};

}  // namespace murafel
