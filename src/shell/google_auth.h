#pragma once

// The Google account of this device: restored from the keychain at start, signed in through the
// system browser and the loopback listener, signed out with the token revoked. The refresh token
// lives only in the keychain; access tokens only in memory; neither is ever logged or shown.

#include <functional>
#include <memory>
#include <string>

#include "drive/drive_service.h"
#include "shell/keychain.h"
#include "shell/oauth_listener.h"
#include "storage/drive_links.h"

namespace murafel {

class GoogleAuth {
  public:
    GoogleAuth(DriveService& service, Keychain& keychain, OAuthLoopback& loopback,
               DriveLinkStore& links, std::function<bool(const std::string& address)> openBrowser);

    // The remembered account (its first use refreshes the tokens), or none: no stored token, or
    // a keychain that cannot be read.
    Async<std::shared_ptr<GoogleAccount>> restore();
    // Runs the sign-in (the wait for the browser on a worker); none when the user cancels it on
    // Google's page. Fails with SignInFailed, the listener's errors, token errors.
    Async<std::shared_ptr<GoogleAccount>> signIn(std::optional<bool> forceConsent = std::nullopt);
    // Stops a sign-in waiting for the browser: it returns none.
    void cancel() { loopback_.cancel(); }
    // Revokes the remembered token (failures ignored), deletes it from the keychain and forgets
    // the app folder.
    Async<void> signOut();

    void setBrowserOpener(std::function<bool(const std::string& address)> open) {
        openBrowser_ = std::move(open);
    }

    // How long the browser may take (seconds).
    int waitSeconds = 300;

  private:
    DriveService& service_;
    Keychain& keychain_;
    OAuthLoopback& loopback_;
    DriveLinkStore& links_;
    std::function<bool(const std::string&)> openBrowser_;
};

}  // namespace murafel
