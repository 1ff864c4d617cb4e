#pragma once

// The application's Drive services: Google sign-in with the system browser, the loopback
// listener and the keychain; the Drive client over the program's HTTP client; packing on a
// worker thread; Qt's timers for the upload queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editing/drive_sync.h"
#include "net/service_addresses.h"
#include "shell/google_auth.h"

namespace murafel {

// The names the Google client is read under: build settings, overridden by environment
// variables of the same names.
inline constexpr std::string_view kGoogleClientIdSetting = "MURAFEL_GOOGLE_CLIENT_ID";
inline constexpr std::string_view kGoogleClientSecretSetting = "MURAFEL_GOOGLE_CLIENT_SECRET";

// The Google client the build was made with, overridden by the environment; none without a
// client id, and then Drive is off.
std::optional<GoogleClientConfig> googleClientFromEnvironment();

// What every screen says while Drive is off: `lead` ("Falta configurar el cliente de Google"),
// then the settings to give, each passed through `code` (the interface sets them as code).
std::string googleClientMissingText(
    std::string_view lead, const std::function<std::string(std::string_view)>& code =
                               [](std::string_view s) { return std::string(s); });

GoogleEndpoints googleEndpoints(const ServiceAddresses& addresses);

class AppDriveHost : public DriveHost {
  public:
    // `keychain` is the system's unless another is given (tests keep the token in memory).
    AppDriveHost(HttpClient& http, GoogleClientConfig client, GoogleEndpoints endpoints,
                 const std::filesystem::path& dataFolder,
                 std::function<bool(const std::string& address)> openBrowser,
                 std::unique_ptr<Keychain> keychain = nullptr);
    ~AppDriveHost() override;

    Async<std::shared_ptr<GoogleAccount>> restore() override;
    Async<std::shared_ptr<GoogleAccount>> signIn() override;
    Async<void> signOut() override;
    void cancelSignIn() override { auth_.cancel(); }
    DriveLinkStore& links() override { return links_; }
    DriveService& service() override { return service_; }
    void inBackground(std::function<Bytes()> build, std::function<void(Bytes)> done,
                      DriveFailed failed) override;
    SyncTimers syncTimers() override;

    GoogleAuth& auth() { return auth_; }
    Keychain& keychain() { return *keychain_; }
    OAuthLoopback& loopback() { return loopback_; }
    // The upload queues' timers and clock; Qt's timers and the system clock unless set.
    void setTimers(std::function<SyncTimers()> make) { makeTimers_ = std::move(make); }

  private:
    DriveService service_;
    DriveLinkStore links_;
    std::unique_ptr<Keychain> keychain_;
    OAuthLoopback loopback_;
    GoogleAuth auth_;
    std::function<SyncTimers()> makeTimers_;
};

// The browser opener of the desktop (QDesktopServices).
bool openInBrowser(const std::string& address);

}  // namespace murafel
