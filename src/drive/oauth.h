#pragma once

// The pieces of Google sign-in that need no network: PKCE, the state, the authorization
// address, reading the redirect, the token forms and reading the token endpoint's answer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/drive_types.h"

namespace murafel {

inline constexpr const char* kDriveScope = "https://www.googleapis.com/auth/drive.file";
inline constexpr const char* kRefreshTokenKey = "google-refresh-token";
inline constexpr const char* kKeychainService = "com.murafel.app";

struct GoogleClientConfig {
    std::string clientId;
    std::optional<std::string> clientSecret;  // sent only when present
};

// RFC 4648 base64url without padding.
std::string base64Url(std::string_view bytes);

struct PkcePair {
    std::string verifier;   // 43 characters
    std::string challenge;  // 43 characters: base64url of the verifier's SHA-256
};
// From a cryptographically secure source.
PkcePair makePkce();
PkcePair pkceFor(std::string verifier);
std::string makeOAuthState();  // 22 characters

// Percent-encoding of everything but the unreserved characters of RFC 3986.
std::string urlEncode(std::string_view text);
// "k1=v1&k2=v2", each side encoded.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

std::string authorizationUrl(const std::string& authEndpoint, const GoogleClientConfig& client,
                             const std::string& redirectUri, const std::string& challenge,
                             const std::string& state, bool forceConsent);

struct RedirectResult {
    bool ok = false;
    std::string code;
    std::string error;
    bool cancelled = false;
    bool operator==(const RedirectResult&) const = default;
};
// The state is compared before the error is looked at.
RedirectResult parseRedirect(std::string_view address, std::string_view expectedState);
// True when the redirect is readable and carries exactly this state: the listener waits on
// through any other, so another local user cannot end or answer this sign-in.
bool redirectHasState(std::string_view address, std::string_view expectedState);

std::string exchangeForm(const GoogleClientConfig& client, const std::string& code,
                         const std::string& verifier, const std::string& redirectUri);
std::string refreshForm(const GoogleClientConfig& client, const std::string& refreshToken);

// Reads the token endpoint's answer. Throws AuthRequiredError for "invalid_grant" and
// "unauthorized_client", DriveError for other refusals and for an answer without a token.
OAuthTokens readTokenAnswer(int status, std::string_view body, long long nowMs,
                            const std::optional<std::string>& refreshTokenUsed);

// True when the access token must be refreshed before use (it ends within a minute).
bool needsRefresh(const OAuthTokens& tokens, long long nowMs);

}  // namespace murafel
