// The release commands of murafel-cli, run as processes against the test's catalogue server.

#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "catalog_server.h"
#include "net/hostile_server.h"
#include "temp_folder.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;

// What a test judges of a finished process: its exit code, the result on standard output and the
// message on standard error.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Gives each test a server and a data folder of its own. The folder outlives the single runs of
// cli(), so a project made by one run can be read by id in the next.
class ReleaseCliTest : public ::testing::Test {
  public:
    testing::CatalogServer server;
    testing::TempFolder folder;

    // Runs the program to its end and collects what it printed. The inherited environment is
    // changed so that the data goes to the temporary folder and the searches to the local server.
    CliRun cli(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("MURAFEL_DATA_DIR",
                           QString::fromStdString((folder.path() / "data").string()));
        environment.insert("MURAFEL_ITUNES_URL", QString::fromStdString(server.itunesBase()));
        environment.insert("MURAFEL_DEEZER_URL", QString::fromStdString(server.deezerBase()));
        // The offscreen platform lets Qt start on a machine without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // The caller's variables go in last, so they replace the defaults above; a test can send
        // one catalogue elsewhere and leave the other alone.
        for (const auto& [k, v] : env)
            environment.insert(QString::fromStdString(k), QString::fromStdString(v));
        process.setProcessEnvironment(environment);
        QStringList list;
        for (const auto& a : args) list << QString::fromStdString(a);
        // start() returns without waiting for the process to end. Blocking in waitForFinished
        // instead would stop this thread's event loop, and the process would wait for answers the
        // server could not give. The limit is 60 s here, as a whole process takes longer than a
        // single search.
        process.start(MURAFEL_CLI, list);
        // The server answers on this thread's event loop while the process runs.
        EXPECT_TRUE(
            testing::runUntil([&] { return process.state() == QProcess::NotRunning; }, 60s));
        return CliRun{process.exitCode(), process.readAllStandardOutput().toStdString(),
                      process.readAllStandardError().toStdString()};
    }

    // Reads a project back through the program itself, so the tests check what was stored and not
    // how. The source is either a project id or the path of a file.
    Json documentOf(const std::string& source) {
        const CliRun run = cli({"document", source});
        EXPECT_EQ(run.code, 0) << run.err;
        return Json::parse(run.out);
    }
};

// Without a newline, find() gives npos and the whole text is returned; an empty text gives an
// empty line.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(ReleaseCliTest, SearchPrintsTheOutcome) {
    const CliRun run =
        cli({"search", "rosalía malamente", "--limit", "5", "--country", "mx", "--album"});
    ASSERT_EQ(run.code, 0) << run.err;
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out["results"].size(), 3u);
    EXPECT_EQ(out["results"][0]["title"], "Malamente");
    // The size placeholder is printed unfilled: a search hands on the template, and a size is
    // chosen only on import.
    EXPECT_EQ(out["results"][0]["artworkTemplate"],
              server.base() + "/covers/itunes/1440/{size}x{size}bb.png");
    EXPECT_EQ(out["failed"], Json::array());
    // The loop skips other requests, so without this flag the test would pass even if iTunes had
    // never been asked.
    bool itunesAsked = false;
    for (const auto& r : server.http.requests()) {
        if (!r.target.starts_with("/itunes")) continue;
        itunesAsked = true;
        // Shows how the options travel: --album becomes entity=album, --limit 5 becomes limit=5,
        // and the lower-case country is sent as MX.
        EXPECT_EQ(r.target,
                  "/itunes/"
                  "search?term=rosal%C3%ADa+malamente&media=music&entity=album&limit=5&country=MX");
    }
    EXPECT_TRUE(itunesAsked);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "data")) << "a search touches no project";
}

// Both catalogues answer without end, as fast as loopback goes, one chunked and one without a
// length: each ends at its bound and the search reports them failed, with the whole process
// staying small.
TEST_F(ReleaseCliTest, EndlessCatalogueAnswersEndAtTheirBound) {
    testing::HostileServer chunked({testing::HostileServer::Kind::EndlessChunked, 100ms, 50s});
    testing::HostileServer unframed({testing::HostileServer::Kind::EndlessUnframed, 100ms, 50s});
    const CliRun run = cli({"search", "cualquier cosa"}, {{"MURAFEL_ITUNES_URL", chunked.base()},
                                                          {"MURAFEL_DEEZER_URL", unframed.base()}});
    // Each catalogue's failure says why, whether the search then reports them or gives up.
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("La respuesta de 127.0.0.1 es demasiado grande"), std::string::npos)
        << said;
    // The memory bound is checked only when peaks are measured; the size message above is checked
    // either way.
    if (testing::kPeaksMeasured) {
        EXPECT_LT(testing::peakMiB(true), 300) << "MiB at the peak of murafel-cli";
    }
}

