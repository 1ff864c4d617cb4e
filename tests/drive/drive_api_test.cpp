// The Drive requests byte for byte and how Drive's answers are read.

#include "drive/drive_api.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

using namespace driveapi;

// Built from the iterators, so zero bytes in a body are kept and do not end the string.
std::string text(const HttpBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Wraps a response as the success side of HttpResult; the tests pass an HttpError directly for the
// side where no response arrived.
HttpResult answer(int status, const std::string& body) {
    HttpResponse r;
    r.status = status;
    r.body.assign(body.begin(), body.end());
    return r;
}

TEST(DriveApi, QueriesQuoteWhatTheyQuote) {
    // Both the quote and the backslash gain a backslash. Without the second, a backslash at the
    // end of a value would cancel the closing quote of the query.
    EXPECT_EQ(inQuotes(R"(a'b\c)"), R"(a\'b\\c)");
    // The id passes through two layers: p'1 becomes p\'1 for the query language, then p%5C%271 for
    // the URL.
    const HttpRequest find = findByProject("https://drive.example", "tok", "p'1");
    EXPECT_EQ(find.method, "GET");
    EXPECT_EQ(find.url,
              "https://drive.example/drive/v3/"
              "files?q=appProperties%20has%20%7B%20key%3D%27murafelProjectId%27%20and%20"
              "value%3D%27p%5C%271%27%20%7D%20and%20trashed%3Dfalse&spaces=drive&fields=files%28id%"
              "2Cname%2CheadRevisionId"
              "%2CmodifiedTime%2Ctrashed%2Csize%29&pageSize=10");
    EXPECT_EQ(find.headers.at(0).name, "Authorization");
    EXPECT_EQ(find.headers.at(0).value, "Bearer tok");
    // The slash in the id is encoded, so it stays one path segment and cannot lead to another
    // resource.
    EXPECT_EQ(
        metadata("https://d", "t", "a/b").url,
        "https://d/drive/v3/files/a%2Fb?fields=id,name,headRevisionId,modifiedTime,trashed,size");
    EXPECT_EQ(accountInfo("https://d", "t").url,
              "https://d/drive/v3/about?fields=user(displayName,emailAddress,photoLink)");
}

TEST(DriveApi, TheMultipartBodyIsExactlyWhatDriveExpects) {
    // The zero byte in the middle shows that the content is carried by length.
    const auto content = std::make_shared<const HttpBytes>(HttpBytes{'P', 'K', 0, 1});
    const HttpRequest create =
        createProjectFile("https://d", "t", "Disco.murafel", "carpeta", "p1", content);
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.url,
              "https://d/upload/drive/v3/"
              "files?uploadType=multipart&fields=id,name,headRevisionId,modifiedTime,trashed,size");
    // Read with back(), so the content type has to stay the last header added. Its boundary must
    // be the one used in the body below.
    EXPECT_EQ(create.headers.back().value,
              "multipart/related; boundary=murafel-multipart-boundary");
    // Each part is headers, an empty line, then content. The line break before a boundary belongs
    // to the boundary and not to the file, and the last one ends in two extra dashes. The explicit
    // length 4 keeps the bytes after the zero.
    const std::string expected =
        "--murafel-multipart-boundary\r\n"
        "content-type: application/json; charset=UTF-8\r\n\r\n"
        R"({"name":"Disco.murafel","parents":["carpeta"],"mimeType":"application/vnd.murafel.project+zip","appProperties":{"murafelProjectId":"p1"}})"
        "\r\n--murafel-multipart-boundary\r\n"
        "content-type: application/vnd.murafel.project+zip\r\n\r\n" +
        std::string("PK\0\1", 4) + "\r\n--murafel-multipart-boundary--\r\n";
    EXPECT_EQ(text(wholeBody(create)), expected);

    // Without a new name only the bytes are sent, as a plain media upload. Giving a name, as
    // further down, means metadata has to travel too, which takes the multipart form.
    const HttpRequest media = updateProjectFile("https://d", "t", "f1", content, std::nullopt);
    EXPECT_EQ(media.method, "PATCH");
    EXPECT_NE(media.url.find("uploadType=media"), std::string::npos);
    EXPECT_EQ(wholeBody(media), *content);
    EXPECT_EQ(media.headers.back().value, "application/vnd.murafel.project+zip");
    EXPECT_NE(updateProjectFile("https://d", "t", "f1", content, "Nuevo.murafel")
                  .url.find("uploadType=multipart"),
              std::string::npos);
}

