// The update service end to end: an update server of the test's own on 127.0.0.1, packages
// signed with the test-only key, a temporary self-updating installation, and the state the
// screens show driven by the real service.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "model/json.h"
#include "net/qt_http_client.h"
#include "net/test_http_server.h"
#include "shell/updater.h"
#include "temp_folder.h"
#include "update_fixtures.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = UpdateState::Kind;
using testing::Answer;
using testing::RecordedRequest;
using testing::TarEntry;

const std::string kData = std::string(MURAFEL_TEST_DATA) + "/update/";

std::string base64Of(const std::string& text) {
    return testing::base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string slurp(const fs::path& path) { return testing::readText(path.string()); }

// Builds a tar whose first entries are the bin/ folder (type '5') and the executable bin/murafel
// (type '0', a regular file); `more` follows them. Hostile or larger packages are made by passing
// extra entries, so the program itself stays in place.
std::vector<std::uint8_t> packageOf(const std::string& program, std::vector<TarEntry> more = {}) {
    std::vector<TarEntry> entries{{"bin/", "", '5', 0755}, {"bin/murafel", program, '0', 0755}};
    entries.insert(entries.end(), more.begin(), more.end());
    return testing::tarOf(entries);
}

Answer binary(const std::vector<std::uint8_t>& bytes) {
    Answer a;
    a.contentType = "application/x-tar";
    a.body.assign(bytes.begin(), bytes.end());
    return a;
}

// What the server offers and how it serves it; each test changes what it needs.
struct Offer {
    int checkStatus = 200;
    std::string version = "0.1.4";
    std::string notes = "Arreglos y una plantilla nueva";
    // When set, the check returns this text as it is and the other fields of the answer play no
    // part, apart from checkStatus, which is tested first.
    std::optional<std::string> answerBody;  // instead of the JSON made from the fields
    std::optional<std::string> url;         // default: the server's own package address
    std::vector<std::uint8_t> package = packageOf("#!/bin/sh\necho nueva\n");
    // Left unset, the signature is made at the moment of the check, over the package as it then
    // is. A test that wants a mismatch must therefore sign first and alter later. An empty string
    // is not the same as unset: it sends an answer with no signature in it.
    std::optional<std::string> signature;  // default: signed for "murafel {version}"
    // Runs last on each package answer, so it can slow it, cut it or replace it altogether.
    std::function<void(Answer&)> servePackage = [](Answer&) {};
};

// Some tests repeat the whole round, so the fixture can be put back to its start: removing
// installation.root and calling SetUp() again gives a fresh 0.1.3. Declaration order counts:
// installation needs folder, and http needs the server for its address.
class SelfUpdate : public ::testing::Test {
  protected:
    testing::TempFolder folder;
    testing::TestHttpServer server;
    testing::TestSigner signer{kData + "test.key"};
    Installation installation{folder.path() / "murafel", "0.1.3"};
    Offer offer;
    std::unique_ptr<QtHttpClient> http = client(30s);
    std::vector<std::pair<fs::path, QStringList>> relaunched;

    void SetUp() override {
        const fs::path running = installation.root / "versions" / "0.1.3" / "bin";
        fs::create_directories(running);
        // The text marks the old copy: untouched() looks for it to show that the running program
        // was neither replaced nor rewritten.
        std::ofstream(running / "murafel") << "antigua";
        // Creating the link throws if it already exists, so a repeated SetUp() needs the
        // installation removed first.
        fs::create_directory_symlink(fs::path("versions") / "0.1.3", installation.root / "current");
        server.setHandler([this](const RecordedRequest& r) { return answer(r); });
    }

    std::unique_ptr<QtHttpClient> client(std::chrono::milliseconds stall) {
        HttpClientOptions options;
        // Only the test server's own address is on the list, so an offer or a redirect that points
        // elsewhere must be refused.
        options.allowList.addPrefix(server.base(), true);
        options.stallTimeout = stall;
        return std::make_unique<QtHttpClient>(std::move(options));
    }

    std::string packageUrl() const {
        return server.base() + "/paquetes/murafel-" + offer.version + ".tar";
    }

    Answer answer(const RecordedRequest& r) {
        if (r.target.starts_with("/update/")) {
            if (offer.checkStatus != 200) return testing::json("", offer.checkStatus);
            if (offer.answerBody) return testing::json(*offer.answerBody);
            // Built afresh for each check from the current fields. The signature goes out as plain
            // text here, while the command line tests send it as base64; the service has to take
            // both.
            const Json body{{"version", offer.version},
                            {"notes", offer.notes},
                            {"pub_date", "2026-12-16T10:00:00.000Z"},
                            {"url", offer.url.value_or(packageUrl())},
                            {"signature", offer.signature.value_or(signer.sign(
                                              offer.package, "murafel " + offer.version))}};
            return testing::json(body.dump());
        }
        if (r.target.starts_with("/paquetes/")) {
            Answer a = binary(offer.package);
            offer.servePackage(a);
            return a;
        }
        return testing::json("", 404);
    }

    UpdaterSettings settings() {
        UpdaterSettings s;
        s.endpoint = server.base() + "/update/{{target}}/{{arch}}/{{current_version}}";
        s.publicKey = base64Of(slurp(kData + "test.pub"));
        s.runningVersion = "0.1.3";
        s.target = "linux";
        s.arch = "x86_64";
        s.installation = installation;
        // Taken from the client in use, so a test that replaces http has to copy the list again.
        s.allowList = http->options().allowList;
        s.arguments = {"--uno", "mi proyecto.murafel"};
        return s;
    }

    // The callback only records what would be started, so a restart through this updater launches
    // no process.
    std::unique_ptr<Updater> updater(UpdaterSettings s) {
        return std::make_unique<Updater>(*http, std::move(s),
                                         [this](const fs::path& program, const QStringList& args) {
                                             relaunched.emplace_back(program, args);
                                         });
    }

    // Check then install through the state the screens show; the final state.
    UpdateState checkAndInstall(UpdateService& service, std::vector<UpdateState>* seen = nullptr) {
        // The callback is made before the model exists, so it reaches it through this pointer, set
        // right after construction. With `seen` given, this relies on the model giving no notice
        // from its constructor.
        UpdateModel* self = nullptr;
        UpdateModel model(service, [&] {
            if (seen) seen->push_back(self->state());
        });
        self = &model;
        model.search();
        EXPECT_TRUE(testing::runUntil([&] { return model.state().kind != Kind::Mirando; }));
        if (model.state().kind != Kind::Hay) return model.state();
        model.install();
        // Both waits run the event loop, because the server answers on this thread. This one ends
        // as soon as the state is no longer Bajando, whether the install worked or failed.
        EXPECT_TRUE(testing::runUntil([&] { return model.state().kind != Kind::Bajando; }, 20s));
        return model.state();
    }

    // Three signs together: `current` still points at 0.1.3, versions holds exactly one entry, and
    // the program still has its old text. Counting entries also catches staging folders left
    // behind, since directory_iterator lists hidden names too.
    bool untouched() {
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e :
             fs::directory_iterator(installation.root / "versions"))
            ++entries;
        return fs::read_symlink(installation.root / "current") == fs::path("versions") / "0.1.3" &&
               entries == 1 && slurp(currentProgram(installation)) == "antigua";
    }

    // Counts since the server was made, so a test that has already downloaded compares with an
    // earlier count instead of 0.
    std::size_t packageRequests() const {
        return std::count_if(
            server.requests().begin(), server.requests().end(),
            [](const RecordedRequest& r) { return r.target.starts_with("/paquetes/"); });
    }
};

