// The Drive client over the real HTTP client, against the fake Google: the requests as Drive
// receives them, the revision check, and every fault a network and Google show, mapped to the
// errors the sync engine reacts to.

#include "drive/drive_service.h"

#include <gtest/gtest.h>

#include "drive/fake_google.h"
#include "drive/sync_queue.h"
#include "net/qt_http_client.h"
#include "net/service_addresses.h"
#include "net/url_allow_list.h"
#include "wait_for.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::awaitResult;
using testing::FakeGoogle;

// The order of the members matters, since they are initialised from top to bottom: the HTTP client
// needs the fake's address, the service needs the client and the clock, and signing in already
// makes a request through the service. They are destroyed in reverse, so the fake server outlives
// those that talk to it.
class DriveServiceTest : public ::testing::Test {
  protected:
    FakeGoogle google;
    std::unique_ptr<QtHttpClient> http = client(5000ms);
    // Milliseconds. The service reads it through the lambda at each call, so a test moves time by
    // assigning to it and never has to wait for a token to age.
    long long clock = 1'800'000'000'000;
    DriveService service{
        *http, GoogleClientConfig{"cliente-de-prueba", std::nullopt},
        GoogleEndpoints{google.base(), google.base(), google.base(), google.base()},
        [this] { return clock; }};
    std::shared_ptr<GoogleAccount> account = signedIn();

    // All the Google addresses are turned to the fake before the allow list is made from them, so
    // the list covers the fake's address. The stall time is a parameter because the fault test
    // needs a much shorter one.
    std::unique_ptr<QtHttpClient> client(std::chrono::milliseconds stall) {
        ServiceAddresses addresses = builtInServiceAddresses();
        addresses.drive = addresses.googleToken = addresses.googleRevoke = addresses.googleAuth =
            google.base();
        HttpClientOptions options;
        options.allowList = UrlAllowList::forServices(addresses);
        options.stallTimeout = stall;
        return std::make_unique<QtHttpClient>(std::move(options));
    }

    // An account as a sign-in leaves it: a refresh token the fake knows and a fresh access token.
    std::shared_ptr<GoogleAccount> signedIn() {
        // 43 characters is the shortest verifier PKCE allows. The challenge goes in when the code
        // is issued and the verifier when it is exchanged, so the two must come from the same
        // pair; the redirect must match in both steps too.
        const auto pkce = pkceFor(std::string(43, 'v'));
        const std::string redirect = "http://127.0.0.1:1/oauth";
        const std::string code = google.issueCode(pkce.challenge, redirect);
        auto a = std::make_shared<GoogleAccount>();
        // awaitResult turns the pair of callbacks into a returned value or a thrown error, which
        // is why the tests can use try and EXPECT_THROW on calls that answer later.
        a->tokens = awaitResult<OAuthTokens>([&](auto done, auto failed) {
            service.exchangeCode(code, pkce.verifier, redirect, done, failed);
        });
        return a;
    }

    std::vector<DriveProjectListing> list() {
        return awaitResult<std::vector<DriveProjectListing>>(
            [&](auto done, auto failed) { service.listProjects(account, done, failed); });
    }
    std::string folder() {
        return awaitResult<std::string>(
            [&](auto done, auto failed) { service.folder(account, done, failed); });
    }
    // `known` is the file and revision this device last saw, or empty when the project has no link
    // to Drive yet. `force` skips the comparison with the revision Drive holds now.
    DriveFile upload(const std::optional<RemoteRef>& known, const std::string& projectId,
                     const std::string& content, bool force = false) {
        const std::string folderId = folder();
        auto bytes = std::make_shared<const Bytes>(content.begin(), content.end());
        return awaitResult<DriveFile>([&](auto done, auto failed) {
            service.uploadProject(account, known, folderId, projectId, "Portada.murafel", bytes,
                                  force, done, failed);
        });
    }
    // The revision is the one in the given answer, so a ref made from an older answer goes stale
    // as soon as someone else uploads.
    static RemoteRef ref(const DriveFile& f) { return {f.id, f.headRevisionId, f.modifiedTime}; }
};

TEST_F(DriveServiceTest,
       TheAppFolderIsFoundOrCreatedOnceAndTheListingKeepsOnlyProjectsNewestFirst) {
    const std::string id = folder();
    EXPECT_EQ(folder(), id);
    EXPECT_EQ(google.count("POST", "/drive/v3/files?"), 1);  // created once, then cached

    // Added from oldest to newest, while the listing must come back the other way round. The text
    // file sits between them to show that it is filtered out by its extension.
    google.addProjectFile("Viejo.murafel", "p1", "a");
    google.addProjectFile("NOTAS.txt", "p2", "b");
    google.addProjectFile("Nuevo.MURAFEL", "p3", "c");
    const auto listed = list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Nuevo");
    EXPECT_EQ(listed[1].name, "Viejo");
    EXPECT_EQ(listed[0].sizeBytes, 1.0);

    // A second account object (another start of the program) finds the folder instead of making
    // one.
    account->folderId.reset();
    EXPECT_EQ(folder(), id);
    EXPECT_EQ(google.count("POST", "/drive/v3/files?"), 1);
}

