/*
 * Makes the texts that a Google sign-in sends and reads the ones that come back. The challenge and
 * the state go into the authorization address; the redirect is then checked against that state and
 * yields a code, which the exchange form sends along with the verifier. The answer becomes tokens,
 * and once these near their end the refresh form's answer goes through the same reader. Nothing is
 * remembered between calls, so the caller must hold the verifier, the state and the redirect
 * address from the first step to the exchange.
 */
#include "drive/oauth.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "model/json.h"

namespace murafel {

std::string base64Url(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // This is 4n/3 rounded up, the exact length without padding: 32 bytes give 43 characters and
    // 16 give 22.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // Each group of three bytes forms 24 bits, read as four indexes of six bits from the top down.
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over needs two characters, and two bytes need three; the missing low bits
    // count as zero. A lone 0xFF gives the indexes 63 and 48, "_w".
    if (bytes.size() - i == 1) {
        const unsigned v = at(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (bytes.size() - i == 2) {
        const unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

namespace {

std::string randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // Without this check a failed call would leave the zeros the buffer started with, and the
    // verifier or state made from them would be predictable.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw SignInFailed("no hay fuente de azar segura", false);
    return bytes;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" is a space in a query; %XX is a byte. None when an escape is broken.
std::optional<std::string> urlDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie inside the text: "%4" is refused, while "%41" gives 4 * 16 + 1
            // = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            // Lands on the second digit; the loop's own step then moves past it.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// The hash covers the verifier's characters as they are sent, not the random bytes behind them,
// because the server repeats it on the text it receives. The verifier is moved out only after
// hashing.
PkcePair pkceFor(std::string verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    std::string challenge =
        base64Url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    return {std::move(verifier), std::move(challenge)};
}

PkcePair makePkce() { return pkceFor(base64Url(randomBytes(32))); }

std::string makeOAuthState() { return base64Url(randomBytes(16)); }

std::string urlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // With a signed char, a byte above 127 would be negative and the shift below would index
        // outside kHex. "ñ" in UTF-8 becomes "%C3%B1".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        out += urlEncode(key) + "=" + urlEncode(value);
    }
    return out;
}

std::string authorizationUrl(const std::string& authEndpoint, const GoogleClientConfig& client,
                             const std::string& redirectUri, const std::string& challenge,
                             const std::string& state, bool forceConsent) {
    std::vector<std::pair<std::string, std::string>> query{
        {"client_id", client.clientId},
        {"redirect_uri", redirectUri},
        {"response_type", "code"},
        {"scope", kDriveScope},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
        {"state", state},
        {"access_type", "offline"},
        {"include_granted_scopes", "true"},
    };
    // Google may leave out the refresh token when the user has consented before; asking for
    // consent again makes it issue a new one.
    if (forceConsent) query.emplace_back("prompt", "consent");
    return authEndpoint + "/o/oauth2/v2/auth?" + formEncode(query);
}

namespace {
struct RedirectFields {
    std::optional<std::string> state, error, code;
};
// The first state, error and code of a redirect's query; none when the query cannot be read.
std::optional<RedirectFields> redirectFields(std::string_view address) {
    // Only a full address is accepted, so a bare "/?code=..." from a request line counts as
    // unreadable.
    if (!address.starts_with("http://") && !address.starts_with("https://")) return std::nullopt;
    const auto question = address.find('?');
    std::string_view query =
        question == std::string_view::npos ? std::string_view{} : address.substr(question + 1);
    // A fragment is not part of the query and would otherwise stick to the last value.
    if (const auto hash = query.find('#'); hash != std::string_view::npos)
        query = query.substr(0, hash);
    RedirectFields fields;
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        const auto equals = pair.find('=');
        // With no "=" the position is npos, so the whole pair is the key and the value is empty.
        const auto key = urlDecode(pair.substr(0, equals));
        const auto value = urlDecode(equals == std::string_view::npos ? std::string_view{}
                                                                      : pair.substr(equals + 1));
        // One broken escape rejects the whole redirect, even in a parameter nobody reads.
        if (!key || !value) return std::nullopt;
        // The first value wins, so a repeated parameter cannot replace it: "state=a&state=b" reads
        // as "a".
        if (*key == "state" && !fields.state)
            fields.state = *value;
        else if (*key == "error" && !fields.error)
            fields.error = *value;
        else if (*key == "code" && !fields.code)
            fields.code = *value;
    }
    return fields;
}
}  // namespace

RedirectResult parseRedirect(std::string_view address, std::string_view expectedState) {
    const auto failed = [](std::string error, bool cancelled = false) {
        return RedirectResult{false, {}, std::move(error), cancelled};
    };
    const auto fields = redirectFields(address);
    if (!fields) return failed("redirect ilegible");
    // A missing state compares as empty text and so fails against a generated one. As this comes
    // first, neither the error nor the code of a foreign redirect is reported.
    if (fields->state.value_or("") != expectedState) return failed("state no coincide");
    // An error outranks a code in the same query. "access_denied" is the user's own refusal, so it
    // counts as cancelled.
    if (fields->error) return failed(*fields->error, *fields->error == "access_denied");
    if (fields->code) return RedirectResult{true, *fields->code, {}, false};
    return failed("redirect sin código");
}

// The outcome plays no part: a redirect with the right state and an error also gives true, and
// parseRedirect then tells what happened.
bool redirectHasState(std::string_view address, std::string_view expectedState) {
    const auto fields = redirectFields(address);
    return fields && fields->state && *fields->state == expectedState;
}

// The verifier must be the one behind the challenge, and the redirect address the same as in the
// authorization request, or Google refuses the code.
std::string exchangeForm(const GoogleClientConfig& client, const std::string& code,
                         const std::string& verifier, const std::string& redirectUri) {
    std::vector<std::pair<std::string, std::string>> fields{
        {"client_id", client.clientId}, {"code", code},
        {"code_verifier", verifier},    {"grant_type", "authorization_code"},
        {"redirect_uri", redirectUri},
    };
    if (client.clientSecret) fields.emplace_back("client_secret", *client.clientSecret);
    return formEncode(fields);
}

std::string refreshForm(const GoogleClientConfig& client, const std::string& refreshToken) {
    std::vector<std::pair<std::string, std::string>> fields{
        {"client_id", client.clientId},
        {"refresh_token", refreshToken},
        {"grant_type", "refresh_token"},
    };
    if (client.clientSecret) fields.emplace_back("client_secret", *client.clientSecret);
    return formEncode(fields);
}

OAuthTokens readTokenAnswer(int status, std::string_view body, long long nowMs,
                            const std::optional<std::string>& refreshTokenUsed) {
    Json json = Json::parse(body, nullptr, false);
    // A body that is not a JSON object is read as an empty one, so an HTML page sent with a 502
    // still ends as a DriveError carrying 502 and "desconocido".
    if (json.is_discarded() || !json.is_object()) json = Json::object();
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    if (status >= 400) {
        const std::string error = text("error").value_or("desconocido");
        if (error == "invalid_grant" || error == "unauthorized_client")
            throw AuthRequiredError(error);
        throw DriveError("Google rechazó la petición: " + text("error_description").value_or(error),
                         status, error);
    }
    const auto access = text("access_token");
    // The status is given as 200 whatever success code came, so this failure does not count as
    // transient.
    if (!access) throw DriveError("Google no devolvió access_token", 200, "sin_token");
    OAuthTokens tokens;
    tokens.accessToken = *access;
    double expiresIn = 3600;
    // Held within a year: a lifetime of 1e300 seconds does not fit the milliseconds (undefined
    // behaviour), and one below zero already means "expired".
    if (const auto it = json.find("expires_in"); it != json.end() && it->is_number())
        expiresIn = std::clamp(it->get<double>(), 0.0, 365.0 * 24 * 3600);
    // With nowMs at 1,000,000 and a lifetime of 3599 seconds, the token ends at 4,599,000.
    tokens.expiresAt = nowMs + static_cast<long long>(expiresIn * 1000);
    tokens.refreshToken = text("refresh_token");
    // Refresh answers usually carry no new refresh token; without keeping the one used, the
    // account could not refresh a second time.
    if (!tokens.refreshToken) tokens.refreshToken = refreshTokenUsed;
    tokens.scope = text("scope").value_or(kDriveScope);
    return tokens;
}

bool needsRefresh(const OAuthTokens& tokens, long long nowMs) {
    // The margin leaves time for the request itself: a token ending at 100,000 is refreshed from
    // 40,000 on.
    return tokens.expiresAt - 60'000 <= nowMs;
}

}  // namespace murafel
