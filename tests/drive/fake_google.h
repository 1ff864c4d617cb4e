/*
 * Answers HTTP requests from maps held in memory, so that sign-in and Drive code can run against a
 * local server. Each request passes through handle(), which looks first at the offline switch,
 * then at the injected faults, then at the sign-in, token and revocation paths, and last at the
 * Drive paths, which need a bearer token. A sign-in goes through authorize(), which stores a code
 * with its challenge, and then token(), which trades that code for tokens. One counter numbers
 * codes, tokens, files and revisions, so a later change also gets a later modification time.
 */
#pragma once

// A Google of the tests' own on 127.0.0.1: the sign-in page (which sends the "browser" straight
// back to the loopback address with a code), the token and revocation endpoints, and the part of
// Drive v3 the program uses, with files and revisions kept in memory. Faults are injected per
// request, and a second "device" can change a file behind the program's back.

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/json.h"
#include "net/test_http_server.h"

namespace murafel::testing {

class FakeGoogle {
  public:
    // Folders and project files share this type and are told apart by mimeType. Only the latest
    // content is kept; earlier revisions survive just as a number in revisions.
    struct File {
        std::string id;
        std::string name;
        std::string mimeType;
        std::vector<std::string> parents;
        // The entry "murafelProjectId" ties a file to a project, and list() can search by it.
        std::map<std::string, std::string> appProperties;
        // A trashed file stays in the map: list() skips it, but a request by id still finds it and
        // reports the flag.
        bool trashed = false;
        std::string content;
        std::string headRevisionId;
        // Derived from the shared counter and not from a clock, so two changes made in the same
        // instant still have an order.
        long long modifiedSeconds = 0;
        int revisions = 0;
    };

    // One injected answer for the next `times` requests that `when` accepts.
    struct Fault {
        std::function<bool(const RecordedRequest&)> when;
        Answer answer;
        // Counted down on each use, and the fault is removed when it reaches zero.
        int times = 1;
    };

    FakeGoogle() {
        // The handler keeps a pointer to this object, so the object must stay at the same address
        // while the server can call it.
        server_.setHandler([this](const RecordedRequest& r) { return handle(r); });
    }

    std::string base() const { return server_.base(); }
    TestHttpServer& server() { return server_; }
    const std::vector<RecordedRequest>& requests() const { return server_.requests(); }

    // --- what the tests set up and look at -------------------------------------------------

    std::string email = "musica@example.com";
    std::string displayName = "Ana Música";
    // The sign-in page's answer: none to let the user in, else an OAuth error ("access_denied").
    std::optional<std::string> authError;
    // When set, the sign-in page sends back this state instead of the one it was given.
    std::optional<std::string> forgedState;
    // Lifetime of new access tokens.
    int accessTokenSeconds = 3600;

    // Keyed by File::id. Requests look files up by key while answers report the id field, so a
    // test that adds an entry by hand must keep the two equal.
    std::map<std::string, File> files;
    // Holds each token posted to the revocation path, including ones that were never issued here.
    std::set<std::string> revokedTokens;
    // The scope and prompt of the last sign-in page visit.
    std::optional<std::string> lastPrompt;

    // Faults are tried in the order they were added and the first match answers, so a broad
    // matcher added early hides a narrower one added later.
    void inject(Fault fault) { faults_.push_back(std::move(fault)); }
    void failNext(std::function<bool(const RecordedRequest&)> when, Answer answer, int times = 1) {
        inject({std::move(when), std::move(answer), times});
    }
    void clearFaults() { faults_.clear(); }
    // Every request answered by a connection closed before any answer: the network is gone.
    void setOffline(bool offline) { offline_ = offline; }
    // Every access token issued so far stops working (they expired on Google's side).
    void expireAccessTokens() { accessTokens_.clear(); }
    // The user removed the app's access in their Google account: no token works any more.
    void revokeEverything() {
        // Clearing both sets makes Drive calls answer 401 and refreshes answer invalid_grant.
        // Codes not yet exchanged are kept, so a sign-in already under way can still finish.
        accessTokens_.clear();
        refreshTokens_.clear();
    }

    // A code as the sign-in page would hand it to the browser, for tests without one.
    std::string issueCode(const std::string& challenge, const std::string& redirectUri) {
        const std::string code = "code-" + std::to_string(++counter_);
        // The challenge goes first and the redirect address second; token() checks both before it
        // accepts the code.
        codes_[code] = {challenge, redirectUri};
        return code;
    }