TEST(DriveApi, AnswersBecomeFilesOrTheErrorsTheSyncReactsTo) {
    // Drive sends the size as a string, and it must come out as a number.
    const DriveFile file = driveFileFrom(Json::parse(
        R"({"id":"f1","name":"Disco.murafel","headRevisionId":"r2","modifiedTime":"2026-03-05T18:07:00.000Z","trashed":true,"size":"1234"})"));
    EXPECT_EQ(file.id, "f1");
    EXPECT_EQ(file.headRevisionId, "r2");
    EXPECT_TRUE(file.trashed);
    EXPECT_EQ(file.size, 1234);
    EXPECT_EQ(formatIsoTime(file.modifiedTime), "2026-03-05T18:07:00.000Z");
    // Only the id is required: a missing time reads as the epoch and a missing size stays empty.
    const DriveFile bare = driveFileFrom(Json::parse(R"({"id":"f2"})"));
    EXPECT_EQ(formatIsoTime(bare.modifiedTime), "1970-01-01T00:00:00.000Z");
    EXPECT_FALSE(bare.size);
    EXPECT_THROW(driveFileFrom(Json::parse(R"({"name":"x"})")), DriveError);

    EXPECT_THROW(checked(HttpError(HttpFailure::Network, "sin red")), DriveOfflineError);
    EXPECT_THROW(checked(HttpError(HttpFailure::Stalled, "lento")), DriveOfflineError);
    try {
        checked(answer(
            401,
            R"({"error":{"message":"Invalid Credentials","errors":[{"reason":"authError"}]}})"));
        // Reached only when checked() returns normally, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const AuthRequiredError& e) {
        EXPECT_STREQ(e.what(), "Hace falta iniciar sesión de nuevo: authError");
    }
    // The reason comes from the entry in "errors" and falls back to "desconocido" when there is
    // none. A body that is not JSON also loses its message, so the text is made from the status.
    const struct {
        int status;
        const char* body;
        const char* message;
        const char* reason;
    } errors[] = {
        {403,
         R"({"error":{"message":"Rate Limit Exceeded","errors":[{"reason":"rateLimitExceeded"}]}})",
         "Rate Limit Exceeded", "rateLimitExceeded"},
        {404, R"({"error":{"message":"File not found"}})", "File not found", "desconocido"},
        {500, "<html>fallo</html>", "Drive respondió 500", "desconocido"},
    };
    for (const auto& e : errors) {
        try {
            checked(answer(e.status, e.body));
            ADD_FAILURE() << e.status;
        } catch (const DriveError& error) {
            EXPECT_STREQ(error.what(), e.message);
            EXPECT_EQ(error.reason(), e.reason);
            EXPECT_EQ(error.status(), e.status);
        }
    }
}

TEST(DriveApi, ListsOnlyProjectFiles) {
    // The extension is matched whatever its case and cut from the shown name: "Disco.MURAFEL" is
    // listed as "Disco". The text file between the two projects drops out and the order of the
    // others is kept.
    const auto listed = projectListings(filesFrom(Json::parse(
        R"({"files":[{"id":"a","name":"Disco.MURAFEL","size":"10"},{"id":"b","name":"notas.txt"},{"id":"c","name":"Otro.murafel"}]})")));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Disco");
    EXPECT_EQ(listed[0].sizeBytes, 10);
    EXPECT_EQ(listed[1].fileId, "c");
    // An empty display name counts as absent, just like the missing photo.
    EXPECT_EQ(accountInfoFrom(Json::parse(R"({"user":{"displayName":"","emailAddress":"a@b.c"}})")),
              (DriveAccountInfo{std::nullopt, "a@b.c", std::nullopt}));
}

}  // namespace
}  // namespace murafel