TEST_F(DriveServiceTest, UploadsCreateThenUpdateWithTheRevisionCheck) {
    const DriveFile created = upload(std::nullopt, "proj-1", "uno");
    const auto& stored = google.files.at(created.id);
    EXPECT_EQ(stored.content, "uno");
    EXPECT_EQ(stored.appProperties.at("murafelProjectId"), "proj-1");
    EXPECT_EQ(stored.parents, std::vector<std::string>{folder()});
    EXPECT_EQ(stored.mimeType, "application/vnd.murafel.project+zip");

    // The revision in the ref is still the current one, so the write goes ahead, keeps the file id
    // and yields a new revision.
    const DriveFile updated = upload(ref(created), "proj-1", "dos");
    EXPECT_EQ(updated.id, created.id);
    EXPECT_NE(updated.headRevisionId, created.headRevisionId);
    EXPECT_EQ(google.files.at(created.id).content, "dos");

    // Another device uploads: the next upload from the old revision is a conflict, nothing written.
    google.uploadElsewhere(created.id, "de otro");
    try {
        // `updated` carries the revision from before the other device wrote, so it no longer
        // matches. The error has to bring the file, the revision expected here and the one now on
        // Drive, and the content must stay "de otro".
        upload(ref(updated), "proj-1", "tres");
        FAIL() << "expected a conflict";
    } catch (const DriveConflictError& e) {
        EXPECT_EQ(e.fileId(), created.id);
        EXPECT_EQ(e.expectedRevision(), updated.headRevisionId);
        EXPECT_EQ(e.remote().headRevisionId, google.files.at(created.id).headRevisionId);
    }
    EXPECT_EQ(google.files.at(created.id).content, "de otro");
    // Forced (the user chose this device's version): written over.
    upload(ref(updated), "proj-1", "tres", true);
    EXPECT_EQ(google.files.at(created.id).content, "tres");
}

TEST_F(DriveServiceTest, AProjectAlreadyOnDriveWithoutALinkIsAConflictAndATrashedCopyIsNotRevived) {
    const std::string existing =
        google.addProjectFile("Portada.murafel", "proj-2", "otro dispositivo");
    try {
        // With no ref there is no revision to compare, so the file can only be found through its
        // project id. That there was no expected revision shows in the error as an empty value and
        // in its text as "(ninguna)".
        upload(std::nullopt, "proj-2", "este");
        FAIL() << "expected a conflict";
    } catch (const DriveConflictError& e) {
        EXPECT_EQ(e.fileId(), existing);
        EXPECT_EQ(e.expectedRevision(), std::nullopt);
        EXPECT_NE(std::string(e.what()).find("(ninguna)"), std::string::npos);
    }
    EXPECT_EQ(google.files.at(existing).content, "otro dispositivo");

    google.files.at(existing).trashed = true;
    // The ref carries the current revision, so a mismatch cannot be the reason for the new file:
    // being in the trash is enough. The old copy keeps its content, and the upload gets another
    // id.
    const DriveFile fresh =
        upload(RemoteRef{existing, google.files.at(existing).headRevisionId, {}}, "proj-2", "este");
    EXPECT_NE(fresh.id, existing);
    EXPECT_EQ(google.files.at(existing).content, "otro dispositivo");
    EXPECT_EQ(google.files.at(fresh.id).content, "este");
}

TEST_F(DriveServiceTest, DownloadBringsTheBytesAndTheRevisionTrashMarksTheFile) {
    // The length 10 is 2 control bytes, 7 letters and the 0xff. The zero would cut a C string
    // short and 0xff is not valid UTF-8, so any handling of the download as text would show.
    const std::string id =
        google.addProjectFile("Portada.murafel", "p", std::string("\0\1binario\xff", 10));
    const auto [bytes, file] = awaitResult<std::pair<Bytes, DriveFile>>(
        [&](auto done, auto failed) { service.download(account, id, done, failed); });
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0\1binario\xff", 10));
    EXPECT_EQ(file.headRevisionId, google.files.at(id).headRevisionId);

    const DriveFile trashed = awaitResult<DriveFile>(
        [&](auto done, auto failed) { service.trash(account, id, done, failed); });
    EXPECT_TRUE(trashed.trashed);
    // The trashed file was the only one in this test's fake, so the empty list shows that trashed
    // files are left out.
    EXPECT_TRUE(list().empty());
}

