#pragma once

// What the program knows of a Google account, its Drive files and the sync of the open project,
// with the errors Drive's answers turn into.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/error.h"
#include "model/time.h"

namespace murafel {

// ---- errors ----

// Drive answered, but not with what was asked.
class DriveError : public MurafelError {
  public:
    DriveError(const std::string& message, int status, std::string reason);
    int status() const { return status_; }
    const std::string& reason() const { return reason_; }

  private:
    int status_;
    std::string reason_;
};

// Google no longer accepts the account's tokens: the user must sign in again.
class AuthRequiredError : public MurafelError {
  public:
    explicit AuthRequiredError(std::string reason);
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

struct DriveFile {
    std::string id;
    std::string name;
    std::optional<std::string> headRevisionId;
    Time modifiedTime{};
    bool trashed = false;
    std::optional<double> size;
    bool operator==(const DriveFile&) const = default;
};

// The Drive copy changed elsewhere since this device last uploaded it.
class DriveConflictError : public MurafelError {
  public:
    DriveConflictError(std::string fileId, std::optional<std::string> expectedRevision,
                       DriveFile remote);
    const std::string& fileId() const { return fileId_; }
    const std::optional<std::string>& expectedRevision() const { return expectedRevision_; }
    const DriveFile& remote() const { return remote_; }

  private:
    std::string fileId_;
    std::optional<std::string> expectedRevision_;
    DriveFile remote_;
};

// No answer from Drive at all.
class DriveOfflineError : public MurafelError {
  public:
    explicit DriveOfflineError(std::string cause);
    const std::string& cause() const { return cause_; }

  private:
    std::string cause_;
};

// "Inicio de sesión cancelado", or "No se pudo iniciar sesión: {reason}".
class SignInFailed : public MurafelError {
  public:
    SignInFailed(std::string reason, bool cancelled);
    const std::string& reason() const { return reason_; }
    bool cancelled() const { return cancelled_; }

  private:
    std::string reason_;
    bool cancelled_;
};

// ---- records ----

struct DriveAccountInfo {
    std::optional<std::string> displayName;
    std::optional<std::string> emailAddress;
    std::optional<std::string> photoLink;
    bool operator==(const DriveAccountInfo&) const = default;
};

struct DriveProjectListing {
    std::string fileId;
    std::string name;  // without ".murafel"
    Time modifiedAt{};
    std::optional<double> sizeBytes;
    bool operator==(const DriveProjectListing&) const = default;
};

struct RemoteRef {
    std::string fileId;
    std::optional<std::string> headRevisionId;
    Time modifiedTime{};
    bool operator==(const RemoteRef&) const = default;
};

struct OAuthTokens {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    long long expiresAt = 0;  // milliseconds since 1970
    std::string scope;
    bool operator==(const OAuthTokens&) const = default;
};

// ---- sync status ----

namespace sync {
struct Synced {
    long long at = 0;  // milliseconds since 1970; 0 before the first upload
    bool operator==(const Synced&) const = default;
};
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Uploading {
    bool operator==(const Uploading&) const = default;
};
struct Offline {
    long long since = 0;
    int attempts = 0;
    // What Drive answered (its error's own headline, "Drive respondió 503"), when it answered:
    // empty when there was no answer at all.
    std::string cause;
    bool operator==(const Offline&) const = default;
};
struct Conflict {
    std::string fileId;
    std::optional<std::string> expectedRevision;
    DriveFile remote;
    std::string message;
    bool operator==(const Conflict&) const = default;
};
struct Auth {
    bool operator==(const Auth&) const = default;
};
struct Local {
    std::string reason;
    bool operator==(const Local&) const = default;
};
}  // namespace sync

using SyncStatus = std::variant<sync::Synced, sync::Pending, sync::Uploading, sync::Offline,
                                sync::Conflict, sync::Auth, sync::Local>;

struct KeepLocal {};
struct KeepRemote {};
struct KeepBoth {
    std::string name;
};
using ConflictChoice = std::variant<KeepLocal, KeepRemote, KeepBoth>;

// What the banner says of a status.
struct DriveNotice {
    std::string level;  // "ok", "info", "warning", "danger"
    std::string headline;
    std::string detail;
    std::string action;  // "none", "retryNow", "resolveConflict", "signIn"
    bool persistent = false;
    bool operator==(const DriveNotice&) const = default;
};

inline constexpr long long kOfflineWarningMs = 60'000;

DriveNotice driveNotice(const SyncStatus& status, long long nowMs);

// "{name} (copia de este dispositivo {dd}-{mm} {hh}:{mi})" in local time.
std::string conflictCopyName(const std::optional<std::string>& projectName, Time now);

// The Drive file name of a project: its name trimmed ("Sin título" when empty), \ / : * ? " < > |
// replaced by "-", cut to 120 characters, then ".murafel".
std::string driveFileName(const std::optional<std::string>& projectName);
// A listed file's name without a final ".murafel" in any case.
std::string listedProjectName(const std::string& driveName);

inline constexpr const char* kReasonSignedOut = "no has iniciado sesión en Google";
inline constexpr const char* kReasonDeleted = "lo has borrado de Drive";

}  // namespace murafel