// One failing catalogue is reported inside the output and leaves the exit code at 0, so a script
// has to read "failed" to notice it.
TEST_F(ReleaseCliTest, SearchSucceedsWhenACatalogueFails) {
    server.overrides["/itunes/search"] = testing::json("{}", 500);
    const CliRun run = cli({"search", "malamente"});
    ASSERT_EQ(run.code, 0) << run.err;
    const Json out = Json::parse(run.out);
    EXPECT_EQ(out["failed"],
              Json::parse(R"([{"provider":"Apple Music","reason":"127.0.0.1 respondió 500"}])"));
    EXPECT_EQ(out["results"].size(), 2u);

    // A base that is not an http address is refused before anything is sent.
    const CliRun refused = cli({"search", "malamente"}, {{"MURAFEL_DEEZER_URL", "file:///etc"}});
    ASSERT_EQ(refused.code, 0) << refused.err;
    EXPECT_EQ(Json::parse(refused.out)["failed"][1]["reason"],
              "Dirección no permitida: file:///etc/search?q=malamente&limit=20");
}

// A zero limit, a fraction, a three-letter country and a missing query all end with code 2. They
// are caught before the search starts, which the empty request list proves.
TEST_F(ReleaseCliTest, SearchRefusesBadOptions) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"search", "x", "--limit", "0"},
                                               {"search", "x", "--limit", "2.5"},
                                               {"search", "x", "--country", "ESP"},
                                               {"search"}}) {
        const CliRun run = cli(args);
        // The last argument names the failing case: the bad value, or "search" when the query is
        // missing.
        EXPECT_EQ(run.code, 2) << args.back();
    }
    EXPECT_TRUE(server.http.requests().empty());
}

TEST_F(ReleaseCliTest, TemplatesListsTheCatalogue) {
    const CliRun run = cli({"templates"});
    ASSERT_EQ(run.code, 0) << run.err;
    const Json out = Json::parse(run.out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(
        dumpCompact(out[0]),
        R"({"id":"clasica","name":"Clásica","description":"Portada centrada, título abajo y sello de )"
        R"(disponible arriba.","recommended":["1-1","4-5"],"background":"gradiente"})");
    EXPECT_EQ(out[1]["background"], "portadaDifuminada");
}