TEST_F(DriveServiceTest, TheAccessTokenIsRefreshedAMinuteBeforeItEndsAndARevokedOneAsksForSignIn) {
    const std::string first = account->tokens.accessToken;
    // 61 seconds before the end the token is still used; at 59 seconds it is replaced. The limit
    // of one minute lies between the two.
    clock = account->tokens.expiresAt - 61'000;
    list();
    EXPECT_EQ(account->tokens.accessToken, first);
    clock = account->tokens.expiresAt - 59'000;
    list();
    EXPECT_NE(account->tokens.accessToken, first);
    // One request comes from the sign-in in the fixture and one from the refresh, so the first
    // list() did not ask for a token.
    EXPECT_EQ(google.count("POST", "/token"), 2);  // the exchange, one refresh

    // Revoked elsewhere (the user removed the app's access): the refresh fails as "sign in again".
    awaitResult<bool>(
        [&](auto done, auto) { service.revoke(account->tokens, [done] { done(true); }); });
    // The refresh above has already put a new end time in the account. Moving the clock there
    // makes another refresh necessary, and this is the one that must be turned down.
    clock = account->tokens.expiresAt;
    EXPECT_THROW(list(), AuthRequiredError);
}

struct FaultCase {
    const char* name;
    Answer answer;
    // Says which kind of exception must arrive. The status is compared only for Drive errors and
    // the reason for Drive and Auth, so the Offline rows carry 0 and an empty text just to fill
    // the fields.
    enum { Drive, Auth, Offline } kind;
    int status;
    const char* reason;
    bool transient;
};

TEST_F(DriveServiceTest, FaultsBecomeTheErrorsTheSyncReactsTo) {
    // The delay of 2000 ms lies between the two stall limits: too long for the 500 ms client used
    // below, but short enough for the fixture's 5000 ms one.
    Answer slow = testing::json("{}");
    slow.delay = 2000ms;
    Answer truncated = testing::json(R"({"id":"x","name":"a.murafel"})");
    // More bytes are announced than are sent, so the transfer ends early. It must count as a lost
    // connection even though the part that arrived is complete JSON.
    truncated.declaredLength = 4096;
    Answer notJsonError = testing::json("<html>Bad Gateway</html>", 502);
    // The status alone does not settle whether a retry makes sense: the two 403 rows differ only
    // in their reason, the rate limit being transient and the missing permission not. A 502 with
    // an HTML body has no reason to read, yet its status still makes it transient.
    const FaultCase cases[] = {
        {"server error", FakeGoogle::driveError(500, "backendError"), FaultCase::Drive, 500,
         "backendError", true},
        {"unavailable", FakeGoogle::driveError(503, "backendError"), FaultCase::Drive, 503,
         "backendError", true},
        {"too many", FakeGoogle::driveError(429, "rateLimitExceeded"), FaultCase::Drive, 429,
         "rateLimitExceeded", true},
        {"user rate", FakeGoogle::driveError(403, "userRateLimitExceeded"), FaultCase::Drive, 403,
         "userRateLimitExceeded", true},
        {"forbidden", FakeGoogle::driveError(403, "insufficientFilePermissions"), FaultCase::Drive,
         403, "insufficientFilePermissions", false},
        {"not json", notJsonError, FaultCase::Drive, 502, "desconocido", true},
        {"unauthorised", FakeGoogle::driveError(401, "authError"), FaultCase::Auth, 401,
         "authError", false},
        {"dropped", FakeGoogle::dropped(), FaultCase::Offline, 0, "", true},
        {"truncated", truncated, FaultCase::Offline, 0, "", true},
        {"stalled", slow, FaultCase::Offline, 0, "", true},
    };
    const auto impatientHttp = client(500ms);
    // A second service with the same client settings, endpoints and clock, so that it can use the
    // account signed in through the first one.
    DriveService impatient{*impatientHttp, service.client(), service.endpoints(),
                           [this] { return clock; }};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        google.failNext(FakeGoogle::driveCalls(), c.answer);
        // The error is stored first and sorted by type afterwards. A call that succeeds by mistake
        // is thus caught by the ASSERT and does not slip past all the handlers.
        std::exception_ptr error;
        try {
            awaitResult<std::vector<DriveProjectListing>>(
                [&](auto done, auto failed) { impatient.listProjects(account, done, failed); });
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const DriveError& e) {
            // Each handler checks the kind first, so an error that arrives as the wrong type fails
            // even if its other details would match.
            EXPECT_EQ(c.kind, FaultCase::Drive);
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(isTransientDriveFailure(e), c.transient);
        } catch (const AuthRequiredError& e) {
            EXPECT_EQ(c.kind, FaultCase::Auth);
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_STREQ(e.what(), "Hace falta iniciar sesión de nuevo: authError");
        } catch (const DriveOfflineError& e) {
            EXPECT_EQ(c.kind, FaultCase::Offline);
            EXPECT_TRUE(isTransientDriveFailure(e));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected " << e.what();
        }
        // A fault that was not used up would otherwise strike in the next case and be reported
        // under its name.
        google.clearFaults();
    }
    // A success whose body is not JSON is the parser's error, not a Drive status.
    google.failNext(FakeGoogle::driveCalls(), testing::json("no es json"));
    // Any exception will do: the test fixes that a broken success is not taken for an empty list,
    // and leaves the type to the JSON parser.
    EXPECT_ANY_THROW(list());
}

}  // namespace
}  // namespace murafel