    // A second device uploads a new revision of the file.
    void uploadElsewhere(const std::string& fileId, std::string content) {
        // at() throws for an unknown id, so a mistyped id stops the test instead of creating an
        // empty file.
        File& f = files.at(fileId);
        f.content = std::move(content);
        // The new headRevisionId is how the program can notice the change, since the name, folder
        // and tag stay the same.
        newRevision(f);
    }
    // A file put in the folder by another device, tagged with a project id.
    std::string addProjectFile(const std::string& name, const std::string& projectId,
                               std::string content) {
        File f;
        f.id = "file-" + std::to_string(++counter_);
        f.name = name;
        f.mimeType = "application/vnd.murafel.project+zip";
        // folderId() may create the folder here and so use up numbers. On a fresh object the file
        // becomes file-1, the folder folder-2 with revision rev-3, and the file's own revision is
        // rev-4.
        f.parents = {folderId()};
        f.appProperties["murafelProjectId"] = projectId;
        f.content = std::move(content);
        newRevision(f);
        files[f.id] = f;
        return f.id;
    }
    // Returns the first untrashed folder with this name in id order, and creates one if there is
    // none, so calling it can change files. Once the folder is trashed, the next call makes
    // another.
    std::string folderId() {
        for (const auto& [id, f] : files)
            if (f.name == "Murafel" && f.mimeType == "application/vnd.google-apps.folder" &&
                !f.trashed)
                return id;
        File folder;
        folder.id = "folder-" + std::to_string(++counter_);
        folder.name = "Murafel";
        folder.mimeType = "application/vnd.google-apps.folder";
        newRevision(folder);
        files[folder.id] = folder;
        return folder.id;
    }
    // The project files (not the folder), trashed or not.
    std::vector<const File*> projectFiles() const {
        // The pointers lead into the map. Adding other files leaves them valid, but erasing an
        // entry ends the life of its pointer.
        std::vector<const File*> out;
        for (const auto& [id, f] : files)
            if (f.mimeType != "application/vnd.google-apps.folder") out.push_back(&f);
        return out;
    }
    // The match is by prefix: "/drive/v3/files" counts listings and requests for single files
    // alike, while uploads need their own "/upload/" prefix.
    int count(const std::string& method, const std::string& pathStart) const {
        int n = 0;
        for (const auto& r : server_.requests())
            if (r.method == method && r.target.starts_with(pathStart)) ++n;
        return n;
    }

    // Request matchers for faults.
    static std::function<bool(const RecordedRequest&)> uploads() {
        // Matches both the creation of a file and the upload of new content, because both live
        // under this prefix.
        return [](const RecordedRequest& r) { return r.target.starts_with("/upload/"); };
    }
    static std::function<bool(const RecordedRequest&)> driveCalls() {
        return [](const RecordedRequest& r) {
            // Sign-in, token and revocation requests are left out, so a fault on Drive does not
            // stop the program from renewing its token.
            return r.target.starts_with("/drive/") || r.target.starts_with("/upload/");
        };
    }
    static std::function<bool(const RecordedRequest&)> tokenCalls() {
        return [](const RecordedRequest& r) { return r.target.starts_with("/token"); };
    }
    // Builds the nested error object of Google's APIs, with the status both in the body and as the
    // HTTP status. The reason matters because one status can mean different things, such as 403
    // for "forbidden" or for "rateLimitExceeded".
    static Answer driveError(int status, const std::string& reason) {
        return json(dumpCompact(Json{
                        {"error", Json{{"code", status},
                                       {"message", "fallo de prueba " + std::to_string(status)},
                                       {"errors", Json::array({Json{{"reason", reason}}})}}}}),
                    status);
    }
    static Answer dropped() {
        Answer a;
        a.body = std::string(64, 'x');
        // The declared length is larger than the 64 bytes of body, so the answer cannot pass for a
        // complete one.
        a.declaredLength = 4096;
        a.closeAfter = 0;
        return a;
    }

