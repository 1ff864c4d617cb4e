/*
 * Runs sign-in, token and project-file operations against Google asynchronously, reporting through
 * a success or a failure callback. A Drive operation first gets an access token through
 * withToken(), which refreshes it if needed, then sends a request built in driveapi and reads the
 * answer under guarded(), so that a thrown error becomes a call to `failed`. The GoogleAccount is
 * shared and changed along the way: refresh() replaces its tokens and folder() remembers the
 * folder's id. Requests share one cancellation handle. Callbacks capture `this`, so the service
 * must still exist when an answer is handled.
 */
#include "drive/drive_service.h"

#include <chrono>

#include "drive/drive_api.h"

namespace murafel {

namespace {

// Runs `body`, turning what it throws into the failure callback.
template <class F>
void guarded(const DriveFailed& failed, F&& body) {
    // The try covers the success callback too when `body` calls it, so an exception thrown by a
    // caller's `done` also arrives at `failed`. It reaches no further than this call: code that
    // runs later, when an answer comes in, needs a guarded() of its own.
    try {
        body();
    } catch (...) {
        failed(std::current_exception());
    }
}

}  // namespace

DriveService::DriveService(HttpClient& http, GoogleClientConfig client, GoogleEndpoints endpoints,
                           std::function<long long()> nowMs)
    : http_(http),
      client_(std::move(client)),
      endpoints_(std::move(endpoints)),
      nowMs_(std::move(nowMs)) {}

long long DriveService::nowMs() const {
    // An empty clock function means the system clock; passing one in lets the caller control when
    // tokens count as expired.
    if (nowMs_) return nowMs_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The handle is replaced after cancelling because send() hands the current one to each request;
// keeping the cancelled one would affect the requests sent afterwards as well.
void DriveService::cancelAll() {
    cancel_.cancel();
    cancel_ = Cancellation();
}

void DriveService::send(HttpRequest request, std::function<void(HttpResult)> done) {
    http_.send(std::move(request), cancel_, std::move(done));
}

// Shared by the code exchange and the refresh, which differ in the form and in `refreshTokenUsed`,
// empty for an exchange. Both that value and the callbacks are captured by copy, since the answer
// may come after the caller has returned.
void DriveService::tokenRequest(std::string form,
                                const std::optional<std::string>& refreshTokenUsed,
                                DriveDone<OAuthTokens> done, DriveFailed failed) {
    HttpRequest request;
    request.method = "POST";
    request.url = endpoints_.token + "/token";
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.service = HttpService::GoogleSignIn;
    request.credentials = true;  // an authorization code, a refresh token or the token to revoke
    request.body.assign(form.begin(), form.end());
    send(std::move(request), [this, refreshTokenUsed, done, failed](HttpResult result) {
        guarded(failed, [&] {
            // A token request that gets no answer is passed on as it is: not "offline".
            if (const auto* error = std::get_if<HttpError>(&result)) throw *error;
            const auto& response = std::get<HttpResponse>(result);
            // The time is read when the answer is handled, not when the request was sent. The view
            // points into `result` and is valid only during this callback.
            done(readTokenAnswer(
                response.status,
                std::string_view(reinterpret_cast<const char*>(response.body.data()),
                                 response.body.size()),
                nowMs(), refreshTokenUsed));
        });
    });
}

// The verifier and the redirect address must be those of the authorization request that produced
// the code, because OAuth compares them at the exchange.
void DriveService::exchangeCode(const std::string& code, const std::string& verifier,
                                const std::string& redirectUri, DriveDone<OAuthTokens> done,
                                DriveFailed failed) {
    tokenRequest(exchangeForm(client_, code, verifier, redirectUri), std::nullopt, std::move(done),
                 std::move(failed));
}

void DriveService::refresh(const std::shared_ptr<GoogleAccount>& account,
                           DriveDone<std::string> done, DriveFailed failed) {
    // This failure is reported before refresh() returns, so a caller must be ready for its
    // callback to run inside the call.
    if (!account->tokens.refreshToken) {
        failed(std::make_exception_ptr(AuthRequiredError("no hay refresh token guardado")));
        return;
    }
    // The refresh token goes along a second time, beside the form, so that readTokenAnswer() knows
    // which one was used: Google's answer to a refresh usually does not repeat it.
    tokenRequest(
        refreshForm(client_, *account->tokens.refreshToken), account->tokens.refreshToken,
        [account, done](OAuthTokens tokens) {
            // In memory only: the keychain keeps the refresh token stored at sign-in.
            account->tokens = std::move(tokens);
            done(account->tokens.accessToken);
        },
        std::move(failed));
}

// Sends the refresh token if there is one and the access token otherwise. There is no failure
// callback: `done` runs whatever the result was, so it does not prove that the token was revoked.
void DriveService::revoke(const OAuthTokens& tokens, std::function<void()> done) {
    HttpRequest request;
    request.method = "POST";
    request.url = endpoints_.revoke + "/revoke";
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.service = HttpService::GoogleSignIn;
    request.credentials = true;  // an authorization code, a refresh token or the token to revoke
    const std::string form =
        formEncode({{"token", tokens.refreshToken.value_or(tokens.accessToken)}});
    request.body.assign(form.begin(), form.end());
    send(std::move(request), [done](HttpResult) { done(); });
}

// With a token that is still good, `done` runs before session() returns; otherwise it runs after
// the refresh is answered. This is why awaitResult() checks whether the operation is over before
// it starts its event loop.
void DriveService::session(const std::shared_ptr<GoogleAccount>& account,
                           DriveDone<std::string> done, DriveFailed failed) {
    if (needsRefresh(account->tokens, nowMs())) {
        refresh(account, std::move(done), std::move(failed));
        return;
    }
    done(account->tokens.accessToken);
}

// Wraps `next` in guarded() so that an error while building or sending a request also reaches
// `failed`. The token is passed by reference, so a lambda that outlives `next` must copy it.
void DriveService::withToken(const std::shared_ptr<GoogleAccount>& account, DriveFailed failed,
                             std::function<void(const std::string&)> next) {
    session(
        account,
        [failed, next](const std::string& token) { guarded(failed, [&] { next(token); }); },
        failed);
}

// Gives the app folder's id from the account if it is known, else by searching Drive, and creates
// the folder if the search finds none. `found` is called only when the id came from Drive, so that
// a caller can store it, and may be empty.
void DriveService::folder(const std::shared_ptr<GoogleAccount>& account,
                          DriveDone<std::string> done, DriveFailed failed,
                          std::function<void(const std::string&)> found) {
    if (account->folderId) {
        done(*account->folderId);
        return;
    }
    withToken(account, failed, [this, account, done, failed, found](const std::string& token) {
        send(driveapi::findAppFolder(endpoints_.api, token), [=, this](HttpResult result) {
            guarded(failed, [&] {
                const auto files = driveapi::filesFrom(driveapi::checkedJson(result));
                // Used by both the search and the creation. The id is stored before the callbacks
                // run, so an operation started from `done` already finds it in the account.
                const auto keep = [account, done, found](const std::string& id) {
                    account->folderId = id;
                    if (found) found(id);
                    done(id);
                };
                // The search may return several folders of that name; the first one is taken.
                if (!files.empty()) {
                    keep(files.front().id);
                    return;
                }
                send(driveapi::createAppFolder(endpoints_.api, token),
                     [keep, failed](HttpResult created) {
                         guarded(failed, [&] {
                             keep(driveapi::driveFileFrom(driveapi::checkedJson(created)).id);
                         });
                     });
            });
        });
    });
}

void DriveService::accountInfo(const std::shared_ptr<GoogleAccount>& account,
                               DriveDone<DriveAccountInfo> done, DriveFailed failed) {
    withToken(account, failed, [this, done, failed](const std::string& token) {
        send(driveapi::accountInfo(endpoints_.api, token), [done, failed](HttpResult result) {
            guarded(failed,
                    [&] { done(driveapi::accountInfoFrom(driveapi::checkedJson(result))); });
        });
    });
}

void DriveService::listProjects(const std::shared_ptr<GoogleAccount>& account,
                                DriveDone<std::vector<DriveProjectListing>> done,
                                DriveFailed failed,
                                std::function<void(const std::string&)> folderFound) {
    // The token is asked for again once the folder is known, since finding or creating it takes
    // time; if the token is still good this costs no request.
    folder(
        account,
        [this, account, done, failed](const std::string& folderId) {
            withToken(account, failed, [this, folderId, done, failed](const std::string& token) {
                send(driveapi::listFolder(endpoints_.api, token, folderId),
                     [done, failed](HttpResult result) {
                         guarded(failed, [&] {
                             done(driveapi::projectListings(
                                 driveapi::filesFrom(driveapi::checkedJson(result))));
                         });
                     });
            });
        },
        failed, std::move(folderFound));
}

void DriveService::download(const std::shared_ptr<GoogleAccount>& account,
                            const std::string& fileId, DriveDone<std::pair<Bytes, DriveFile>> done,
                            DriveFailed failed) {
    withToken(account, failed, [this, fileId, done, failed](const std::string& token) {
        // Meeting point of the two requests below, whose answers may come in either order. Their
        // callbacks share it through the shared_ptr, and `over` makes sure that one outcome at
        // most is reported.
        struct Both {
            std::optional<Bytes> bytes;
            std::optional<DriveFile> file;
            bool over = false;
        };
        auto both = std::make_shared<Both>();
        // Both requests may fail, for example with no network; the second failure is dropped here.
        // After a failure, maybeDone() does nothing even if the other half arrives.
        const auto fail = [both, failed](std::exception_ptr e) {
            if (both->over) return;
            both->over = true;
            failed(e);
        };
        // If the metadata comes first, `file` is set, `bytes` is still empty and this returns; the
        // content's answer then calls it again and finds both. Moving the values out is possible
        // because `over` is set first and rules out a second delivery.
        const auto maybeDone = [both, done] {
            if (both->over || !both->bytes || !both->file) return;
            both->over = true;
            done({std::move(*both->bytes), std::move(*both->file)});
        };
        send(driveapi::download(endpoints_.api, token, fileId),
             [both, fail, maybeDone](HttpResult result) {
                 guarded(fail, [&] {
                     // Copies the body, because checked() returns a reference into `result`, which
                     // does not outlive this callback.
                     both->bytes = driveapi::checked(result);
                     maybeDone();
                 });
             });
        send(driveapi::metadata(endpoints_.api, token, fileId),
             [both, fail, maybeDone](HttpResult result) {
                 guarded(fail, [&] {
                     both->file = driveapi::driveFileFrom(driveapi::checkedJson(result));
                     maybeDone();
                 });
             });
    });
}

void DriveService::createProjectFile(const std::shared_ptr<GoogleAccount>& account,
                                     const std::string& folderId, const std::string& projectId,
                                     const std::string& name, std::shared_ptr<const Bytes> content,
                                     DriveDone<DriveFile> done, DriveFailed failed) {
    // Everything is captured by value: the parameters are references that may be gone by the time
    // a refresh finishes. For the content this copies the pointer, not the project's bytes.
    withToken(account, failed, [=, this](const std::string& token) {
        send(driveapi::createProjectFile(endpoints_.api, token, name, folderId, projectId, content),
             [done, failed](HttpResult result) {
                 guarded(failed,
                         [&] { done(driveapi::driveFileFrom(driveapi::checkedJson(result))); });
             });
    });
}

// Chooses between updating a file and creating one. Without a known link it searches by project
// tag; with one it compares revisions first, unless `force` is set. A conflict reaches `failed` as
// a DriveConflictError and nothing is uploaded. `folderId` matters only when a file is created; an
// update leaves the file where it is.
void DriveService::uploadProject(const std::shared_ptr<GoogleAccount>& account,
                                 const std::optional<RemoteRef>& known, const std::string& folderId,
                                 const std::string& projectId, const std::string& name,
                                 std::shared_ptr<const Bytes> content, bool force,
                                 DriveDone<DriveFile> done, DriveFailed failed) {
    withToken(account, failed, [=, this](const std::string& token) {
        // `name` is always given, so updateProjectFile() takes its multipart form and a renamed
        // project changes name and content in one request.
        const auto update = [=, this](const std::string& fileId) {
            send(driveapi::updateProjectFile(endpoints_.api, token, fileId, content, name),
                 [done, failed](HttpResult result) {
                     guarded(failed,
                             [&] { done(driveapi::driveFileFrom(driveapi::checkedJson(result))); });
                 });
        };
        const auto create = [=, this] {
            createProjectFile(account, folderId, projectId, name, content, done, failed);
        };
        if (!known) {
            send(driveapi::findByProject(endpoints_.api, token, projectId), [=](HttpResult result) {
                guarded(failed, [&] {
                    const auto found = driveapi::filesFrom(driveapi::checkedJson(result));
                    if (found.empty()) {
                        create();
                    } else if (!force) {
                        // Put there by another device, or by a link this device no longer knows.
                        throw DriveConflictError(found.front().id, std::nullopt, found.front());
                    } else {
                        // Forced, the first file carrying the tag is overwritten instead of
                        // creating a second one for the same project.
                        update(found.front().id);
                    }
                });
            });
            return;
        }
        // No metadata is requested here, so neither the revision nor the trashed flag is looked
        // at.
        if (force) {
            update(known->fileId);
            return;
        }
        send(driveapi::metadata(endpoints_.api, token, known->fileId), [=](HttpResult result) {
            guarded(failed, [&] {
                const DriveFile remote = driveapi::driveFileFrom(driveapi::checkedJson(result));
                // A copy trashed elsewhere is not revived: the project gets a new file.
                if (remote.trashed) {
                    create();
                    return;
                }
                // The known revision is the one this device last agreed on. If that is "r1" and
                // Drive now reports "r2", someone else has written in between, and updating would
                // replace their content. The error carries the remote file so that the caller can
                // decide, for example by calling again with `force`.
                if (remote.headRevisionId != known->headRevisionId)
                    throw DriveConflictError(known->fileId, known->headRevisionId, remote);
                update(known->fileId);
            });
        });
    });
}

// On success `done` receives the file as Drive describes it after the change.
void DriveService::trash(const std::shared_ptr<GoogleAccount>& account, const std::string& fileId,
                         DriveDone<DriveFile> done, DriveFailed failed) {
    withToken(account, failed, [=, this](const std::string& token) {
        send(driveapi::trash(endpoints_.api, token, fileId), [done, failed](HttpResult result) {
            guarded(failed, [&] { done(driveapi::driveFileFrom(driveapi::checkedJson(result))); });
        });
    });
}

}  // namespace murafel
