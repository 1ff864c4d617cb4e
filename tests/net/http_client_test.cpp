/*
 * Runs the HTTP client against real loopback servers and checks the address rules that decide
 * where it may connect. The first tests call the allow list, the environment overrides and the
 * origin comparison directly; the later ones send requests and look at both the result and what
 * the server recorded. Requests finish asynchronously, so a test sends, runs the event loop
 * through runUntil or waitFor until the callback has stored a result, and only then asserts. A
 * result holds either an HttpResponse, whatever its status, or an HttpError with a failure kind
 * and a Spanish message. Handlers capture locals by reference, so the answers they return must
 * outlive the requests made with them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "hostile_server.h"
#include "net/qt_http_client.h"
#include "net/service_addresses.h"
#include "net/url_allow_list.h"
#include "test_http_server.h"
#include "wait_for.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::TestHttpServer;
using testing::waitFor;

// The verdict depends on the address and the service together, so several addresses appear twice,
// once under their own service and once under another.
TEST(UrlAllowList, AdmitsEachServicesPrefixesAndNothingThatMerelyLooksLikeThem) {
    const UrlAllowList list = UrlAllowList::forServices(builtInServiceAddresses());
    using S = HttpService;
    struct Case {
        const char* url;
        HttpService service;
        bool allowed;
    };
    const Case cases[] = {
        {"https://itunes.apple.com/search?term=a&media=music", S::Catalogue, true},
        {"https://itunes.apple.com/search", S::Catalogue, true},
        {"https://itunes.apple.com/lookup?id=1", S::Catalogue, false},  // not the search endpoint
        {"https://itunes.apple.com/searchx", S::Catalogue, false},      // prefix ends at a segment
        {"https://itunes.apple.com/search/../lookup", S::Catalogue, false},  // dot segments
        {"https://itunes.apple.com/search/%2e%2e/lookup", S::Catalogue,
         false},                                                  // encoded dot segments
        {"http://itunes.apple.com/search", S::Catalogue, false},  // no downgrade to http
        {"https://itunes.apple.com:8443/search", S::Catalogue, false},
        {"https://is1-ssl.mzstatic.com/image/thumb/a/100x100bb.jpg", S::Cover, true},
        {"https://mzstatic.com/image.jpg", S::Cover, false},  // a subdomain is required
        {"https://evilmzstatic.com/image.jpg", S::Cover, false},
        {"https://mzstatic.com.evil.example/image.jpg", S::Cover, false},
        {"https://api.deezer.com/search?q=x", S::Catalogue, true},
        {"https://api.deezer.com.evil.example/search", S::Catalogue, false},
        {"https://api.deezer.com@evil.example/search", S::Catalogue, false},  // user info
        {"https://user@api.deezer.com/search", S::Catalogue, false},
        {"https://e-cdns-images.dzcdn.net/images/cover/x/1000x1000-000000-80-0-0.jpg", S::Cover,
         true},
        {"https://www.googleapis.com/drive/v3/files", S::Drive, true},
        {"https://oauth2.googleapis.com/token", S::GoogleSignIn, true},
        {"https://oauth2.googleapis.com/revoke", S::GoogleSignIn,
         true},  // sign-out revokes the token
        // Each service only its own: a cover address is no catalogue, the token endpoint no
        // Drive, Drive no sign-in; and a request that names no service passes none of them.
        {"https://is1-ssl.mzstatic.com/image/thumb/a/100x100bb.jpg", S::Catalogue, false},
        {"https://api.deezer.com/search?q=x", S::Cover, false},
        {"https://oauth2.googleapis.com/token", S::Drive, false},
        {"https://www.googleapis.com/drive/v3/files", S::GoogleSignIn, false},
        {"https://www.googleapis.com/drive/v3/files", S::Update, false},
        {"https://itunes.apple.com/search", S::Unnamed, false},
        {"file:///etc/passwd", S::Catalogue, false},
        {"ftp://api.deezer.com/", S::Catalogue, false},
        {"not a url", S::Catalogue, false},
        {"", S::Catalogue, false},
        {"http://127.0.0.1:8080/search", S::Catalogue, false},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The address and
    // service number in the message identify the row.
    for (const auto& c : cases)
        EXPECT_EQ(list.allows(c.url, c.service), c.allowed)
            << c.url << " as service " << int(c.service);
}

// The two overrides use different ports, so a grant given to the wrong service shows up as a wrong
// verdict. A catalogue override gives two grants of different width: its base path for Catalogue,
// its whole origin for Cover.
TEST(UrlAllowList, AnOverriddenCatalogueServesCoversFromItsOriginAndAnOverriddenServiceItsBase) {
    ServiceAddresses addresses = builtInServiceAddresses();
    addresses.itunes = "http://127.0.0.1:5001/api";
    addresses.drive = "http://127.0.0.1:5002/drive";
    const UrlAllowList list = UrlAllowList::forServices(addresses);
    using S = HttpService;
    EXPECT_TRUE(list.allows("http://127.0.0.1:5001/api/search?term=x", S::Catalogue));
    EXPECT_TRUE(
        list.allows("http://127.0.0.1:5001/covers/1.jpg", S::Cover));  // artwork, same origin
    EXPECT_FALSE(
        list.allows("http://127.0.0.1:5001/covers/1.jpg", S::Catalogue));  // not under its base
    EXPECT_FALSE(list.allows("http://127.0.0.1:5003/covers/1.jpg", S::Cover));     // another port
    EXPECT_FALSE(list.allows("https://127.0.0.1:5001/api/search", S::Catalogue));  // another scheme
    EXPECT_TRUE(list.allows("http://127.0.0.1:5002/drive/v3/files", S::Drive));
    // Unlike the catalogue's, the Drive override opens nothing for covers, even at an address that
    // Drive itself may fetch.
    EXPECT_FALSE(list.allows("http://127.0.0.1:5002/drive/v3/files", S::Cover));
    // Same origin as the Drive base but outside /drive: for this service the path counts too.
    EXPECT_FALSE(list.allows("http://127.0.0.1:5002/elsewhere", S::Drive));
    // The built-in services stay.
    EXPECT_TRUE(list.allows("https://api.deezer.com/search", S::Catalogue));
}

TEST(ServiceAddresses, EnvironmentOverridesJoinTheAllowListAndBadOnesAreRefused) {
    ::setenv("MURAFEL_ITUNES_URL", "http://127.0.0.1:6001/", 1);
    ::setenv("MURAFEL_DEEZER_URL", "file:///etc", 1);
    // The environment is read during this call, so it must stand between setenv and unsetenv.
    // Unsetting right afterwards keeps the overrides out of later tests in the same process.
    const ServiceAddresses addresses = serviceAddressesFromEnvironment();
    ::unsetenv("MURAFEL_ITUNES_URL");
    ::unsetenv("MURAFEL_DEEZER_URL");
    // The trailing slash of the variable is dropped, so a base followed by "/search" has one slash
    // between them, not two.
    EXPECT_EQ(addresses.itunes, "http://127.0.0.1:6001");
    // A bad override is kept as it was given; the refusal comes later, from the allow list built
    // out of these addresses.
    EXPECT_EQ(addresses.deezer, "file:///etc");
    EXPECT_EQ(addresses.drive, builtInServiceAddresses().drive);
    const UrlAllowList list = UrlAllowList::forServices(addresses);
    EXPECT_TRUE(list.allows("http://127.0.0.1:6001/search?term=a", HttpService::Catalogue));
    EXPECT_FALSE(list.allows("file:///etc/search", HttpService::Catalogue));
}

TEST(UrlAllowList, UpdatesComeOnlyFromTheUpdateEndpointsOrigin) {
    ::setenv("MURAFEL_UPDATE_URL",
             "https://actualizaciones.example.org/update/{{target}}/{{arch}}/{{current_version}}",
             1);
    // The update address is a template with placeholders in its path. The list below has to work
    // although that text is never equal to a requested address.
    const ServiceAddresses addresses = serviceAddressesFromEnvironment();
    ::unsetenv("MURAFEL_UPDATE_URL");
    const UrlAllowList list = UrlAllowList::forServices(addresses);
    using S = HttpService;
    EXPECT_TRUE(
        list.allows("https://actualizaciones.example.org/update/linux/x86_64/0.1.3", S::Update));
    // Outside the template's /update path but on its origin, which is enough for Update: packages
    // may sit elsewhere on the same server.
    EXPECT_TRUE(
        list.allows("https://actualizaciones.example.org/paquetes/murafel-0.1.4.tar", S::Update));
    EXPECT_FALSE(
        list.allows("http://actualizaciones.example.org/paquetes/murafel-0.1.4.tar", S::Update));
    // A different host under the same parent domain is a different origin.
    EXPECT_FALSE(list.allows("https://otra.example.org/murafel-0.1.4.tar", S::Update));
    // A package named on another service's origin is refused, however trusted that origin is.
    EXPECT_FALSE(list.allows("https://www.googleapis.com/drive/v3/files/x?alt=media", S::Update));
    // The grant belongs to Update alone; the same package address asked for as a cover is refused.
    EXPECT_FALSE(
        list.allows("https://actualizaciones.example.org/paquetes/murafel-0.1.4.tar", S::Cover));
}

TEST(SameOrigin, ComparesSchemeHostAndPort) {
    // Host case is ignored and a missing port counts as the scheme's default, so A.example:443
    // over https equals a.example. Path and query play no part.
    EXPECT_TRUE(sameOrigin("https://a.example/x", "https://A.example:443/y?z"));
    EXPECT_FALSE(sameOrigin("https://a.example/x", "http://a.example/x"));
    EXPECT_FALSE(sameOrigin("https://a.example/x", "https://b.a.example/x"));
    EXPECT_FALSE(sameOrigin("http://127.0.0.1:1/", "http://127.0.0.1:2/"));
    // Text that does not parse as an address has no origin, so it is not even the same origin as
    // itself. A caller can therefore not get a match out of two broken addresses.
    EXPECT_FALSE(sameOrigin("not a url", "not a url"));
}

// googletest builds a new fixture for each test, so the server's list of requests starts empty and
// a client replaced in one test does not reach the next.
class HttpClientTest : public ::testing::Test {
  public:
    TestHttpServer server;
    // Must stay declared after the server: this initializer calls makeClient, which reads
    // server.base(). Members are destroyed in reverse order, so the client also goes before the
    // server it talks to.
    std::unique_ptr<QtHttpClient> client = makeClient(30s);

    // The allow list of the new client holds the fixture's server and nothing else, which is why
    // tests that need a second server build their own options.
    std::unique_ptr<QtHttpClient> makeClient(std::chrono::milliseconds stall) {
        HttpClientOptions options;
        options.allowList.addPrefix(server.base(), true);
        options.stallTimeout = stall;
        return std::make_unique<QtHttpClient>(std::move(options));
    }

    std::string url(const std::string& path) const { return server.base() + path; }

    // Turns the asynchronous send into a blocking call: it runs the event loop until the callback
    // has filled `result`. Tests that need a method, headers, a deadline or progress build their
    // request themselves.
    HttpResult get(const std::string& path, std::size_t maxBytes = 8 * kMiB,
                   Cancellation cancel = {}) {
        HttpRequest request;
        request.url = url(path);
        request.maxBytes = maxBytes;
        std::optional<HttpResult> result;
        client->send(request, cancel, [&](HttpResult r) { result = std::move(r); });
        // EXPECT, because ASSERT returns without a value and would not compile in a function that
        // returns one.
        EXPECT_TRUE(testing::runUntil([&] { return result.has_value(); }));
        // When the wait ran out there is no result to unwrap; the test has already been marked as
        // failed, and this error lets the caller's checks run without reading an empty optional.
        return result ? *result : HttpResult(HttpError(HttpFailure::Network, "sin resultado"));
    }
};

// `size` zero bytes, gzip-compressed: a few kilobytes on the wire.
std::string gzipOfZeros(std::size_t size) {
    z_stream z{};
    // In zlib, 15 is the largest window, and adding 16 selects the gzip wrapper instead of the
    // zlib one, which is what a "Content-Encoding: gzip" header announces.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> in(size, 0);
    // deflateBound needs the initialised stream, since its answer depends on the settings. Room
    // for the worst case lets the single Z_FINISH call below complete without a loop.
    std::string out(deflateBound(&z, uLong(size)), '\0');
    z.next_in = in.data();
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<unsigned char*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the worst case to the bytes really written; the leftover zeros would
    // otherwise follow the gzip stream as garbage.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A failure becomes "error: " and its message instead of an exception, so a comparison with the
// expected body fails showing what went wrong.
std::string bodyOf(const HttpResult& r) {
    const auto* response = std::get_if<HttpResponse>(&r);
    if (!response) return "error: " + std::string(std::get<HttpError>(r).what());
    return std::string(response->body.begin(), response->body.end());
}

// Empty for a response of whatever status, 404 included. An empty optional equals no HttpFailure,
// so EXPECT_EQ against a kind also fails when the request unexpectedly succeeded.
std::optional<HttpFailure> failureOf(const HttpResult& r) {
    if (const auto* e = std::get_if<HttpError>(&r)) return e->failure();
    return std::nullopt;
}

TEST_F(HttpClientTest, AnswersOfAnyStatusComeBackWithTheirBody) {
    server.setHandler([](const testing::RecordedRequest& r) {
        if (r.target == "/ok") return testing::json(R"({"a":1})");
        return testing::json("no está", 404);
    });
    const HttpResult ok = get("/ok");
    // std::get throws if the result holds an error, which googletest reports as a failure of this
    // test.
    EXPECT_EQ(std::get<HttpResponse>(ok).status, 200);
    EXPECT_EQ(bodyOf(ok), R"({"a":1})");
    EXPECT_EQ(std::get<HttpResponse>(ok).contentType, "application/json");
    const HttpResult missing = get("/missing");
    EXPECT_EQ(std::get<HttpResponse>(missing).status, 404);
    EXPECT_EQ(bodyOf(missing), "no está");
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBody) {
    // Echoing the request's body under an unusual status shows in one answer that the body went
    // out and that the status came back.
    server.setHandler([](const testing::RecordedRequest& r) { return testing::json(r.body, 201); });
    HttpRequest request;
    request.method = "POST";
    request.url = url("/upload");
    request.headers = {{"Content-Type", "application/json"}, {"X-Prueba", "sí"}};
    request.body = {'{', '}'};
    // fetch() is the counterpart of send() without a callback: waitFor gives the response itself,
    // and a failure arrives as a thrown HttpError.
    const HttpResponse response = waitFor(client->fetch(request, {}));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(bodyOf(response), "{}");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    // The header went out as X-Prueba and is looked up in lower case, the form in which the server
    // records names.
    EXPECT_EQ(server.requests()[0].headers.at("x-prueba"), "sí");
}

// A large upload travels as shared pieces; the server must see them in order, whole, and again
// after a redirect that keeps the method (307).
TEST_F(HttpClientTest, ABodyOfSharedPiecesArrivesWholeAlsoAfterARedirect) {
    // Answers with the size, the first four bytes and the last four. With kMiB as 1048576, the row
    // with a head expects 4 + 3145745 + 4 bytes, so "3145753:inicfin!". A lost piece changes the
    // number, a swapped one the letters.
    server.setHandler([&](const testing::RecordedRequest& r) {
        if (r.target == "/antes") return testing::redirect(url("/despues"), 307);
        return testing::json(std::to_string(r.body.size()) + ":" + r.body.substr(0, 4) +
                             r.body.substr(r.body.size() - 4));
    });
    // The odd length is no multiple of a power-of-two buffer, so the last read from this piece is
    // a partial one and the tail has to join on right behind it.
    auto big = std::make_shared<const HttpBytes>(3 * kMiB + 17, std::uint8_t('x'));
    auto tail = std::make_shared<const HttpBytes>(HttpBytes{'f', 'i', 'n', '!'});
    struct Case {
        const char* path;
        HttpBytes head;
    } cases[] = {
        {"/directo", {'i', 'n', 'i', 'c'}}, {"/antes", {'i', 'n', 'i', 'c'}}, {"/sin-cabeza", {}}};
    for (const auto& c : cases) {
        HttpRequest request;
        request.method = "PATCH";
        request.url = url(c.path);
        request.body = c.head;
        // The null piece in the middle must count as zero bytes: it may neither crash the upload
        // nor end it before the tail. The same two pieces serve all three requests, so sending
        // must leave them intact.
        request.sharedBody = {big, nullptr, tail};
        const HttpResponse response = waitFor(client->fetch(request, {}));
        // Without a head the body starts inside the big piece, whose bytes are all x.
        const std::string head = c.head.empty() ? "xxxx" : "inic";
        EXPECT_EQ(bodyOf(response),
                  std::to_string(c.head.size() + big->size() + 4) + ":" + head + "fin!")
            << c.path;
    }
    EXPECT_EQ(server.requests().back().method, "PATCH");
}

TEST_F(HttpClientTest, FaultsEndInTheirOwnFailureWithASpanishMessage) {
    struct Case {
        const char* name;
        Answer answer;
        std::size_t maxBytes;
        HttpFailure failure;
        const char* message;
    };
    // 2000 bytes against a bound of 1000. With a declared length the excess is known from the
    // headers; without one it shows only while the bytes are counted, so the two rows reach
    // TooLarge by different routes.
    Answer tooLong = testing::json(std::string(2000, 'x'));
    Answer tooLongUndeclared = tooLong;
    tooLongUndeclared.noLength = true;
    Answer cut = testing::json(R"({"results":[{"trackName":"a"}]})");
    cut.closeAfter = 10;
    Answer shortOfItsLength = testing::json(std::string(100, 'x'));
    // 100 bytes arrive and 4900 are still owed when the connection closes. The client must report
    // that as a cut, not hand over the 100 bytes as a complete answer.
    shortOfItsLength.declaredLength = 5000;
    const Case cases[] = {
        {"declared length past the bound", tooLong, 1000, HttpFailure::TooLarge,
         "La respuesta de 127.0.0.1 es demasiado grande"},
        {"undeclared length past the bound", tooLongUndeclared, 1000, HttpFailure::TooLarge,
         "La respuesta de 127.0.0.1 es demasiado grande"},
        {"cut mid-body", cut, 8 * kMiB, HttpFailure::Network,
         "La conexión con 127.0.0.1 se cortó antes de terminar la respuesta"},
        {"closed short of its declared length", shortOfItsLength, 8 * kMiB, HttpFailure::Network,
         "La conexión con 127.0.0.1 se cortó antes de terminar la respuesta"},
    };
    for (const auto& c : cases) {
        // The handler refers to this row's answer; get() waits for the result before the loop
        // moves on to the next row.
        server.setHandler([&](const testing::RecordedRequest&) { return c.answer; });
        const HttpResult r = get("/x", c.maxBytes);
        EXPECT_EQ(failureOf(r), c.failure) << c.name << ": " << bodyOf(r);
        // A row that got a response has already failed above; the guard keeps the message check
        // from reading an error that is not there.
        if (auto* e = std::get_if<HttpError>(&r)) {
            EXPECT_STREQ(e->what(), c.message) << c.name;
        }
    }
}

TEST_F(HttpClientTest, ACompressedBodyIsBoundedByWhatItInflatesTo) {
    for (const std::size_t inflated : {std::size_t(12) * kMiB, std::size_t(60) * kMiB}) {
        Answer bomb = testing::json(gzipOfZeros(inflated));
        bomb.headers.push_back({"Content-Encoding", "gzip"});
        server.setHandler([&](const testing::RecordedRequest&) { return bomb; });
        // The bounds are 11 and 59 MiB, each one MiB below the inflated size, while the compressed
        // body is far smaller than either. A bound applied to the bytes on the wire would let both
        // through.
        const HttpResult r = get("/bomb", inflated - kMiB);
        // Asks for a failure without fixing its kind; what matters is that the inflated body is
        // not delivered.
        EXPECT_TRUE(failureOf(r)) << inflated << " bytes came back as an answer";
    }
}

TEST_F(HttpClientTest, AStalledServerEndsTheRequestButASlowSteadyOneDoesNot) {
    // Replaces the fixture's client, whose 30 s time-out would make the silent server take that
    // long to be noticed.
    client = makeClient(300ms);
    Answer hang;
    hang.hang = true;
    server.setHandler([&](const testing::RecordedRequest&) { return hang; });
    const HttpResult stalled = get("/stall");
    EXPECT_EQ(failureOf(stalled), HttpFailure::Stalled);
    EXPECT_STREQ(std::get<HttpError>(stalled).what(), "127.0.0.1 no respondió a tiempo");

    // 20 bytes every 20 ms for about a second: slower than the stall time-out as a whole, but
    // never silent for that long.
    Answer trickle = testing::json(std::string(1000, 'y'));
    // 1000 bytes in pieces of 20 make 50 arrivals. Each comes about 20 ms after the last, well
    // inside the 300 ms that restart with it, though the whole takes over three times that.
    trickle.trickle = 20;
    server.setHandler([&](const testing::RecordedRequest&) { return trickle; });
    EXPECT_EQ(bodyOf(get("/trickle")), std::string(1000, 'y'));
}

TEST_F(HttpClientTest, ProgressIsToldForTheFinalSuccessfulAnswerOnly) {
    const std::string body(3000, 'p');
    server.setHandler([&](const testing::RecordedRequest& r) {
        if (r.target == "/antes") {
            Answer moved = testing::redirect(url("/paquete"));
            // If these 500 bytes were counted, the last report would be 3500 rather than 3000, or
            // a report would carry the redirect's length of 500.
            moved.body = std::string(500, 'r');  // the redirect's own body is no progress
            return moved;
        }
        if (r.target == "/falta") return testing::json(std::string(100, 'x'), 404);
        Answer a = testing::json(body);
        a.noLength = r.target == "/sin-longitud";
        // Three pieces of 1000 bytes, so the body does not arrive in one go.
        a.trickle = 1000;
        return a;
    });
    // The length expected is the one told in every report: 3000 when the server declares it,
    // nothing when it does not. For /falta it is not looked at, since no report may come.
    const struct {
        const char* path;
        std::optional<std::uint64_t> length;
        std::uint64_t received;  // at the end; 0: nothing told
    } cases[] = {
        {"/antes", 3000, 3000},
        {"/sin-longitud", std::nullopt, 3000},
        {"/falta", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> told;
        HttpRequest request;
        request.url = url(c.path);
        request.progress = [&](std::uint64_t received, std::optional<std::uint64_t> length) {
            told.emplace_back(received, length);
        };
        std::optional<HttpResult> result;
        client->send(request, {}, [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(testing::runUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(*result)) << bodyOf(*result);
        if (c.received == 0) {
            // A 404 is still delivered as a response with its body, as the check above requires;
            // it is just not reported as progress.
            EXPECT_TRUE(told.empty()) << "an error status is no download";
            continue;
        }
        EXPECT_EQ(bodyOf(*result), body);
        // One report for the headers, with nothing received, and at least one more for the data.
        ASSERT_GE(told.size(), 2u);
        EXPECT_EQ(told.front().first, 0u) << "told when the headers arrive";
        EXPECT_EQ(told.back().first, c.received);
        // Equal neighbours are accepted, so a repeated report is fine; a count that goes back is
        // not.
        for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i].first, told[i - 1].first);
        for (const auto& t : told) EXPECT_EQ(t.second, c.length);
    }
}

TEST_F(HttpClientTest, CancellingClosesTheConnectionAndEndsAsCancelled) {
    Answer hang;
    hang.hang = true;
    server.setHandler([&](const testing::RecordedRequest&) { return hang; });
    Cancellation cancel;
    HttpRequest request;
    request.url = url("/slow");
    std::optional<HttpResult> result;
    client->send(request, cancel, [&](HttpResult r) { result = std::move(r); });
    // Waits until the server has the request, so that the cancellation meets an open connection
    // and not one still being set up.
    ASSERT_TRUE(testing::runUntil([&] { return server.requests().size() == 1; }));
    cancel.cancel();
    // The callback must not run inside cancel(), or it would re-enter a caller that is still in
    // the middle of its own work. It comes on a later turn of the event loop, awaited next.
    EXPECT_FALSE(result.has_value()) << "the answer never comes inside cancel()";
    ASSERT_TRUE(testing::runUntil([&] { return result.has_value(); }));
    // Seen from the server's side: the client really closed the connection rather than just
    // ignoring the answer.
    EXPECT_TRUE(testing::runUntil([&] { return server.abandoned() == 1; }));
    EXPECT_EQ(failureOf(*result), HttpFailure::Cancelled);

    // Already cancelled: nothing is sent.
    const HttpResult before = get("/never", 8 * kMiB, cancel);
    EXPECT_EQ(failureOf(before), HttpFailure::Cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, AddressesOffTheAllowListAreRefusedBeforeConnecting) {
    // This server is up and would answer, so an empty request list at the end can only come from
    // the refusal.
    TestHttpServer other([](const testing::RecordedRequest&) { return testing::json("{}"); });
    HttpRequest request;
    request.url = other.base() + "/search";
    try {
        waitFor(client->fetch(request, {}));
        FAIL() << "fetched an address off the allow-list";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.failure(), HttpFailure::Refused);
        // The message carries the complete address, unlike the network failures, which name the
        // host.
        EXPECT_EQ(std::string(e.what()), "Dirección no permitida: " + request.url);
    }
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWithinTheAllowList) {
    TestHttpServer other([](const testing::RecordedRequest&) { return testing::json("fuera"); });
    server.setHandler([&](const testing::RecordedRequest& r) {
        if (r.target == "/moved") return testing::redirect(server.base() + "/here");
        if (r.target == "/away") return testing::redirect(other.base() + "/steal");
        if (r.target == "/loop") return testing::redirect(server.base() + "/loop");
        return testing::json("aquí");
    });
    const HttpResult moved = get("/moved");
    EXPECT_EQ(bodyOf(moved), "aquí");
    // The response reports the address that finally answered, not the one asked for.
    EXPECT_EQ(std::get<HttpResponse>(moved).url, url("/here"));

    const HttpResult away = get("/away");
    EXPECT_EQ(failureOf(away), HttpFailure::Refused);
    // The target of a redirect is checked before connecting, just like a first address; the
    // failure alone would not prove that nothing was sent.
    EXPECT_TRUE(other.requests().empty());

    // A loop ends in a failure, never in a request that goes round for ever.
    const HttpResult loop = get("/loop");
    EXPECT_EQ(failureOf(loop), HttpFailure::Network) << bodyOf(loop);
    // The count covers the whole test: /moved, /here and /away took three requests, which leaves
    // the loop at most 37.
    EXPECT_LE(server.requests().size(), 40u);
}

// A secret (an Authorization header, or a body marked as carrying one) never follows a
// redirect off its origin, even to an address the list allows; anything else may.
TEST_F(HttpClientTest, CredentialsNeverFollowARedirectOffTheirOrigin) {
    TestHttpServer other([](const testing::RecordedRequest&) { return testing::json("fuera"); });
    HttpClientOptions options;
    options.allowList.addPrefix(server.base(), true);
    // Both origins are allowed, so a refusal in the rows below can come only from the secret and
    // not from the list.
    options.allowList.addPrefix(other.base(), true);
    client = std::make_unique<QtHttpClient>(std::move(options));
    server.setHandler([&](const testing::RecordedRequest& r) {
        // 307 keeps the method and the body, so a followed redirect would carry the code in the
        // POST body along.
        if (r.target == "/away") return testing::redirect(other.base() + "/steal", 307);
        if (r.target == "/near") return testing::redirect(server.base() + "/here", 307);
        return testing::json("aquí");
    });
    struct Case {
        const char* name;
        const char* path;
        bool authorization;
        bool credentials;
        const char* body;  // or the failure's message
    };
    // The rows keep a pointer into this string, so it has to live as long as they do.
    const std::string refusedAway = "Dirección no permitida: " + other.base() + "/steal";
    const Case cases[] = {
        {"a bearer token to another origin", "/away", true, false, refusedAway.c_str()},
        {"an authorization code to another origin", "/away", false, true, refusedAway.c_str()},
        {"a bearer token within its origin", "/near", true, false, "aquí"},
        {"no secret to another allowed origin", "/away", false, false, "fuera"},
    };
    for (const auto& c : cases) {
        // The other server lives through the whole loop and its list grows, so each row compares
        // with the count at its own start.
        const std::size_t before = other.requests().size();
        HttpRequest request;
        request.method = c.credentials ? "POST" : "GET";
        request.url = url(c.path);
        if (c.authorization) request.headers.push_back({"Authorization", "Bearer secreto"});
        if (c.credentials) request.body = {'c', 'o', 'd', 'e', '=', 'x'};
        // Nothing in the bytes of a body says that they are secret; this flag does. An
        // Authorization header is recognised without it, as the rows that leave it false show.
        request.credentials = c.credentials;
        std::optional<HttpResult> result;
        client->send(request, {}, [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(testing::runUntil([&] { return result.has_value(); })) << c.name;
        if (const auto* e = std::get_if<HttpError>(&*result)) {
            EXPECT_EQ(e->failure(), HttpFailure::Refused) << c.name;
            EXPECT_EQ(std::string(e->what()), c.body) << c.name;
            EXPECT_EQ(other.requests().size(), before)
                << c.name << ": the secret reached the other origin";
        } else {
            EXPECT_EQ(bodyOf(*result), c.body) << c.name;
        }
    }
}

// The stall time-out restarts with every byte; the whole deadline does not, except by the
// request's own allowance for its size.
TEST_F(HttpClientTest, AWholeDeadlineEndsADripThatNeverStalls) {
    Answer trickle = testing::json(std::string(1000, 'y'));
    trickle.trickle = 20;  // 20 bytes every 20 ms: about a second in all
    server.setHandler([&](const testing::RecordedRequest&) { return trickle; });
    struct Case {
        const char* name;
        // Zero gives no extra time, so 300 ms cut off a body that takes about a second. At 250
        // bytes per second the 1000 announced bytes are worth 4 s, which is ample.
        std::uint64_t bytesPerSecond;
        bool timesOut;
    } cases[] = {
        {"a fixed deadline shorter than the body takes", 0, true},
        {"the same deadline with room for the announced size", 250, false},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = url("/trickle");
        request.deadline = 300ms;
        request.bytesPerSecond = c.bytesPerSecond;
        std::optional<HttpResult> result;
        client->send(request, {}, [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(testing::runUntil([&] { return result.has_value(); })) << c.name;
        if (c.timesOut) {
            EXPECT_EQ(failureOf(*result), HttpFailure::TimedOut)
                << c.name << ": " << bodyOf(*result);
            if (const auto* e = std::get_if<HttpError>(&*result)) {
                EXPECT_STREQ(e->what(), "127.0.0.1 tardó demasiado en responder");
            }
        } else {
            EXPECT_EQ(bodyOf(*result), std::string(1000, 'y')) << c.name;
        }
    }

    // One byte every 100 ms from a server of its own thread, with a 30 s stall time-out.
    testing::HostileServer drip({testing::HostileServer::Kind::Drip, 100ms, 20s});
    HttpClientOptions options;
    options.allowList.addPrefix(drip.base(), true);
    QtHttpClient patient(std::move(options));
    HttpRequest request;
    request.url = drip.base() + "/search";
    // Runs out after about seven single bytes, each of which restarts the stall clock.
    request.deadline = 700ms;
    std::optional<HttpResult> result;
    patient.send(request, {}, [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(testing::runUntil([&] { return result.has_value(); }));
    // The server itself gives up after 20 s, short of its declared length. A client without a
    // working deadline would then end as a cut connection, so the kind tells the two apart.
    EXPECT_EQ(failureOf(*result), HttpFailure::TimedOut) << bodyOf(*result);
}

// A server that never stops sending, as fast as loopback goes: the request ends at its bound
// while the body arrives, and the process never holds much more than that bound.
TEST(HttpClientHostile, AnEndlessBodyEndsAtItsBoundWithAndWithoutChunking) {
    for (const auto kind : {testing::HostileServer::Kind::EndlessChunked,
                            testing::HostileServer::Kind::EndlessUnframed}) {
        testing::HostileServer hostile({kind, 100ms, 60s, std::uint64_t(1) << 30});
        HttpClientOptions options;
        options.allowList.addPrefix(hostile.base(), true);
        QtHttpClient client(std::move(options));
        HttpRequest request;
        request.url = hostile.base() + "/search";
        // 8 MiB out of a possible 1 GiB per connection. The server's own caps of bytes and time
        // make a client that ignores the bound fail here instead of running without end.
        request.maxBytes = 8 * kMiB;
        std::optional<HttpResult> result;
        client.send(request, {}, [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(testing::runUntil([&] { return result.has_value(); }, 60s));
        EXPECT_EQ(failureOf(*result), HttpFailure::TooLarge)
            << int(kind) << ": " << bodyOf(*result);
    }
    if (testing::kPeaksMeasured) {
        // The figure is the peak of the whole process since it started, earlier tests included,
        // hence the generous limit. It is still far below the 1 GiB that buffering the full body
        // would take.
        EXPECT_LT(testing::peakMiB(), 300) << "MiB at the peak";
    }
}

// A port that was just free: nothing listens there.
int closedPort() {
    // Port 0 lets the system choose a free one. The number must be read before close(), because a
    // server that is not listening reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

TEST_F(HttpClientTest, NoServerListeningIsANetworkFailure) {
    const std::string base = "http://127.0.0.1:" + std::to_string(closedPort());
    HttpClientOptions options;
    options.allowList.addPrefix(base, true);
    // A connection attempt that hung would end as a stall after 5 s and fail the kind check below,
    // instead of holding up the test for the default time.
    options.stallTimeout = 5s;
    QtHttpClient closed(std::move(options));
    HttpRequest request;
    request.url = base + "/search";
    try {
        waitFor(closed.fetch(request, {}));
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.failure(), HttpFailure::Network);
        // Same failure kind as a connection cut halfway, but its own message: here no connection
        // was ever made.
        EXPECT_STREQ(e.what(), "No se pudo conectar con 127.0.0.1");
    }
}

// Gives the bare host that the failure messages above show: user info, port, path and query are
// dropped.
TEST(HostOf, TakesTheHostOutOfAnAddress) {
    EXPECT_EQ(hostOf("https://itunes.apple.com/search?x=1"), "itunes.apple.com");
    EXPECT_EQ(hostOf("http://user@127.0.0.1:8080/a"), "127.0.0.1");
    // The brackets of an IPv6 address stay, and the colons inside them are not taken for the start
    // of a port.
    EXPECT_EQ(hostOf("http://[::1]:80/"), "[::1]");
    // Text without a scheme comes back unchanged rather than empty.
    EXPECT_EQ(hostOf("sin esquema"), "sin esquema");
}

}  // namespace
}  // namespace murafel
