// The parts of Google sign-in that need no network.

#include "drive/oauth.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

// The bytes fb ff would be "+/8=" in ordinary base64. They show both replaced characters and the
// dropped padding in one case.
TEST(OAuth, Base64UrlHasNoPaddingAndTheUrlAlphabet) {
    const struct {
        std::string bytes;
        std::string encoded;
    } cases[] = {
        {"", ""},        {"f", "Zg"},         {"fo", "Zm8"},
        {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {"\xff\xfe\xfd\xfc", "__79_A"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Url(c.bytes), c.encoded);
    // Each character carries six bits, so 32 bytes need 43 characters (256 / 6 rounded up) and 16
    // bytes need 22.
    EXPECT_EQ(base64Url(std::string(32, 'x')).size(), 43u);
    EXPECT_EQ(base64Url(std::string(16, 'x')).size(), 22u);
}

TEST(OAuth, PkceAndStateAreFreshAndOfTheRightShape) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(pkceFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk").challenge,
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // 43 characters is what 32 bytes give in this encoding, and also the shortest verifier that
    // PKCE allows. Two calls must differ, since a repeated verifier would tie separate sign-ins
    // together.
    const PkcePair a = makePkce();
    const PkcePair b = makePkce();
    EXPECT_EQ(a.verifier.size(), 43u);
    EXPECT_EQ(a.challenge.size(), 43u);
    EXPECT_NE(a.verifier, b.verifier);
    // The challenge must follow from the verifier alone, because the server recomputes it from the
    // verifier when the code is exchanged.
    EXPECT_EQ(pkceFor(a.verifier).challenge, a.challenge);
    const std::string state = makeOAuthState();
    EXPECT_EQ(state.size(), 22u);
    // None of these characters may appear, since they have a meaning in URLs and the state travels
    // in a query.
    EXPECT_EQ(state.find_first_of("=+/"), std::string::npos);
    EXPECT_NE(state, makeOAuthState());
}

TEST(OAuth, TheAuthorizationAddressAsksForConsentOnlyWhenTold) {
    const GoogleClientConfig client{"cliente 1", std::nullopt};
    // The whole address is compared, so the order of the parameters counts too. The space in the
    // client id must become %20, not a plus sign, and the redirect address is escaped down to its
    // colons and slashes.
    const std::string base =
        "https://auth.example/o/oauth2/v2/"
        "auth?client_id=cliente%201&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Foauth"
        "&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file&code_"
        "challenge=RETO"
        "&code_challenge_method=S256&state=ESTADO&access_type=offline&include_granted_scopes=true";
    EXPECT_EQ(authorizationUrl("https://auth.example", client, "http://127.0.0.1:5000/oauth",
                               "RETO", "ESTADO", false),
              base);
    EXPECT_EQ(authorizationUrl("https://auth.example", client, "http://127.0.0.1:5000/oauth",
                               "RETO", "ESTADO", true),
              base + "&prompt=consent");
}

TEST(OAuth, ReadsTheRedirectComparingTheStateFirst) {
    // The expected values are success, code, error and whether the user cancelled. Only
    // access_denied with the right state counts as cancelled: with another state the same error is
    // reported as a state mismatch. A broken escape such as %G1 and an address without scheme and
    // host are both unreadable.
    const struct {
        const char* address;
        RedirectResult expected;
    } cases[] = {
        {"http://127.0.0.1/oauth?state=S&code=4%2F0A", {true, "4/0A", "", false}},
        {"http://127.0.0.1/oauth?code=c&state=S&scope=x", {true, "c", "", false}},
        {"http://127.0.0.1/oauth?state=S&error=access_denied", {false, "", "access_denied", true}},
        {"http://127.0.0.1/oauth?state=S&error=server_error", {false, "", "server_error", false}},
        {"http://127.0.0.1/oauth?state=OTRO&error=access_denied",
         {false, "", "state no coincide", false}},
        {"http://127.0.0.1/oauth?code=c", {false, "", "state no coincide", false}},
        {"http://127.0.0.1/oauth?state=S", {false, "", "redirect sin código", false}},
        {"http://127.0.0.1/oauth?state=S&code=%G1", {false, "", "redirect ilegible", false}},
        {"/oauth?state=S&code=c", {false, "", "redirect ilegible", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRedirect(c.address, "S"), c.expected) << c.address;
}

TEST(OAuth, TokenFormsCarryTheSecretOnlyWhenThereIsOne) {
    // Without a secret the field is left out altogether instead of being sent empty. The slash in
    // the code must be escaped, or the server would read a different form.
    EXPECT_EQ(exchangeForm({"id", std::nullopt}, "c/1", "v", "http://127.0.0.1:5/oauth"),
              "client_id=id&code=c%2F1&code_verifier=v&grant_type=authorization_code&redirect_uri="
              "http%3A%2F%2F127.0.0.1%3A5%2Foauth");
    EXPECT_EQ(refreshForm({"id", "s3"}, "r"),
              "client_id=id&refresh_token=r&grant_type=refresh_token&client_secret=s3");
}

TEST(OAuth, ReadsTheTokenAnswer) {
    const long long now = 1'000'000;
    // The last argument is the refresh token already in use, absent on a first sign-in. A lifetime
    // of 100 seconds becomes 100'000 milliseconds after now.
    OAuthTokens tokens = readTokenAnswer(
        200, R"({"access_token":"a","refresh_token":"r","expires_in":100,"scope":"s"})", now,
        std::nullopt);
    EXPECT_EQ(tokens, (OAuthTokens{"a", "r", now + 100'000, "s"}));
    tokens = readTokenAnswer(200, R"({"access_token":"a"})", now, std::string("viejo"));
    EXPECT_EQ(tokens.expiresAt, now + 3'600'000) << "an hour when the answer does not say";
    EXPECT_EQ(tokens.refreshToken, "viejo") << "a refresh keeps the token it used";
    EXPECT_EQ(tokens.scope, kDriveScope);
    EXPECT_EQ(readTokenAnswer(200, R"({"access_token":"a"})", now, std::nullopt).refreshToken,
              std::nullopt);

    // These two error codes mean that trying again cannot help and the user must sign in, so they
    // get an error type of their own.
    EXPECT_THROW(readTokenAnswer(400, R"({"error":"invalid_grant"})", now, std::nullopt),
                 AuthRequiredError);
    EXPECT_THROW(readTokenAnswer(401, R"({"error":"unauthorized_client"})", now, std::nullopt),
                 AuthRequiredError);
    // The message takes Google's description when there is one and "desconocido" when the body
    // cannot be read. A 200 without an access token is an error as well.
    const struct {
        int status;
        const char* body;
        const char* message;
    } refusals[] = {
        {400, R"({"error":"invalid_request","error_description":"falta algo"})",
         "Google rechazó la petición: falta algo"},
        {500, "<html>", "Google rechazó la petición: desconocido"},
        {200, R"({"token_type":"Bearer"})", "Google no devolvió access_token"},
        {200, "no es json", "Google no devolvió access_token"},
    };
    for (const auto& r : refusals) {
        try {
            readTokenAnswer(r.status, r.body, now, std::nullopt);
            // Reached only if nothing was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << r.body;
        } catch (const DriveError& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

TEST(OAuth, TokenLifetimesOutOfRangeAreHeldWithinAYear) {
    // Lifetimes past a long long of milliseconds were undefined behaviour.
    const long long now = 1'700'000'000'000;
    // 31'536'000'000 milliseconds. Longer lifetimes are cut to this and negative ones raised to
    // zero, while 3599.5 seconds keeps its half and gives 3'599'500.
    const long long year = 365LL * 24 * 3600 * 1000;
    const struct {
        const char* expiresIn;
        long long expiresAt;
    } cases[] = {
        {"3599.5", now + 3'599'500},
        {"1e300", now + year},
        {"9223372036854775807", now + year},
        {"18446744073709551615", now + year},
        {"-1e300", now},
        {"-5", now},
        {"0", now},
    };
    for (const auto& c : cases) {
        // The number is pasted in as text so that the parser sees it exactly as written, including
        // values no long long can hold.
        const std::string body =
            std::string(R"({"access_token":"a","expires_in":)") + c.expiresIn + "}";
        const OAuthTokens tokens = readTokenAnswer(200, body, now, std::nullopt);
        EXPECT_EQ(tokens.expiresAt, c.expiresAt) << c.expiresIn;
        // Exactly 60'000 milliseconds left already counts as due. A lifetime of zero or less ends
        // at now, so such a token is refreshed before its first use.
        EXPECT_TRUE(needsRefresh(tokens, now) == (c.expiresAt - now <= 60'000)) << c.expiresIn;
    }
}

TEST(OAuth, RefreshesTokensThatEndWithinAMinute) {
    const long long now = 10'000'000;
    // One second to either side of the one-minute margin. The last case has an empty access token,
    // which asks for a refresh.
    EXPECT_TRUE(needsRefresh({"a", "r", now + 59'000, ""}, now));
    EXPECT_FALSE(needsRefresh({"a", "r", now + 61'000, ""}, now));
    EXPECT_TRUE(needsRefresh({"", "r", 0, ""}, now)) << "a restored account refreshes first";
}

}  // namespace
}  // namespace murafel
