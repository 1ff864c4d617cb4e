#include "shell/google_auth.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "drive/await.h"

namespace murafel {

GoogleAuth::GoogleAuth(DriveService& service, Keychain& keychain, OAuthLoopback& loopback, DriveLinkStore& links,
                       std::function<bool(const std::string&)> openBrowser)
    : service_(service), keychain_(keychain), loopback_(loopback), links_(links), openBrowser_(std::move(openBrowser)) {}

std::shared_ptr<GoogleAccount> GoogleAuth::restore() {
    std::optional<std::string> stored;
    try {
        stored = keychain_.get(kRefreshTokenKey);
    } catch (const std::exception&) {
        return nullptr;  // signed out, and nothing shown
    }
    if (!stored) return nullptr;
    auto account = std::make_shared<GoogleAccount>();
    account->tokens = OAuthTokens{"", *stored, 0, ""};
    try {
        account->folderId = links_.folderId();
    } catch (const std::exception&) {
    }
    return account;
}

std::shared_ptr<GoogleAccount> GoogleAuth::signIn(std::optional<bool> forceConsent) {
    const int port = loopback_.start();
    try {
        const std::string redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/oauth";
        const PkcePair pkce = makePkce();
        const std::string state = makeOAuthState();
        if (!forceConsent) {
            bool stored = false;
            try {
                stored = keychain_.get(kRefreshTokenKey).has_value();
            } catch (const std::exception&) {
            }
            forceConsent = !stored;
        }
        const std::string address = authorizationUrl(service_.endpoints().auth, service_.client(), redirectUri,
                                                     pkce.challenge, state, *forceConsent);
        if (openBrowser_) openBrowser_(address);

        // The wait blocks on the listener: it runs on a worker while this thread's loop runs.
        QFutureWatcher<std::string> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<std::string>::finished, &loop, &QEventLoop::quit);
        const int seconds = waitSeconds;
        watcher.setFuture(QtConcurrent::run([this, seconds, state] {
            return loopback_.wait(seconds, [state](const std::string& redirect) { return redirectHasState(redirect, state); });
        }));
        if (!watcher.isFinished()) loop.exec();
        std::string redirect;
        try {
            redirect = watcher.future().result();  // rethrows the wait's failure
        } catch (const OAuthCancelled&) {
            return nullptr;  // the user stopped waiting for the browser
        }

        const RedirectResult result = parseRedirect(redirect, state);
        if (!result.ok) {
            if (result.cancelled) return nullptr;
            throw SignInFailed(result.error, false);
        }
        const OAuthTokens tokens = awaitResult<OAuthTokens>([&](auto done, auto failed) {
            service_.exchangeCode(result.code, pkce.verifier, redirectUri, done, failed);
        });
        if (tokens.refreshToken) keychain_.set(kRefreshTokenKey, *tokens.refreshToken);
        auto account = std::make_shared<GoogleAccount>();
        account->tokens = tokens;
        try {
            account->folderId = links_.folderId();
        } catch (const std::exception&) {
        }
        return account;
    } catch (...) {
        loopback_.cancel();
        throw;
    }
}

void GoogleAuth::signOut() {
    if (auto account = restore()) {
        QEventLoop loop;
        bool over = false;
        service_.revoke(account->tokens, [&] {
            over = true;
            loop.quit();
        });
        if (!over) loop.exec();
    }
    std::exception_ptr failure;
    try {
        keychain_.remove(kRefreshTokenKey);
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
