/*
 * Searches both catalogues and imports covers over real HTTP against a local server, checking what
 * comes back when the answers are good, broken, oversized, misdirected or late. Server, client and
 * assertions share the test's event loop: a test starts a search with a callback, then spins the
 * loop until the outcome has been stored. Faults are set per path in server.overrides, or by a
 * handler that takes over the answering, before the search that should meet them. The server's
 * record of requests and dropped connections shows what was really sent.
 */
#include "catalog_server.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "hand_timer.h"
#include "net/qt_http_client.h"
#include "release/cover_decoding.h"
#include "release/search_session.h"
#include "wait_for.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::waitFor;

// Members are built in this order and destroyed in reverse: the client takes its addresses from
// the server, and the catalogues are built on the client. A test that swaps the client drops the
// catalogues first.
class CatalogServerTest : public ::testing::Test {
  public:
    testing::CatalogServer server;
    std::unique_ptr<QtHttpClient> http = client(30s);
    std::unique_ptr<Catalogs> catalogs =
        std::make_unique<Catalogs>(*http, server.itunesBase(), server.deezerBase());

    // Starts from the built-in addresses and points both catalogues at the local server, so the
    // allow list admits the test's own addresses and still refuses other hosts. A short stall
    // makes a silent answer fail quickly.
    std::unique_ptr<QtHttpClient> client(std::chrono::milliseconds stall) {
        ServiceAddresses addresses = builtInServiceAddresses();
        addresses.itunes = server.itunesBase();
        addresses.deezer = server.deezerBase();
        HttpClientOptions options;
        options.allowList = UrlAllowList::forServices(addresses);
        options.stallTimeout = stall;
        return std::make_unique<QtHttpClient>(std::move(options));
    }

