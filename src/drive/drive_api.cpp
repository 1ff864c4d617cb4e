/*
 * Builds the HTTP requests for Drive's file and account endpoints and turns the answers into the
 * program's own types or exceptions; nothing is sent here and no state is kept between calls. The
 * builders start from authorised(), then add a query, a JSON body or shared upload content. On the
 * way back an HttpResult passes through checked() or checkedJson(), which throw on failure, before
 * the JSON reaches readers such as driveFileFrom(). File answers are asked for with the kFields
 * list, so a property missing from that list will not reach the reader.
 */
#include "drive/drive_api.h"

#include "drive/oauth.h"

namespace murafel::driveapi {

namespace {

// The deadline set here is the one for metadata; the builders that move a project's content call
// asTransfer() on the request afterwards.
HttpRequest authorised(std::string method, std::string url, const std::string& token) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.push_back({"Authorization", "Bearer " + token});
    request.service = HttpService::Drive;
    request.credentials = true;
    request.deadline = deadline::kMetadata;
    return request;
}

std::string files(const std::string& base) { return base + "/drive/v3/files"; }

// A files query: q and the rest encoded, fields as Drive's own syntax wants it.
std::string query(const std::string& q,
                  const std::vector<std::pair<std::string, std::string>>& more) {
    // Any escaping by inQuotes() has already happened inside q, and percent-encoding comes second;
    // the two must not be swapped. A list answer nests its entries, hence files(...) around
    // kFields, while the single-file requests pass kFields bare.
    std::string out = "q=" + urlEncode(q) +
                      "&spaces=drive&fields=" + urlEncode(std::string("files(") + kFields + ")");
    for (const auto& [k, v] : more) out += "&" + urlEncode(k) + "=" + urlEncode(v);
    return out;
}

HttpRequest withJson(HttpRequest request, const Json& body) {
    const std::string text = dumpCompact(body);
    request.body.assign(text.begin(), text.end());
    request.headers.push_back({"Content-Type", "application/json"});
    return request;
}

void append(HttpBytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

// Works one character at a time, so a backslash it adds is not escaped again: it's becomes it\'s
// and a\b becomes a\\b. An unescaped quote would end the literal early and change the meaning of
// the query.
std::string inQuotes(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else
            out += c;
    }
    return out;
}

// The about endpoint needs an explicit fields parameter, so the three user fields that
// accountInfoFrom() reads are named here.
HttpRequest accountInfo(const std::string& base, const std::string& token) {
    return authorised(
        "GET", base + "/drive/v3/about?fields=user(displayName,emailAddress,photoLink)", token);
}

// The name and type must stay the ones createAppFolder() writes, or a folder made earlier would
// not be found again. Both are constants without quotes or backslashes, so they do not go through
// inQuotes().
HttpRequest findAppFolder(const std::string& base, const std::string& token) {
    return authorised("GET",
                      files(base) + "?" +
                          query(std::string("name='") + kAppFolderName + "' and mimeType='" +
                                    kFolderMimeType + "' and trashed=false",
                                {{"pageSize", "10"}}),
                      token);
}

HttpRequest createAppFolder(const std::string& base, const std::string& token) {
    return withJson(authorised("POST", files(base) + "?fields=" + kFields, token),
                    Json{{"name", kAppFolderName}, {"mimeType", kFolderMimeType}});
}

// Asks for the newest first; filesFrom() and projectListings() keep the order of the answer.
HttpRequest listFolder(const std::string& base, const std::string& token,
                       const std::string& folderId) {
    return authorised("GET",
                      files(base) + "?" +
                          query("'" + inQuotes(folderId) + "' in parents and trashed=false",
                                {{"orderBy", "modifiedTime desc"}, {"pageSize", "100"}}),
                      token);
}

// Searches by the tag that createProjectFile() writes into appProperties, not by name or folder,
// so a file renamed or moved within Drive still matches.
HttpRequest findByProject(const std::string& base, const std::string& token,
                          const std::string& projectId) {
    return authorised("GET",
                      files(base) + "?" +
                          query(std::string("appProperties has { key='") + kProjectTag +
                                    "' and value='" + inQuotes(projectId) + "' } and trashed=false",
                                {{"pageSize", "10"}}),
                      token);
}

HttpRequest metadata(const std::string& base, const std::string& token, const std::string& fileId) {
    return authorised("GET", files(base) + "/" + urlEncode(fileId) + "?fields=" + kFields, token);
}

HttpRequest download(const std::string& base, const std::string& token, const std::string& fileId) {
    HttpRequest request =
        authorised("GET", files(base) + "/" + urlEncode(fileId) + "?alt=media", token);
    // The cap is 2^31 bytes, or 2 GiB, and applies to the project's content, not to the metadata
    // requests.
    request.maxBytes = kMaxProjectBytes;
    asTransfer(request);
    return request;
}

namespace {
// The metadata part goes in the request's own body; the content is shared, never copied.
HttpRequest multipart(HttpRequest request, const Json& metadata,
                      std::shared_ptr<const HttpBytes> content) {
    // A delimiter line is the boundary with two hyphens in front, while the Content-Type header
    // below names the boundary without them. The closing line has two more hyphens at its end.
    const std::string boundary = std::string("--") + kBoundary;
    append(request.body, boundary + "\r\n");
    append(request.body, "content-type: application/json; charset=UTF-8\r\n\r\n");
    append(request.body, dumpCompact(metadata) + "\r\n");
    append(request.body, boundary + "\r\n");
    append(request.body, std::string("content-type: ") + kProjectMimeType + "\r\n\r\n");
    // The closing delimiter has to follow the content, so it cannot go into request.body with the
    // metadata part and becomes a second shared piece. Its leading line break belongs to the
    // delimiter, not to the project's bytes.
    HttpBytes tail;
    append(tail, "\r\n" + boundary + "--\r\n");
    request.sharedBody = {std::move(content), std::make_shared<const HttpBytes>(std::move(tail))};
    request.headers.push_back(
        {"Content-Type", std::string("multipart/related; boundary=") + kBoundary});
    asTransfer(request);
    return request;
}
}  // namespace

HttpRequest createProjectFile(const std::string& base, const std::string& token,
                              const std::string& name, const std::string& folderId,
                              const std::string& projectId,
                              std::shared_ptr<const HttpBytes> content) {
    // The tag in appProperties is what findByProject() matches later; without it an upload from a
    // device that has no link to the file would not find it.
    const Json meta{{"name", name},
                    {"parents", Json::array({folderId})},
                    {"mimeType", kProjectMimeType},
                    {"appProperties", Json{{kProjectTag, projectId}}}};
    return multipart(
        authorised("POST", base + "/upload/drive/v3/files?uploadType=multipart&fields=" + kFields,
                   token),
        meta, std::move(content));
}

HttpRequest updateProjectFile(const std::string& base, const std::string& token,
                              const std::string& fileId, std::shared_ptr<const HttpBytes> content,
                              const std::optional<std::string>& name) {
    // With a name, metadata and content travel together; without one the body is the bare project
    // and the file keeps its name. The uploadType chosen here must agree with the body built
    // below.
    const std::string url = base + "/upload/drive/v3/files/" + urlEncode(fileId) +
                            "?uploadType=" + (name ? "multipart" : "media") + "&fields=" + kFields;
    HttpRequest request = authorised("PATCH", url, token);
    if (name) return multipart(std::move(request), Json{{"name", *name}}, std::move(content));
    request.sharedBody = {std::move(content)};
    request.headers.push_back({"Content-Type", kProjectMimeType});
    asTransfer(request);
    return request;
}

// Sets a flag instead of deleting, so the answer is still a file that driveFileFrom() can read,
// with trashed now true.
HttpRequest trash(const std::string& base, const std::string& token, const std::string& fileId) {
    return withJson(
        authorised("PATCH", files(base) + "/" + urlEncode(fileId) + "?fields=" + kFields, token),
        Json{{"trashed", true}});
}

// The reference returned points into `result`, which must therefore outlive its use.
const HttpBytes& checked(const HttpResult& result) {
    if (const auto* failure = std::get_if<HttpError>(&result)) {
        // A request refused by the allow-list is a fault of configuration, not of the network.
        if (failure->failure() == HttpFailure::Refused)
            throw DriveError(failure->what(), 0, "no_permitida");
        throw DriveOfflineError(failure->what());
    }
    const HttpResponse& response = std::get<HttpResponse>(result);
    if (response.status < 400) return response.body;
    std::string message = "Drive respondió " + std::to_string(response.status);
    std::string reason = "desconocido";
    // The last argument turns the parser's exceptions off: an error page that is not JSON gives a
    // value that is not an object, and the default message and reason stay. With
    // {"error":{"message":"No","errors":[{"reason":"x"}]}} and status 403, the result is
    // DriveError("No", 403, "x").
    const Json body = Json::parse(response.body.begin(), response.body.end(), nullptr, false);
    if (body.is_object()) {
        if (const auto error = body.find("error"); error != body.end() && error->is_object()) {
            if (const auto m = error->find("message"); m != error->end() && m->is_string())
                message = m->get<std::string>();
            if (const auto list = error->find("errors");
                list != error->end() && list->is_array() && !list->empty()) {
                const Json& first = (*list)[0];
                if (first.is_object())
                    if (const auto r = first.find("reason"); r != first.end() && r->is_string())
                        reason = r->get<std::string>();
            }
        }
    }
    // Told apart from the other statuses so that a caller can ask for a new sign-in; it carries
    // the reason but not the message.
    if (response.status == 401) throw AuthRequiredError(reason);
    throw DriveError(message, response.status, reason);
}

Json checkedJson(const HttpResult& result) {
    const HttpBytes& body = checked(result);
    return Json::parse(body.begin(), body.end());
}

// Reads leniently except for the id: a property that is missing or of the wrong type leaves a
// default, but a file without an id cannot be addressed later, so that throws. Since text() finds
// nothing in a value that is not an object, the code after the id check can rely on having one.
DriveFile driveFileFrom(const Json& json) {
    const auto text = [&](const char* key) -> std::optional<std::string> {
        if (!json.is_object()) return std::nullopt;
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? std::optional(it->get<std::string>())
                                                   : std::nullopt;
    };
    const auto id = text("id");
    if (!id) throw DriveError("Drive devolvió un fichero sin id", 200, "sin_id");
    DriveFile file;
    file.id = *id;
    file.name = text("name").value_or("");
    file.headRevisionId = text("headRevisionId");
    if (const auto modified = text("modifiedTime"))
        file.modifiedTime = parseIsoTime(*modified).value_or(Time{});
    // The order of the tests matters: operator[] on a const object needs the key to exist, and
    // get<bool>() throws on another type.
    file.trashed =
        json.contains("trashed") && json["trashed"].is_boolean() && json["trashed"].get<bool>();
    // Drive writes 64-bit sizes as JSON strings, so "2048" is read as 2048.0; a plain number is
    // accepted too. Text that does not parse leaves the default size instead of failing the whole
    // file.
    if (const auto size = text("size")) {
        try {
            file.size = std::stod(*size);
        } catch (const std::exception&) {
        }
    } else if (json.contains("size") && json["size"].is_number()) {
        file.size = json["size"].get<double>();
    }
    return file;
}

DriveAccountInfo accountInfoFrom(const Json& answer) {
    DriveAccountInfo info;
    if (!answer.is_object() || !answer.contains("user") || !answer["user"].is_object()) return info;
    const Json& user = answer["user"];
    // An empty string counts as absent, so callers need to test only for a missing value.
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = user.find(key);
        if (it == user.end() || !it->is_string() || it->get<std::string>().empty())
            return std::nullopt;
        return it->get<std::string>();
    };
    info.displayName = text("displayName");
    info.emailAddress = text("emailAddress");
    info.photoLink = text("photoLink");
    return info;
}

// An answer without a files array gives an empty list, but one entry without an id makes the whole
// call throw.
std::vector<DriveFile> filesFrom(const Json& answer) {
    std::vector<DriveFile> out;
    if (!answer.is_object() || !answer.contains("files") || !answer["files"].is_array()) return out;
    for (const auto& f : answer["files"]) out.push_back(driveFileFrom(f));
    return out;
}

std::vector<DriveProjectListing> projectListings(const std::vector<DriveFile>& files) {
    std::vector<DriveProjectListing> out;
    for (const auto& f : files) {
        // An equal length means no extension was removed: "Plan.murafel" has 12 characters and
        // "Plan" 4, so it is listed, while "notes.txt" comes back whole and is skipped.
        const std::string name = listedProjectName(f.name);
        if (name.size() == f.name.size()) continue;  // not a ".murafel" file
        out.push_back({f.id, name, f.modifiedTime, f.size});
    }
    return out;
}

}  // namespace murafel::driveapi