TEST_F(SelfUpdate, TheCheckAsksForThisTargetArchitectureAndVersion) {
    const struct {
        const char* name;
        std::function<void(Offer&)> setUp;
        // With neither a version nor a failure the check must succeed and find nothing, as for
        // 0.1.2 offered to a running 0.1.3.
        std::optional<std::string> version;  // found
        std::string failure;                 // or the failure's message contains this
    } cases[] = {
        {"nothing newer", [](Offer& o) { o.checkStatus = 204; }, std::nullopt, ""},
        {"newer, with notes", [](Offer&) {}, "0.1.4", ""},
        {"the same version", [](Offer& o) { o.version = "0.1.3"; }, std::nullopt, ""},
        {"an older version", [](Offer& o) { o.version = "0.1.2"; }, std::nullopt, ""},
        {"a server error", [](Offer& o) { o.checkStatus = 500; }, std::nullopt,
         "respondió con el estado 500"},
        {"garbage", [](Offer& o) { o.answerBody = "<html>no</html>"; }, std::nullopt,
         "no se entiende"},
        {"not an object", [](Offer& o) { o.answerBody = "[\"0.1.4\"]"; }, std::nullopt,
         "no se entiende"},
        {"a version that is no version", [](Offer& o) { o.version = "../../0.1.4"; }, std::nullopt,
         "versión que no se entiende"},
        {"an answer too large",
         [](Offer& o) { o.answerBody = "{\"notes\":\"" + std::string(100000, 'x') + "\"}"; },
         std::nullopt, "demasiado grande"},
        {"a package off the allow-list",
         [](Offer& o) { o.url = "https://ejemplo.invalid/murafel.tar"; }, std::nullopt,
         "dirección no permitida: https://ejemplo.invalid/murafel.tar"},
        {"no package address", [](Offer& o) { o.url = "murafel.tar"; }, std::nullopt,
         "de dónde descargar"},
        {"no signature", [](Offer& o) { o.signature = ""; }, std::nullopt, "sin firma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offer = Offer{};
        c.setUp(offer);
        auto service = updater(settings());
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // version; a plain optional could not tell "nothing newer" from "no answer yet".
        std::optional<std::optional<UpdateHandle>> found;
        std::optional<std::string> failure;
        service->check([&](std::optional<UpdateHandle> h) { found = h; },
                       [&](const std::string& m) { failure = m; });
        ASSERT_TRUE(testing::runUntil([&] { return found || failure; }));
        // The last request is the check itself, since no download follows it, and it shows the
        // three placeholders filled in: linux, x86_64 and 0.1.3.
        EXPECT_EQ(server.requests().back().target, "/update/linux/x86_64/0.1.3");
        if (!c.failure.empty()) {
            ASSERT_TRUE(failure) << "no failure";
            EXPECT_NE(failure->find(c.failure), std::string::npos) << *failure;
            continue;
        }
        ASSERT_TRUE(found) << *failure;
        ASSERT_EQ(found->has_value(), c.version.has_value());
        if (c.version) {
            EXPECT_EQ((*found)->version, *c.version);
            EXPECT_EQ((*found)->notes, "Arreglos y una plantilla nueva");
            EXPECT_EQ((*found)->date, "2026-12-16T10:00:00.000Z");
        }
    }
}

TEST_F(SelfUpdate, NoEndpointMeansNoUpdateAndABaseGetsThePath) {
    UpdaterSettings s = settings();
    s.endpoint = "";
    auto none = updater(s);
    std::optional<std::optional<UpdateHandle>> found;
    // A failure would be swallowed here, and the wait below would then run out and fail the test.
    none->check([&](std::optional<UpdateHandle> h) { found = h; }, [](const std::string&) {});
    ASSERT_TRUE(testing::runUntil([&] { return found.has_value(); }));
    EXPECT_FALSE(found->has_value());
    EXPECT_TRUE(server.requests().empty()) << "nothing is asked";

    s.endpoint = server.base() + "/";
    EXPECT_EQ(updateCheckUrl(s), server.base() + "/update/linux/x86_64/0.1.3");
    // Placeholders are replaced wherever they stand, even in the query, and then no path is added.
    s.endpoint = "https://ejemplo.org/u/{{target}}-{{arch}}?v={{current_version}}";
    EXPECT_EQ(updateCheckUrl(s), "https://ejemplo.org/u/linux-x86_64?v=0.1.3");

    // A key that is no key: nothing could be verified, so nothing is offered.
    s = settings();
    s.publicKey = "no es una clave";
    auto keyless = updater(s);
    std::optional<std::string> failure;
    keyless->check([](std::optional<UpdateHandle>) {}, [&](const std::string& m) { failure = m; });
    ASSERT_TRUE(testing::runUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure,
              "Esta copia de Murafel no tiene una clave válida para comprobar las actualizaciones");
}

TEST_F(SelfUpdate, ANewerVersionIsDownloadedVerifiedAndInstalledBesideTheRunningOne) {
    const struct {
        const char* name;
        std::function<void(Answer&)> serve;
        bool sizeAnnounced;
        bool legacySignature = false;
        bool keyLineOnly = false;
    } cases[] = {
        {"in one piece", [](Answer&) {}, true},
        {"trickling, size announced", [](Answer& a) { a.trickle = 2048; }, true},
        {"size not announced", [](Answer& a) { a.noLength = true; }, false},
        {"a legacy signature and the key's line alone", [](Answer&) {}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a 0.1.3 installation again, since the one before has moved `current` to
        // 0.1.4.
        TearDown();
        fs::remove_all(installation.root);
        SetUp();
        offer = Offer{};
        // Over 20000 bytes, so sending 2048 at a time takes at least ten pieces and gives the
        // percentages room to rise.
        offer.package = packageOf("#!/bin/sh\necho nueva\n",
                                  {{"share/murafel/datos.bin", std::string(20000, 'd')}});
        offer.signature = signer.sign(offer.package, "murafel 0.1.4", !c.legacySignature);
        offer.servePackage = c.serve;
        UpdaterSettings s = settings();
        if (c.keyLineOnly) {
            const std::string key = slurp(kData + "test.pub");
            // Skips the comment line and takes the key line without its line end: the 42 bytes of
            // a minisign key make 56 base64 characters.
            s.publicKey = key.substr(key.find('\n') + 1, 56);
        }
        auto service = updater(s);
        std::vector<UpdateState> seen;
        const UpdateState end = checkAndInstall(*service, &seen);
        ASSERT_EQ(end, (UpdateState{Kind::Lista, "0.1.4"})) << end.mensaje;
        EXPECT_EQ(fs::read_symlink(installation.root / "current"), fs::path("versions") / "0.1.4");
        EXPECT_EQ(slurp(currentProgram(installation)), "#!/bin/sh\necho nueva\n");
        // The mode in the tar must survive the unpacking, or the new program could not be started.
        EXPECT_NE(fs::status(currentProgram(installation)).permissions() & fs::perms::owner_exec,
                  fs::perms::none);
        EXPECT_EQ(slurp(installation.root / "versions" / "0.1.3" / "bin" / "murafel"), "antigua")
            << "the running copy keeps working until it restarts";

        std::vector<std::optional<int>> percents;
        for (const auto& state : seen)
            if (state.kind == Kind::Bajando) percents.push_back(state.porcentaje);
        ASSERT_GE(percents.size(), 3u) << "bajando, started, finished at least";
        EXPECT_EQ(percents.front(), std::nullopt) << "nothing known before the answer";
        if (c.sizeAnnounced) {
            EXPECT_EQ(percents.back(), 100);
            // Left out is the first entry, empty before any answer. Repeats are fine, but a
            // percentage may not fall.
            EXPECT_TRUE(std::is_sorted(percents.begin() + 1, percents.end()));
        } else {
            for (const auto& p : percents)
                EXPECT_EQ(p, std::nullopt) << "shown as \"Bajando 0.1.4…\"";
        }
    }
}

TEST_F(SelfUpdate, EveryFailureEndsInFalloAndChangesNothing) {
    const auto sign = [this](const std::vector<std::uint8_t>& p, const std::string& comment) {
        return signer.sign(p, comment);
    };
    const struct {
        const char* name;
        std::function<void(Offer&, UpdaterSettings&)> setUp;
        std::string message;  // contained in the "fallo" message
    } cases[] = {
        {"signed with another key",
         [](Offer&, UpdaterSettings& s) { s.publicKey = base64Of(slurp(kData + "otra.pub")); },
         "La actualización está firmada con otra clave"},
        {"a tampered byte",
         [&](Offer& o, UpdaterSettings&) {
             // Signed before the change. Left to the default, the signature would be made at the
             // check, over the altered package, and would fit it.
             o.signature = sign(o.package, "murafel 0.1.4");
             o.package[600] ^= 1;
         },
         "La firma de la actualización no es válida"},
        {"a signature that is no signature",
         [](Offer& o, UpdaterSettings&) { o.signature = "untrusted comment: x\nRWQ=\n"; },
         "no tiene el formato de minisign"},
        {"cut short with its length announced",
         [](Offer& o, UpdaterSettings&) { o.servePackage = [](Answer& a) { a.closeAfter = 700; }; },
         "No se pudo descargar la actualización: la conexión con 127.0.0.1 se cortó"},
        {"cut short without a length",
         [](Offer& o, UpdaterSettings&) {
             // Without a length a cut download looks like a complete one, so it gets as far as the
             // signature check and fails there, not as a broken connection like the case above.
             o.servePackage = [](Answer& a) {
                 a.noLength = true;
                 a.closeAfter = 700;
             };
         },
         "La firma de la actualización no es válida"},
        {"an older package signed for the version it is",
         [&](Offer& o, UpdaterSettings&) { o.signature = sign(o.package, "murafel 0.1.2"); },
         "El paquete descargado no es la versión 0.1.4 anunciada"},
        {"a comment that only starts like the version",
         [&](Offer& o, UpdaterSettings&) { o.signature = sign(o.package, "murafel 0.1.40"); },
         "no es la versión 0.1.4"},
        {"a stalled server",
         [](Offer& o, UpdaterSettings&) { o.servePackage = [](Answer& a) { a.hang = true; }; },
         "No se pudo descargar la actualización: 127.0.0.1 no respondió a tiempo"},
        {"a package that is not there",
         [](Offer& o, UpdaterSettings&) {
             o.servePackage = [](Answer& a) {
                 a.status = 404;
                 a.body = "no";
             };
         },
         "el servidor respondió con el estado 404"},
        {"a package past the size bound",
         [](Offer&, UpdaterSettings& s) { s.maxPackageBytes = 1024; },
         "La actualización es demasiado grande para descargarla"},
        {"a package redirected off the allow-list",
         [](Offer& o, UpdaterSettings&) {
             // Replaces the whole package answer: the address in the check was allowed, so the
             // list has to hold for redirects too.
             o.servePackage = [](Answer& a) {
                 a = testing::redirect("https://ejemplo.invalid/otro.tar");
             };
         },
         "dirección no permitida"},
        // Signed by the maker's key, yet hostile: the unpacking rules still hold.
        {"a signed package with a name that climbs out",
         [&](Offer& o, UpdaterSettings&) {
             // The name is wrong but the signature is right for this package and version, so the
             // verification passes and the unpacking has to refuse it.
             o.package = packageOf("x", {{"../../fuera", "x"}});
             o.signature = sign(o.package, "murafel 0.1.4");
         },
         "nombre no válido: ../../fuera"},
        {"a signed package with a link out of the folder",
         [&](Offer& o, UpdaterSettings&) {
             // Type '2' is a symbolic link, here to /etc; it is turned down for its kind, as the
             // message says it is no file.
             o.package = packageOf("x", {{"lib/enlace", "", '2', 0777, "/etc"}});
             o.signature = sign(o.package, "murafel 0.1.4");
         },
         "no es un archivo: lib/enlace"},
        {"a signed package without the program",
         [&](Offer& o, UpdaterSettings&) {
             o.package = testing::tarOf({{"share/nota.txt", "x"}});
             o.signature = sign(o.package, "murafel 0.1.4");
         },
         "no contiene el programa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(installation.root);  // each case from the same start
        SetUp();
        offer = Offer{};
        UpdaterSettings s = settings();
        c.setUp(offer, s);
        // Only the stalled server gets the short limit, so that case ends quickly while a slow
        // moment does not make the others fail.
        http = client(c.name == std::string("a stalled server") ? 300ms : 30s);
        s.allowList = http->options().allowList;
        auto service = updater(s);
        const UpdateState end = checkAndInstall(*service);
        EXPECT_EQ(end.kind, Kind::Fallo);
        EXPECT_NE(end.mensaje.find(c.message), std::string::npos) << end.mensaje;
        EXPECT_TRUE(untouched());
        EXPECT_FALSE(fs::exists(folder.path() / "fuera"));
    }
}

TEST_F(SelfUpdate, ACopyTheSystemInstalledLearnsOfTheVersionButDoesNotInstallIt) {
    UpdaterSettings s = settings();
    // No installation means that this copy does not update itself, as when the system's packages
    // put it there.
    s.installation.reset();
    auto service = updater(s);
    std::vector<UpdateState> seen;
    const UpdateState end = checkAndInstall(*service, &seen);
    ASSERT_TRUE(std::any_of(seen.begin(), seen.end(), [](const UpdateState& st) {
        return st.kind == Kind::Hay && st.version == "0.1.4";
    })) << "the check still reports the version";
    EXPECT_EQ(end, (UpdateState{Kind::Fallo, "0.1.4", {}, std::nullopt, kSystemManagedMessage}));
    EXPECT_EQ(packageRequests(), 0u) << "nothing is downloaded";

    // An installation this user may not write is the system's as well (root writes anywhere).
    if (::geteuid() != 0) {
        fs::permissions(installation.root / "versions", fs::perms::owner_write,
                        fs::perm_options::remove);
        auto readOnly = updater(settings());
        // An EXPECT, not an ASSERT: the test must go on to give the permission back even if this
        // fails.
        EXPECT_EQ(checkAndInstall(*readOnly).mensaje, kSystemManagedMessage);
        fs::permissions(installation.root / "versions", fs::perms::owner_write,
                        fs::perm_options::add);
        EXPECT_TRUE(untouched());
    }
}

TEST_F(SelfUpdate, ADiskThatFillsDuringTheUnpackingChangesNothing) {
    offer.package = packageOf("#!/bin/sh\n", {{"share/grande.bin", std::string(256 * 1024, 'g')}});
    auto service = updater(settings());
    // Files may grow to 64 KiB: the large one fails half-written, as on a full disk.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
    // fails with an error instead, as it does on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered; the hard one stays, so the process can raise it again
    // afterwards.
    limited.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const UpdateState end = checkAndInstall(*service);
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Limit and handler are put back before the checks, because both hold for the whole test
    // process.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(end.kind, Kind::Fallo);
    EXPECT_NE(end.mensaje.find("No se pudo instalar la actualización"), std::string::npos)
        << end.mensaje;
    EXPECT_TRUE(untouched()) << "no half-written folder is left";
}

TEST_F(SelfUpdate, WorkCutShortByAnEarlierEndIsNoObstacle) {
    // A download in flight when the program ends: nothing of it was written.
    offer.servePackage = [](Answer& a) { a.trickle = 64; };
    {
        // The inner scope destroys model and service while the download is under way, which stands
        // in for the program ending.
        auto service = updater(settings());
        UpdateModel model(*service);
        model.checkQuietly();
        ASSERT_TRUE(testing::runUntil([&] { return model.state().kind == Kind::Hay; }));
        model.install();
        ASSERT_TRUE(testing::runUntil([&] { return model.state().porcentaje.value_or(0) > 0; }));
    }
    EXPECT_TRUE(untouched());

    // A program killed while unpacking leaves its staging folder and perhaps a version folder
    // without its program; the next attempt installs over them.
    fs::create_directories(installation.root / "versions" / ".0.1.4.nuevo-123" / "bin");
    // This folder bears the new version's name but holds no bin/murafel, so its mere existence
    // must not count as installed.
    fs::create_directories(installation.root / "versions" / "0.1.4" / "share");
    offer = Offer{};
    auto service = updater(settings());
    EXPECT_EQ(checkAndInstall(*service), (UpdateState{Kind::Lista, "0.1.4"}));
    EXPECT_EQ(slurp(currentProgram(installation)), "#!/bin/sh\necho nueva\n");

    // Offered again what is already installed and waiting for a restart: nothing is fetched, and
    // the folder `current` points at is never taken away.
    const std::size_t fetched = packageRequests();
    // The settings still say 0.1.3 is running, so 0.1.4 counts as newer although `current` already
    // points at it. The install has to notice that and go straight to Lista.
    auto again = updater(settings());
    EXPECT_EQ(checkAndInstall(*again), (UpdateState{Kind::Lista, "0.1.4"}));
    EXPECT_EQ(packageRequests(), fetched);
    EXPECT_EQ(slurp(currentProgram(installation)), "#!/bin/sh\necho nueva\n");
}

TEST_F(SelfUpdate, RestartStartsTheInstalledVersionWithTheSameArguments) {
    // The new program writes down its arguments and the process it replaces.
    offer.package =
        packageOf("#!/bin/sh\nprintf '%s\\n' \"$@\" \"$MURAFEL_REPLACES_PID\" > \"$0.arranque\"\n");
    bool exited = false;
    // The relaunch is the real one, but its exit step only sets the flag, so the test process
    // survives.
    Updater service(*http, settings(), [&](const fs::path& program, const QStringList& args) {
        relaunchProcess(program, args, [&] { exited = true; });
    });
    UpdateModel model(service);
    model.checkQuietly();
    ASSERT_TRUE(testing::runUntil([&] { return model.state().kind == Kind::Hay; }));
    model.install();
    ASSERT_TRUE(testing::runUntil([&] { return model.state().kind == Kind::Lista; }));
    model.restart();
    EXPECT_TRUE(exited);
    const fs::path written = installation.root / "versions" / "0.1.4" / "bin" / "murafel.arranque";
    // The shell creates the file before printf fills it, so the test waits for the closing line
    // end, not for the file.
    ASSERT_TRUE(testing::runUntil([&] { return slurp(written).ends_with("\n"); }));
    // Each argument is on a line of its own, so the name with the space shows up whole. The last
    // line is this process's id, the one the new program replaces.
    EXPECT_EQ(slurp(written), "--uno\nmi proyecto.murafel\n" +
                                  std::to_string(QCoreApplication::applicationPid()) + "\n");

    // A program that cannot start: this copy keeps running and says why.
    fs::remove(currentProgram(installation));
    exited = false;
    model.restart();
    EXPECT_FALSE(exited);
    EXPECT_EQ(model.state().kind, Kind::Fallo);
    EXPECT_NE(model.state().mensaje.find("No se pudo reiniciar Murafel"), std::string::npos);
}

TEST(ReplacedProcess, TheNewProgramWaitsForTheOldOneToEnd) {
    // The child leaves by _exit, so it runs none of the test framework's closing steps copied by
    // fork.
    const pid_t child = ::fork();
    if (child == 0) {
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    ::setenv("MURAFEL_REPLACES_PID", std::to_string(child).c_str(), 1);
    waitForReplacedProcess(10000);
    // Ended (a zombie until reaped): it no longer runs.
    int status = 0;
    // With WNOHANG waitpid gives the child's id only if it has already ended, and 0 while it still
    // runs; this also reaps it.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), child) << "returned before the old process ended";
    // The wait removes the variable, so programs started later do not inherit an id that means
    // nothing to them.
    EXPECT_EQ(std::getenv("MURAFEL_REPLACES_PID"), nullptr) << "not passed on";
    waitForReplacedProcess(10000);  // nothing to wait for: returns at once
}

}  // namespace
}  // namespace murafel
