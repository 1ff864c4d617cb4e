#pragma once

// The Drive API v3 requests the program makes and how their answers are read: pure functions,
// so every byte sent and every error mapping is tested without a network.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drive/drive_types.h"
#include "model/json.h"
#include "net/http.h"

namespace murafel::driveapi {

inline constexpr const char* kFolderMimeType = "application/vnd.google-apps.folder";
inline constexpr const char* kProjectMimeType = "application/vnd.murafel.project+zip";
inline constexpr const char* kAppFolderName = "Murafel";
inline constexpr const char* kProjectTag = "murafelProjectId";
inline constexpr const char* kFields = "id,name,headRevisionId,modifiedTime,trashed,size";
inline constexpr const char* kBoundary = "murafel-multipart-boundary";
// The largest project Drive's answers may bring back (a download).
inline constexpr std::size_t kMaxProjectBytes = std::size_t(1) << 31;

// A value between single quotes in a query: "\" doubled, "'" escaped.
std::string inQuotes(std::string_view value);

HttpRequest accountInfo(const std::string& base, const std::string& token);
HttpRequest findAppFolder(const std::string& base, const std::string& token);
HttpRequest createAppFolder(const std::string& base, const std::string& token);
HttpRequest listFolder(const std::string& base, const std::string& token,
                       const std::string& folderId);
HttpRequest findByProject(const std::string& base, const std::string& token,
                          const std::string& projectId);
HttpRequest metadata(const std::string& base, const std::string& token, const std::string& fileId);
HttpRequest download(const std::string& base, const std::string& token, const std::string& fileId);
HttpRequest createProjectFile(const std::string& base, const std::string& token,
                              const std::string& name, const std::string& folderId,
                              const std::string& projectId,
                              std::shared_ptr<const HttpBytes> content);
HttpRequest updateProjectFile(const std::string& base, const std::string& token,
                              const std::string& fileId, std::shared_ptr<const HttpBytes> content,
                              const std::optional<std::string>& name);
HttpRequest trash(const std::string& base, const std::string& token, const std::string& fileId);

// The answer's body, or the error it stands for: DriveOfflineError for no answer, AuthRequired
// for 401, DriveError for every other status of 400 or more.
const HttpBytes& checked(const HttpResult& result);
// The same, parsed as JSON (a body that is not JSON fails with the parser's error).
Json checkedJson(const HttpResult& result);

DriveFile driveFileFrom(const Json& json);
DriveAccountInfo accountInfoFrom(const Json& answer);
std::vector<DriveFile> filesFrom(const Json& answer);
// The folder's files whose names end with ".murafel" in any case, as listed projects.
std::vector<DriveProjectListing> projectListings(const std::vector<DriveFile>& files);

}  // namespace murafel::driveapi