  private:
    Answer handle(const RecordedRequest& r) {
        // Checked before the faults, so being offline does not use up any that are waiting.
        if (offline_) return dropped();
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (!it->when(r)) continue;
            // The answer is copied before the fault may be erased, because erasing destroys the
            // original and invalidates the iterator. Returning straight away keeps the loop from
            // using it again. A fault with times 2 answers two requests and goes with the second.
            Answer a = it->answer;
            if (--it->times <= 0) faults_.erase(it);
            return a;
        }
        // The request target has only a path and a query, so a dummy scheme and host are put in
        // front to let QUrl split them.
        const QUrl url(QString::fromStdString("http://h" + r.target));
        const QUrlQuery query(url);
        const std::string path = url.path().toStdString();
        const auto param = [&](const char* key) {
            // Full decoding matters for the search text, whose quotes and spaces arrive
            // percent-encoded. A missing parameter reads as an empty string.
            return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).toStdString();
        };
        // The sign-in, token and revocation paths come before the bearer check, because a client
        // that uses them may not have an access token yet.
        if (path == "/o/oauth2/v2/auth") return authorize(query);
        if (path == "/token" && r.method == "POST") return token(r.body);
        if (path == "/revoke" && r.method == "POST") {
            const QUrlQuery form(QString::fromStdString(r.body));
            revokedTokens.insert(form.queryItemValue("token", QUrl::FullyDecoded).toStdString());
            // Revoking a refresh token stops later refreshes, but access tokens already issued
            // keep working until expireAccessTokens() or revokeEverything() clears them.
            refreshTokens_.erase(form.queryItemValue("token", QUrl::FullyDecoded).toStdString());
            return json("{}");
        }
        const auto auth = r.headers.find("authorization");
        // A missing header, another scheme and an unknown or expired token all give the same 401.
        // The 7 skips "Bearer " with its space.
        if (auth == r.headers.end() || !auth->second.starts_with("Bearer ") ||
            !accessTokens_.count(auth->second.substr(7)))
            return driveError(401, "authError");

