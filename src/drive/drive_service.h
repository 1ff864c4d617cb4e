#pragma once

// Google's token endpoint and the Drive API over the program's HTTP client, as operations that
// finish later (on the calling thread) with a result or a failure. Every Drive call first gets a
// valid access token from the account, refreshing it when it ends within a minute.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/drive_types.h"
#include "drive/oauth.h"
#include "net/http.h"
#include "storage/bytes.h"

namespace murafel {

struct GoogleEndpoints {
    std::string auth;    // the authorization page's host: "{auth}/o/oauth2/v2/auth"
    std::string token;   // "{token}/token"
    std::string revoke;  // "{revoke}/revoke"
    std::string api;     // Drive API v3 under "{api}/drive/v3" and "{api}/upload/drive/v3"
};

// The signed-in account: its tokens (refreshed in place) and the cached id of the app folder.
struct GoogleAccount {
    OAuthTokens tokens;
    std::optional<std::string> folderId;
};

using DriveFailed = std::function<void(std::exception_ptr)>;
template <class T>
using DriveDone = std::function<void(T)>;

class DriveService {
  public:
    DriveService(HttpClient& http, GoogleClientConfig client, GoogleEndpoints endpoints,
                 std::function<long long()> nowMs = {});

    const GoogleClientConfig& client() const { return client_; }
    const GoogleEndpoints& endpoints() const { return endpoints_; }
    long long nowMs() const;

    // Token endpoint.
    void exchangeCode(const std::string& code, const std::string& verifier,
                      const std::string& redirectUri, DriveDone<OAuthTokens> done,
                      DriveFailed failed);
    void refresh(const std::shared_ptr<GoogleAccount>& account, DriveDone<std::string> done,
                 DriveFailed failed);
    // The answer is not examined; `done` always runs.
    void revoke(const OAuthTokens& tokens, std::function<void()> done);

    // A valid access token.
    void session(const std::shared_ptr<GoogleAccount>& account, DriveDone<std::string> done,
                 DriveFailed failed);
    // The app folder's id: cached, else found or created; `found` hears of a new one (to store).
    void folder(const std::shared_ptr<GoogleAccount>& account, DriveDone<std::string> done,
                DriveFailed failed, std::function<void(const std::string&)> found = {});

    void accountInfo(const std::shared_ptr<GoogleAccount>& account,
                     DriveDone<DriveAccountInfo> done, DriveFailed failed);
    void listProjects(const std::shared_ptr<GoogleAccount>& account,
                      DriveDone<std::vector<DriveProjectListing>> done, DriveFailed failed,
                      std::function<void(const std::string&)> folderFound = {});
    // The file's bytes and its metadata, asked for at once.
    void download(const std::shared_ptr<GoogleAccount>& account, const std::string& fileId,
                  DriveDone<std::pair<Bytes, DriveFile>> done, DriveFailed failed);
    // Creates or updates the project's file, with the revision check unless forced.
    void uploadProject(const std::shared_ptr<GoogleAccount>& account,
                       const std::optional<RemoteRef>& known, const std::string& folderId,
                       const std::string& projectId, const std::string& name,
                       std::shared_ptr<const Bytes> content, bool force, DriveDone<DriveFile> done,
                       DriveFailed failed);
    void createProjectFile(const std::shared_ptr<GoogleAccount>& account,
                           const std::string& folderId, const std::string& projectId,
                           const std::string& name, std::shared_ptr<const Bytes> content,
                           DriveDone<DriveFile> done, DriveFailed failed);
    void trash(const std::shared_ptr<GoogleAccount>& account, const std::string& fileId,
               DriveDone<DriveFile> done, DriveFailed failed);

    // Ends every request under way (each fails as cancelled).
    void cancelAll();

  private:
    void send(HttpRequest request, std::function<void(HttpResult)> done);
    void withToken(const std::shared_ptr<GoogleAccount>& account, DriveFailed failed,
                   std::function<void(const std::string& token)> next);
    void tokenRequest(std::string form, const std::optional<std::string>& refreshTokenUsed,
                      DriveDone<OAuthTokens> done, DriveFailed failed);

    HttpClient& http_;
    GoogleClientConfig client_;
    GoogleEndpoints endpoints_;
    std::function<long long()> nowMs_;
    Cancellation cancel_;
};

}  // namespace murafel