TEST_F(ReleaseCliTest, NewFromSearchMakesTheProjectAsTheWelcomeScreenDoes) {
    // No template, format or result number is given, so the checks below also fix the defaults:
    // the clasica template, a square artboard and the best-ranked hit.
    const CliRun run = cli({"new", "--from-search", "rosalía malamente"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string id = firstLine(run.out);
    EXPECT_EQ(id.size(), 16u);
    const Json document = documentOf(id);
    EXPECT_EQ(document["name"], "Malamente");
    EXPECT_EQ(document["templateId"], "clasica");
    EXPECT_EQ(document["release"]["provider"], "appleMusic");
    EXPECT_EQ(document["elements"].size(), 5u);
    EXPECT_EQ(document["artboards"][0]["ratio"], Json::parse(R"({"a":1,"b":1})"));
    const std::string info = cli({"info", id}).out;
    // The one asset is the cover downloaded during the import.
    EXPECT_EQ(Json::parse(info)["assets"], 1);

    // A second release of the same title is named by the naming rule.
    const CliRun again = cli({"new", "--from-search", "rosalía malamente", "--result", "3",
                              "--template", "historia", "--format", "9-16"});
    // --result counts from 1, so 3 picks the live track, which stands at index 2 in the list of
    // results. Its release is stored as manual, unlike the first one, which came from iTunes.
    ASSERT_EQ(again.code, 0) << again.err;
    const Json second = documentOf(firstLine(again.out));
    EXPECT_EQ(second["name"], "Bagdad (Live)");
    EXPECT_EQ(second["release"]["provider"], "manual");
    EXPECT_EQ(second["templateId"], "historia");
}

// With --out the first line printed is the path and not an id. No .tmp file may be left beside the
// result, and the file has to open as a project by its path.
TEST_F(ReleaseCliTest, NewFromSearchWritesAFileWithOut) {
    const std::string path = (folder.path() / "cartel.murafel").string();
    const CliRun run =
        cli({"new", "--from-search", "malamente", "--template", "cartel", "--out", path});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(firstLine(run.out), path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(documentOf(path)["templateId"], "cartel");
}

TEST_F(ReleaseCliTest, NewFromSearchFailuresExitTwoWithTheirMessage) {
    // arrange sets the server's faults just before the run; it is empty where the arguments alone
    // cause the failure. message is the exact first line expected on standard error.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> args;
        std::string message;
    };
    // The path of the first hit's cover at the size the import asks for, which is the one to
    // override to break the download.
    const std::string cover = "/covers/itunes/1440/3000x3000bb.png";
    const std::vector<Case> cases{
        {"no results",
         [&] {
             // One catalogue answers with an empty list and the other fails, so the message has to
             // say both that nothing was found and who did not answer.
             server.overrides["/itunes/search"] = testing::json(R"({"results": []})");
             server.overrides["/deezer/search"] = testing::json("{}", 503);
         },
         {"new", "--from-search", "nada"},
         "Sin resultados. Sin respuesta de Deezer"},
        {"cover download",
         [&] { server.overrides[cover] = testing::json("", 404); },
         {"new", "--from-search", "malamente"},
         "No se pudo descargar la portada (404)"},
        {"crafted cover",
         [&] {
             testing::Answer a;
             // The download succeeds, but the picture claims 30000 by 30000 pixels, so the failure
             // comes from the decoder.
             const auto bytes = testing::claimedHugePng(30000, 30000);
             a.body.assign(bytes.begin(), bytes.end());
             server.overrides[cover] = a;
         },
         {"new", "--from-search", "malamente"},
         "La portada descargada no se pudo decodificar"},
        {"no cover",
         [&] {
             // The hit has no artwork address. Deezer is emptied so that this hit is the one
             // chosen.
             server.overrides["/itunes/search"] = testing::json(
                 R"({"results":[{"trackId":1,"trackName":"Sin portada","artistName":"A"}]})");
             server.overrides["/deezer/search"] = testing::json(R"({"data":[]})");
         },
         {"new", "--from-search", "sin portada"},
         "\"Sin portada\" no tiene portada disponible"},
        {"result past the list",
         [] {},
         {"new", "--from-search", "malamente", "--result", "9"},
         "No hay resultado 9: la búsqueda dio 3"},
        {"unknown template",
         [] {},
         {"new", "--from-search", "malamente", "--template", "nueva"},
         "plantilla desconocida: nueva"},
        {"name with a search",
         [] {},
         {"new", "--from-search", "malamente", "--name", "X"},
         "--name no va con --from-search: el proyecto toma el título del lanzamiento"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first, or the broken cover of one case would still be there in the later ones
        // and hide their own message.
        server.overrides.clear();
        c.arrange();
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(firstLine(run.err), c.message);
        // Nothing on standard output means a script cannot take an error text for a project id.
        EXPECT_EQ(run.out, "");
    }
    // No failure left a project behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "projects") &&
                 !std::filesystem::is_empty(folder.path() / "data" / "projects"));
}

// A project made without a search has no elements and never contacts the catalogues, as the empty
// request list at the end shows.
TEST_F(ReleaseCliTest, NewMakesABlankProject) {
    const CliRun run = cli({"new", "--format", "9-16", "--name", "Mi disco"});
    ASSERT_EQ(run.code, 0) << run.err;
    const Json document = documentOf(firstLine(run.out));
    EXPECT_EQ(document["name"], "Mi disco");
    EXPECT_EQ(document["elements"].size(), 0u);
    EXPECT_EQ(document["artboards"][0]["ratio"], Json::parse(R"({"a":16,"b":9})"));
    const CliRun plain = cli({"new"});
    EXPECT_EQ(plain.code, 0) << plain.err;
    // Without --name the project gets the default title.
    EXPECT_EQ(documentOf(firstLine(plain.out))["name"], "Sin título");
    // An unlisted format ends with code 2, and so does --out when there is no --from-search.
    EXPECT_EQ(cli({"new", "--format", "7-7"}).code, 2);
    EXPECT_EQ(cli({"new", "--out", "x.murafel"}).code, 2);
    EXPECT_TRUE(server.http.requests().empty());
}

}  // namespace
}  // namespace murafel