        if (path == "/drive/v3/about")
            return json(dumpCompact(
                Json{{"user", Json{{"displayName", displayName}, {"emailAddress", email}}}}));
        if (path == "/drive/v3/files" && r.method == "GET") return list(param("q"));
        if (path == "/drive/v3/files" && r.method == "POST") {
            const Json meta = Json::parse(r.body);
            File f;
            // This path creates an entry from metadata alone, without content. Only name and
            // mimeType are read from the body, and the id starts with "folder-" whatever the type.
            f.id = "folder-" + std::to_string(++counter_);
            f.name = meta.value("name", "");
            f.mimeType = meta.value("mimeType", "");
            newRevision(f);
            files[f.id] = f;
            return json(dumpCompact(metadata(f)));
        }
        const std::string filesPrefix = "/drive/v3/files/";
        const std::string uploadPrefix = "/upload/drive/v3/files";
        if (path.starts_with(filesPrefix)) {
            // The prefix is plain ASCII, so its byte count is also its length in QString
            // characters.
            const std::string id = url.path().mid(int(filesPrefix.size())).toStdString();
            const auto it = files.find(id);
            if (it == files.end()) return driveError(404, "notFound");
            // Must be tested before the plain GET below, which would otherwise answer a download
            // with metadata.
            if (r.method == "GET" && param("alt") == "media") {
                Answer a;
                a.contentType = "application/octet-stream";
                a.body = it->second.content;
                return a;
            }
            if (r.method == "GET") return json(dumpCompact(metadata(it->second)));
            if (r.method == "PATCH") {
                const Json change = Json::parse(r.body);
                // Trashing makes no new revision, so headRevisionId stays the same. Other fields
                // in the change are ignored, and a false value does not bring a file back.
                if (change.value("trashed", false)) it->second.trashed = true;
                return json(dumpCompact(metadata(it->second)));
            }
        }
        // Creation needs the exact path; new content for an existing file has a slash and the id
        // after it.
        if (path == uploadPrefix && r.method == "POST" && param("uploadType") == "multipart") {
            const auto [meta, content] = multipart(r);
            File f;
            f.id = "file-" + std::to_string(++counter_);
            f.name = meta.value("name", "");
            f.mimeType = meta.value("mimeType", "");
            for (const auto& p : meta.value("parents", Json::array()))
                f.parents.push_back(p.get<std::string>());
            // Kept in a named variable because items() only refers to the object it is called on,
            // and a temporary could be gone before the loop runs.
            const Json properties = meta.value("appProperties", Json::object());
            for (const auto& [k, v] : properties.items()) f.appProperties[k] = v.get<std::string>();
            f.content = content;
            newRevision(f);
            files[f.id] = f;
            return json(dumpCompact(metadata(f)));
        }
        // Replaces the content whatever revision the client believed was current. The fake does
        // not detect conflicts itself: the client has to compare headRevisionId.
        if (path.starts_with(uploadPrefix + "/") && r.method == "PATCH") {
            const std::string id = url.path().mid(int(uploadPrefix.size()) + 1).toStdString();
            const auto it = files.find(id);
            if (it == files.end()) return driveError(404, "notFound");
            // A multipart upload can also rename the file; in any other upload the whole body is
            // the content. Parents and properties keep their old values in both cases.
            if (param("uploadType") == "multipart") {
                const auto [meta, content] = multipart(r);
                if (meta.contains("name")) it->second.name = meta["name"].get<std::string>();
                it->second.content = content;
            } else {
                it->second.content = r.body;
            }
            newRevision(it->second);
            return json(dumpCompact(metadata(it->second)));
        }
        // Paths and methods not handled above end here with 400, which keeps them distinct from
        // the 404 for a missing file.
        return driveError(400, "badRequest");
    }

    // Stands for the user's decision on the sign-in page: it redirects at once with either a code
    // or an error, and with a state in both cases.
    Answer authorize(const QUrlQuery& query) {
        const auto value = [&](const char* key) {
            return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).toStdString();
        };
        // An absent prompt is stored as no value, so a test can tell it from one that was sent
        // empty.
        lastPrompt = query.hasQueryItem("prompt") ? std::optional(value("prompt")) : std::nullopt;
        QUrl back(QString::fromStdString(value("redirect_uri")));
        QUrlQuery answer;
        answer.addQueryItem("state", QString::fromStdString(forgedState.value_or(value("state"))));
        if (authError) {
            answer.addQueryItem("error", QString::fromStdString(*authError));
        } else {
            // The code remembers the challenge and the redirect address of this visit, which the
            // later token request has to match. No code is issued when authError is set.
            answer.addQueryItem("code", QString::fromStdString(issueCode(value("code_challenge"),
                                                                         value("redirect_uri"))));
        }
        back.setQuery(answer);
        return redirect(back.toString(QUrl::FullyEncoded).toStdString());
    }

    Answer token(const std::string& body) {
        const QUrlQuery form(QString::fromStdString(body));
        const auto value = [&](const char* key) {
            return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).toStdString();
        };
        const auto refused = [](const char* error) {
            return json(dumpCompact(Json{{"error", error},
                                         {"error_description", "rechazado por la prueba"}}),
                        400);
        };
        const std::string grant = value("grant_type");
        // Prepared before the request is checked, so a refused request also uses up a number. The
        // token starts to work only when it enters accessTokens_ at the end.
        Json answer{{"access_token", "at-" + std::to_string(++counter_)},
                    {"expires_in", accessTokenSeconds},
                    {"scope", "https://www.googleapis.com/auth/drive.file"},
                    {"token_type", "Bearer"}};
        if (grant == "authorization_code") {
            const auto it = codes_.find(value("code"));
            // The redirect address must equal the one given to the sign-in page character by
            // character, port included.
            if (it == codes_.end() || it->second.second != value("redirect_uri"))
                return refused("invalid_grant");
            // The PKCE check: the SHA-256 of the verifier, in unpadded base64url, must equal the
            // challenge stored with the code. This shows that the client exchanging the code is
            // the one that began the sign-in.
            const QByteArray digest = QCryptographicHash::hash(
                QByteArray::fromStdString(value("code_verifier")), QCryptographicHash::Sha256);
            const std::string challenge =
                digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                    .toStdString();
            if (challenge != it->second.first) return refused("invalid_grant");
            // A code works once. It is erased only after the checks pass, so a refused attempt
            // leaves it usable.
            codes_.erase(it);
            const std::string refreshToken = "rt-" + std::to_string(++counter_);
            refreshTokens_.insert(refreshToken);
            answer["refresh_token"] = refreshToken;
        } else if (grant == "refresh_token") {
            // A refresh returns a new access token but no new refresh token, so the client has to
            // keep the one it sent.
            if (!refreshTokens_.count(value("refresh_token"))) return refused("invalid_grant");
        } else {
            return refused("unsupported_grant_type");
        }
        accessTokens_.insert(answer["access_token"].get<std::string>());
        return json(dumpCompact(answer));
    }

    // Reads a quoted search value from just after its opening quote up to the closing one,
    // dropping the backslash of each escape. For name='L\'arc' and from 6 the result is L'arc.
    static std::string quoted(const std::string& q, std::size_t from) {
        std::string out;
        for (std::size_t i = from; i < q.size() && q[i] != '\''; ++i) {
            if (q[i] == '\\' && i + 1 < q.size()) ++i;
            out += q[i];
        }
        return out;
    }

    Answer list(const std::string& q) {
        std::vector<const File*> found;
        // Ends with the opening quote of the value, so its length is also where quoted() must
        // start reading.
        const std::string tag = "appProperties has { key='murafelProjectId' and value='";
        for (const auto& [id, f] : files) {
            if (f.trashed) continue;
            if (q.starts_with("name='")) {
                // A search by name finds only folders; a project file with the same name is not
                // returned.
                if (f.name == quoted(q, 6) && f.mimeType == "application/vnd.google-apps.folder")
                    found.push_back(&f);
            } else if (q.starts_with(tag)) {
                const auto p = f.appProperties.find("murafelProjectId");
                if (p != f.appProperties.end() && p->second == quoted(q, tag.size()))
                    found.push_back(&f);
            } else if (q.starts_with("'") && q.find("' in parents") != std::string::npos) {
                const std::string parent = quoted(q, 1);
                if (std::find(f.parents.begin(), f.parents.end(), parent) != f.parents.end())
                    found.push_back(&f);
            } else {
                return driveError(400, "invalidQuery");
            }
        }
        // Newest first, by the times that newRevision() assigns.
        std::sort(found.begin(), found.end(), [](const File* a, const File* b) {
            return a->modifiedSeconds > b->modifiedSeconds;
        });
        Json out = Json::array();
        for (const File* f : found) out.push_back(metadata(*f));
        return json(dumpCompact(Json{{"files", out}}));
    }

    // Splits a two-part body: JSON metadata first, then the file's bytes, each after its own
    // headers and a blank line. It expects a complete body with exactly this boundary.
    static std::pair<Json, std::string> multipart(const RecordedRequest& r) {
        const std::string boundary = "--murafel-multipart-boundary";
        const std::string& b = r.body;
        const auto metaStart = b.find("\r\n\r\n") + 4;
        const auto metaEnd = b.find("\r\n" + boundary, metaStart);
        // The search begins past the line break that ends the metadata, so the blank line it finds
        // is the one after the second part's headers. The 4 skips that blank line.
        const auto contentStart = b.find("\r\n\r\n", metaEnd + 2) + 4;
        // Searching from the end finds the closing boundary even if the same bytes also occur
        // inside the content.
        const auto contentEnd = b.rfind("\r\n" + boundary + "--");
        return {Json::parse(b.substr(metaStart, metaEnd - metaStart)),
                b.substr(contentStart, contentEnd - contentStart)};
    }

    // Needed after every change of content. With the counter at 3 it gives revision rev-4 and time
    // 1800000004. Callers that build a local File call it before copying the file into the map, or
    // the stored copy would have no revision.
    void newRevision(File& f) {
        f.headRevisionId = "rev-" + std::to_string(++counter_);
        f.modifiedSeconds = 1800000000 + counter_;
        ++f.revisions;
    }

    static Json metadata(const File& f) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(f.modifiedSeconds, Qt::UTC);
        // The size is written as a string, as Drive does with 64-bit numbers, so a reader that
        // expects a JSON number would fail here too.
        return Json{{"id", f.id},
                    {"name", f.name},
                    {"headRevisionId", f.headRevisionId},
                    {"modifiedTime", at.toString(Qt::ISODateWithMs).toStdString()},
                    {"trashed", f.trashed},
                    {"size", std::to_string(f.content.size())}};
    }

    TestHttpServer server_;
    std::deque<Fault> faults_;
    bool offline_ = false;
    // Only ever increases. Setting it back could repeat ids and make a newer revision look older.
    long long counter_ = 0;
    std::map<std::string, std::pair<std::string, std::string>>
        codes_;  // code → challenge, redirect
    // A token is valid exactly while it is in this set; accessTokenSeconds is only reported to the
    // client and expires nothing here.
    std::set<std::string> accessTokens_;
    std::set<std::string> refreshTokens_;
};

}  // namespace murafel::testing
