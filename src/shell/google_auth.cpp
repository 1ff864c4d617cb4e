/*
 * Signs the user in to Google through the browser and keeps the refresh token in the keychain
 * between runs. signIn starts a local listener, opens the authorization page, waits for the
 * redirect and exchanges its code for tokens. restore rebuilds an account from the stored token
 * without contacting Google, and signOut uses it to get the token it revokes before forgetting it.
 * The Drive folder id is an extra: failing to read it never fails a sign-in.
 */
#include "shell/google_auth.h"

#include "net/background.h"

namespace murafel {

// The services are held by reference, so they must outlive this object and its unfinished
// coroutines.
GoogleAuth::GoogleAuth(DriveService& service, Keychain& keychain, OAuthLoopback& loopback,
                       DriveLinkStore& links, std::function<bool(const std::string&)> openBrowser)
    : service_(service),
      keychain_(keychain),
      loopback_(loopback),
      links_(links),
      openBrowser_(std::move(openBrowser)) {}

Async<std::shared_ptr<GoogleAccount>> GoogleAuth::restore() {
    std::optional<std::string> stored;
    try {
        stored = co_await keychain_.get(kRefreshTokenKey);
    } catch (const std::exception&) {
        co_return nullptr;  // signed out, and nothing shown
    }
    if (!stored) co_return nullptr;
    auto account = std::make_shared<GoogleAccount>();
    // The keychain holds just the refresh token, so the other fields start empty or zero.
    account->tokens = OAuthTokens{"", *stored, 0, ""};
    try {
        account->folderId = links_.folderId();
    } catch (const std::exception&) {
    }
    co_return account;
}

Async<std::shared_ptr<GoogleAccount>> GoogleAuth::signIn(std::optional<bool> forceConsent) {
    // The listener comes first because its port is part of the redirect address.
    const int port = loopback_.start();
    try {
        const std::string redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/oauth";
        // The challenge travels in the browser's address; the verifier stays here until the code
        // is exchanged.
        const PkcePair pkce = makePkce();
        const std::string state = makeOAuthState();
        // With no choice from the caller, consent is forced when no refresh token is stored, since
        // Google may otherwise omit it for an account that has already agreed. An unreadable
        // keychain counts as having none.
        if (!forceConsent) {
            bool stored = false;
            try {
                stored = (co_await keychain_.get(kRefreshTokenKey)).has_value();
            } catch (const std::exception&) {
            }
            forceConsent = !stored;
        }
        const std::string address =
            authorizationUrl(service_.endpoints().auth, service_.client(), redirectUri,
                             pkce.challenge, state, *forceConsent);
        if (openBrowser_) openBrowser_(address);

        // The wait blocks on the listener: it runs on a worker.
        std::string redirect;
        try {
            const int seconds = waitSeconds;
            auto waiting = onWorker([this, seconds, state] {
                return loopback_.wait(seconds, [state](const std::string& redirect) {
                    return redirectHasState(redirect, state);
                });
            });
            redirect = co_await waiting;
        } catch (const OAuthCancelled&) {
            co_return nullptr;  // the user stopped waiting for the browser
        }

        // Three outcomes: a code to exchange, a cancellation that gives a null account, or an
        // error thrown as SignInFailed.
        const RedirectResult result = parseRedirect(redirect, state);
        if (!result.ok) {
            if (result.cancelled) co_return nullptr;
            throw SignInFailed(result.error, false);
        }
        const OAuthTokens tokens =
            co_await Async<OAuthTokens>::fromCallbacks([&](auto done, auto failed) {
                // OAuth requires the same redirect address here as in the authorization request.
                service_.exchangeCode(result.code, pkce.verifier, redirectUri, done, failed);
            });
        // An answer without a refresh token leaves the stored one in place.
        if (tokens.refreshToken) co_await keychain_.set(kRefreshTokenKey, *tokens.refreshToken);
        auto account = std::make_shared<GoogleAccount>();
        account->tokens = tokens;
        try {
            account->folderId = links_.folderId();
        } catch (const std::exception&) {
        }
        co_return account;
    } catch (...) {
        loopback_.cancel();
        throw;
    }
}

Async<void> GoogleAuth::signOut() {
    // Revoking comes before removal because the token is read from the keychain. With nothing
    // stored it is skipped, and the local clearing still runs.
    if (auto account = co_await restore()) {
        co_await Async<void>::fromCallbacks(
            [&](auto done, auto) { service_.revoke(account->tokens, done); });
    }
    // A keychain failure is held back so that the folder id is cleared too, and is rethrown at the
    // end.
    std::exception_ptr failure;
    try {
        co_await keychain_.remove(kRefreshTokenKey);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        links_.clearFolderId();
    } catch (const std::exception&) {
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace murafel