    // Turns the callback search into a blocking call. If runUntil gives up after its default 10 s,
    // the test is marked failed and an empty outcome is returned, so the caller still has
    // something to read. EXPECT is needed here because gtest's ASSERT macros work only in
    // functions returning void.
    SearchOutcome search(const std::string& query, SearchOptions options = {}) {
        std::optional<SearchOutcome> outcome;
        searchCatalogs(catalogs->providers(), query, options, {},
                       [&](SearchOutcome o) { outcome = std::move(o); });
        EXPECT_TRUE(testing::runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(SearchOutcome{});
    }
};

TEST_F(CatalogServerTest, BothCataloguesAnswerOneRankedList) {
    SearchOptions options;
    options.country = "ES";
    const SearchOutcome outcome = search("rosalía malamente", options);
    EXPECT_TRUE(outcome.failed.empty());
    // "Malamente" from both catalogues is listed once (iTunes asked first, equal scores keep
    // its copy); the live track loses to the studio ones.
    ASSERT_EQ(outcome.results.size(), 3u);
    EXPECT_EQ(outcome.results[0].title, "Malamente");
    EXPECT_EQ(outcome.results[0].provider, "itunes");
    EXPECT_EQ(outcome.results[2].title, "Bagdad (Live)");
    ASSERT_EQ(server.http.requests().size(), 2u);
    std::vector<std::string> targets;
    for (const auto& r : server.http.requests()) targets.push_back(r.target);
    // Sorted so that the order of arrival does not matter: /deezer comes before /itunes. The í
    // travels as its UTF-8 bytes C3 AD and the space as +, and only the iTunes address carries the
    // country.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets[0], "/deezer/search?q=rosal%C3%ADa+malamente&limit=20");
    EXPECT_EQ(
        targets[1],
        "/itunes/search?term=rosal%C3%ADa+malamente&media=music&entity=song&limit=20&country=ES");
}

TEST_F(CatalogServerTest, AFailingCatalogueIsNamedAndTheOtherOneStillAnswers) {
    Answer cut = testing::json(testing::itunesAnswer(server.base()));
    // The Content-Length still announces the whole body, so a close after 40 bytes counts as a
    // cut.
    cut.closeAfter = 40;
    Answer notJson = testing::json("<html>Mantenimiento</html>");
    Answer truncatedJson = testing::json(testing::itunesAnswer(server.base()).substr(0, 60));
    // With no length, the close is the legal end of the body: the 60 bytes arrive as a complete
    // answer and the fault shows only when they are parsed.
    truncatedJson.noLength = true;
    Answer stalled;
    stalled.hang = true;
    Answer huge = testing::json("{}");
    // Two bytes are sent under a 9 MiB length and the connection then closes. The reason expected
    // is the size, not the cut, so the announced length has to be judged first.
    huge.declaredLength = 9 * kMiB;
    Answer offList = testing::redirect("https://itunes.example/search");
    struct Case {
        const char* name;
        Answer answer;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"500", testing::json("{}", 500), "127.0.0.1 respondió 500"},
        {"404", testing::json("{}", 404), "127.0.0.1 respondió 404"},
        {"not JSON", notJson, "127.0.0.1 no respondió con JSON"},
        {"JSON cut at the close", truncatedJson, "127.0.0.1 no respondió con JSON"},
        {"cut mid-body", cut, "La conexión con 127.0.0.1 se cortó antes de terminar la respuesta"},
        {"stalled", stalled, "127.0.0.1 no respondió a tiempo"},
        {"over 8 MB", huge, "La respuesta de 127.0.0.1 es demasiado grande"},
        {"redirect to another host", offList,
         "Dirección no permitida: https://itunes.example/search"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A client of its own for each fault: none inherits the connections another left.
        catalogs.reset();
        // 300 ms ends the stalled case well inside the 10 s that search() waits. The catalogues
        // went first because they were built on the client replaced here.
        http = client(300ms);
        catalogs = std::make_unique<Catalogs>(*http, server.itunesBase(), server.deezerBase());
        server.overrides["/itunes/search"] = c.answer;
        const SearchOutcome outcome = search("malamente");
        // Deezer keeps its normal answer in each round, so one failure is expected and its two
        // hits remain.
        EXPECT_EQ(outcome.failed, (std::vector<CatalogFailure>{{"Apple Music", c.reason}}));
        EXPECT_EQ(failedCatalogsWarning(outcome.failed), "Sin respuesta de Apple Music");
        ASSERT_EQ(outcome.results.size(), 2u);
        EXPECT_EQ(outcome.results[0].provider, "deezer");
    }
}

TEST_F(CatalogServerTest, AnAnswerOfAnotherShapeIsNoResultsAndNoFailure) {
    // Both bodies are valid JSON of the wrong shape: a string where the list of hits belongs, and
    // an array at the top level. Neither may be reported as a failure.
    server.overrides["/itunes/search"] = testing::json(R"({"results": "nada"})");
    server.overrides["/deezer/search"] = testing::json(R"([1, 2, 3])");
    const SearchOutcome outcome = search("malamente");
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_TRUE(outcome.results.empty());
}

TEST_F(CatalogServerTest, OddCharactersReachTheCatalogueAsOneTerm) {
    const std::string query = "AC/DC & Björk #1 = 100% +?";
    search("  " + query + "\n");
    bool seen = false;
    for (const auto& r : server.http.requests()) {
        if (!r.target.starts_with("/itunes")) continue;
        const QUrlQuery keys(QUrl(QString::fromStdString(r.target)));
        // FullyDecoded turns %2B back into + but leaves the + that stands for a space, so
        // replace() makes both a space. That is why "100% +?" is expected as "100%" and two spaces
        // before the question mark. The outer blanks of the query are gone.
        EXPECT_EQ(keys.queryItemValue("term", QUrl::FullyDecoded).replace('+', ' ').toStdString(),
                  "AC/DC & Björk #1 = 100%  ?");
        // Had the & or the # in the query gone out unescaped, the address would have split there
        // and this key would be damaged or lost.
        EXPECT_EQ(keys.queryItemValue("media").toStdString(), "music");
        seen = true;
    }
    EXPECT_TRUE(seen);
}

TEST_F(CatalogServerTest, HitsBeyondTheLimitAskedAreNotRanked) {
    // A catalogue that answers a thousand hits to a request for three: the exact match at the
    // end is not looked at.
    Json results = Json::array();
    for (int i = 0; i < 1000; ++i)
        results.push_back(Json{{"trackId", i + 1},
                               {"trackName", i == 999 ? "Malamente" : "Otra " + std::to_string(i)},
                               {"artistName", "Alguien"}});
    server.overrides["/itunes/search"] = testing::json(dumpCompact(Json{{"results", results}}));
    // Deezer is emptied so that the three results can come only from the iTunes list.
    server.overrides["/deezer/search"] = testing::json(R"({"data": []})");
    SearchOptions options;
    options.limit = 3;
    const SearchOutcome outcome = search("malamente", options);
    ASSERT_EQ(outcome.results.size(), 3u);
    for (const auto& r : outcome.results) EXPECT_NE(r.title, "Malamente");
}

TEST_F(CatalogServerTest, ABlankQueryAsksNothing) {
    const SearchOutcome outcome = search("  \t ");
    EXPECT_TRUE(outcome.results.empty());
    EXPECT_TRUE(server.http.requests().empty());
}

TEST_F(CatalogServerTest, NoServerAtAllFailsBothCataloguesInOrder) {
    HttpClientOptions options;
    // The address is allowed so that the requests get as far as connecting, instead of being
    // refused by the list.
    options.allowList.addPrefix("http://127.0.0.1:1", true);
    QtHttpClient offline(std::move(options));
    Catalogs none(offline, "http://127.0.0.1:1/itunes", "http://127.0.0.1:1/deezer");
    std::optional<SearchOutcome> outcome;
    searchCatalogs(none.providers(), "x", {}, {}, [&](SearchOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(testing::runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(failedCatalogsWarning(outcome->failed), "Sin respuesta de Apple Music, Deezer");
}

TEST_F(CatalogServerTest, ASlowAnswerIsCancelledByANewerQuery) {
    Answer slow;
    slow.hang = true;
    // Requests for "uno" are recorded and then left hanging, so they stay unanswered until the
    // client closes them; the others get the usual answers.
    server.http.setHandler([&](const testing::RecordedRequest& r) {
        if (r.target.find("uno") != std::string::npos) return slow;
        return r.target.starts_with("/itunes")
                   ? testing::json(testing::itunesAnswer(server.base()))
                   : testing::json(testing::deezerAnswer(server.base()));
    });
    auto timer = std::make_unique<testing::HandTimer>();
    // The session takes ownership of the timer; this pointer is kept to fire it by hand, without
    // waiting real time.
    testing::HandTimer* t = timer.get();
    SearchSession session(catalogs->providers(), std::move(timer));
    session.setText("uno");
    t->fire();
    // Both requests must have reached the server before the query changes, or there would be
    // nothing to abandon.
    ASSERT_TRUE(testing::runUntil([&] { return server.http.requests().size() == 2; }));
    EXPECT_TRUE(session.searching());
    session.setText("dos malamente");
    t->fire();
    // The two requests of "uno" are dropped by the client, and "dos" is answered.
    ASSERT_TRUE(testing::runUntil([&] {
        // The new answer and the two closes reach this loop independently, so both conditions are
        // awaited together.
        return !session.searching() && server.http.abandoned() == 2;
    })) << session.searching()
        << " " << server.http.abandoned() << " " << server.http.requests().size();
    EXPECT_EQ(session.results().size(), 3u);
    EXPECT_EQ(session.warning(), "");
}

TEST_F(CatalogServerTest, CoversComeThroughTheImportPortWithinTheirBounds) {
    NetImportPort port(*http);
    const SearchOutcome outcome = search("malamente");
    ASSERT_FALSE(outcome.results.empty());
    const SearchResult itunes = outcome.results[0];
    const ImportedRelease imported = waitFor(importRelease(port, itunes));
    EXPECT_EQ(imported.asset->width, 300);
    // The recorded address has the requested size, 3000, filled into the template, although the
    // image served is 300 wide.
    EXPECT_EQ(std::get<CoverSource>(imported.asset->source).remoteUrl,
              server.base() + "/covers/itunes/1440/3000x3000bb.png");

    // Gives the error text of an import, or "importado" if it succeeds, so an unexpected success
    // shows up as a readable mismatch.
    const auto failure = [&](const SearchResult& r) -> std::string {
        try {
            waitFor(importRelease(port, r));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "importado";
    };
    const std::string path = "/covers/itunes/1440/3000x3000bb.png";
    server.overrides[path] = testing::json("", 404);
    EXPECT_EQ(failure(itunes), "No se pudo descargar la portada (404)");

    Answer crafted;
    // The picture claims 900 million pixels, so it has to be refused at decoding even though the
    // download works.
    const auto huge = testing::claimedHugePng(30000, 30000);
    crafted.body.assign(huge.begin(), huge.end());
    server.overrides[path] = crafted;
    EXPECT_EQ(failure(itunes), "La portada descargada no se pudo decodificar");

    Answer tooBig;
    // The body is empty, so only the announced length can lead to the size message.
    tooBig.declaredLength = 51 * kMiB;
    server.overrides[path] = tooBig;
    EXPECT_EQ(failure(itunes),
              "No se pudo descargar la portada (La respuesta de 127.0.0.1 es demasiado grande)");

    // A cover address of another origin than the catalogue's is not followed.
    SearchResult elsewhere = itunes;
    elsewhere.artworkTemplate = "http://127.0.0.2:9/covers/{size}x{size}bb.png";
    EXPECT_EQ(failure(elsewhere),
              "No se pudo descargar la portada (Dirección no permitida: "
              "http://127.0.0.2:9/covers/3000x3000bb.png)");
}

}  // namespace
}  // namespace murafel
