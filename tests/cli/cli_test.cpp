// murafel-cli as a user's script sees it: results on stdout, the system's own message on stderr
// and exit code 2 for every error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "model/json.h"
#include "model/project.h"
#include "storage/storage_fixtures.h"
#include "temp_folder.h"

namespace murafel {
namespace {

// Runs the built murafel-cli as a child process and checks its exit code, both output streams and
// the files it leaves. cli() goes through a shell, so a case can add redirections or limits;
// measured() forks and execs the program directly, so that the wait also reports that child's peak
// memory. Both point MURAFEL_DATA_DIR at the same folder inside the test's temporary one, so the
// commands of a test build on each other: an open or a save leaves a working copy that later
// commands reach by project id. The later tests feed it crafted containers and bound memory and
// disk use as well as the messages.
struct CliRun {
    // Stays -1 when the program did not exit by itself, for instance when a signal ended it, so
    // such a run matches neither the 0 nor the 2 the tests expect.
    int code = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so each one starts with no recent
    // projects and no working copies, whatever ran before it.
    testing::TempFolder folder;

    // `shell` runs first in the same shell, before the program replaces it.
    CliRun cli(const std::string& args, const std::string& shell = "") {
        // One fixed name, emptied by the redirection of each run: the text has to be read back
        // before the next call, as is done below.
        const auto err = folder.path() / "stderr.txt";
        // `args` goes in unquoted, so that a test can quote paths itself or add `>/dev/full` or `<
        // file`; a path holding a single quote would break the line. `exec` puts the program in
        // the shell's place, so the status collected below is the program's own. stderr goes to a
        // file because popen carries one stream only.
        const std::string command = shell + "MURAFEL_DATA_DIR='" +
                                    (folder.path() / "data").string() + "' exec '" + MURAFEL_CLI +
                                    "' " + args + " 2>'" + err.string() + "'";
        CliRun run;
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer;
        std::size_t n;
        // Read to the end before pclose: a program with more output than the pipe holds would
        // otherwise block or be cut off while writing.
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            run.out.append(buffer.data(), n);
        // pclose waits for the child and returns a wait status, not an exit code, hence the
        // macros. Because it has waited, the stderr file is complete when it is read next.
        const int status = pclose(pipe);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err);
        run.err.assign(std::istreambuf_iterator<char>(in), {});
        return run;
    }
};

const std::string kExample = std::string(MURAFEL_SOURCE_DIR) + "/examples/ejemplo.murafel";

// The contract for a mistyped command line: nothing on stdout, the reason as the first line of
// stderr, the usage after it, and code 2. Help that was asked for is a result instead, so it goes
// to stdout with code 0.
TEST_F(CliTest, VersionAndUsage) {
    EXPECT_EQ(cli("--version").out, "murafel 0.1.3\n");
    const struct {
        const char* args;
        const char* reason;  // the first line of stderr
    } refused[] = {
        {"", "Uso: murafel-cli ORDEN [ARGUMENTOS]"},
        {"frobnicate", "Orden desconocida: frobnicate"},
        {"info", "falta ORIGEN"},
        {"info a b", "sobra el argumento «b»"},
        {"info --verbose x", "opción desconocida: --verbose"},
        {"info -x x", "opción desconocida: -x"},
        {"render x --out", "falta el valor de --out"},
        {"render x --out a.png --out b.png", "--out repetido"},
        {"render x --out a.png --long-side 0", "--long-side va de 1 a 8192"},
        {"export x --out . --long-side ancho", "--long-side necesita un número, no «ancho»"},
        {"apply x", "falta OPERACIONES"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        // With no newline in the text, find gives npos and substr then takes the whole of it, so a
        // message of one line is compared too.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.reason);
        EXPECT_NE(r.err.find("Uso: murafel-cli"), std::string::npos);
    }
    // Help wins over the command's own checks: `info --help` has no ORIGEN, which alone would be
    // refused with "falta ORIGEN", yet it exits with 0.
    for (const char* args : {"-h", "--help", "info --help", "export x -h"}) {
        SCOPED_TRACE(args);
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 0);
        // rfind with position 0 tries the start of the text and nowhere else, so a result of 0
        // means "begins with". The error tests below use the same idiom.
        EXPECT_EQ(r.out.rfind("Uso: murafel-cli", 0), 0u);
        EXPECT_NE(r.out.find("murafel-cli apply ORIGEN OPERACIONES"), std::string::npos);
        EXPECT_TRUE(r.err.empty());
    }
}

// The order matters: the file is summarised first, then opened, and the working copy is then asked
// for by id. Both routes have to give the same summary and the same document.
TEST_F(CliTest, InfoAndDocumentOfAFileAndOfItsWorkingCopyAgree) {
    const CliRun info = cli("info '" + kExample + "'");
    ASSERT_EQ(info.code, 0) << info.err;
    const Json summary = parseJson(info.out);
    EXPECT_EQ(summary["projectId"], "ejemplo000000001");
    EXPECT_EQ(summary["schemaVersion"], 6);
    for (const char* key : {"name", "elements", "artboards", "historyEntries", "skippedLines",
                            "savePoints", "assets"})
        EXPECT_TRUE(summary.contains(key)) << key;

    const CliRun opened = cli("open '" + kExample + "'");
    ASSERT_EQ(opened.code, 0) << opened.err;
    EXPECT_EQ(opened.out, "ejemplo000000001\n");

    const CliRun fromFile = cli("document '" + kExample + "'");
    const CliRun fromCopy = cli("document ejemplo000000001");
    ASSERT_EQ(fromCopy.code, 0) << fromCopy.err;
    // Compared as text, not as parsed JSON, so a change in field order or number format between
    // the two routes fails as well.
    EXPECT_EQ(fromFile.out, fromCopy.out);
    const Json document = parseJson(fromFile.out);
    // Sorted keys would put "elements" before "id", so this fails if the document is printed, or
    // parsed here, through a JSON type that reorders its fields.
    EXPECT_EQ(document.begin().key(), "id") << "stored field order";
    EXPECT_FALSE(document.contains("storage"));
    // `summary` was taken before the open and includes historyEntries, so this also shows that
    // opening adds no step to the history.
    EXPECT_EQ(parseJson(cli("info ejemplo000000001").out), summary);

    // Opening records the file as a recent project, as the app does.
    const CliRun listed = cli("list");
    ASSERT_EQ(listed.code, 0) << listed.err;
    const Json inventory = parseJson(listed.out);
    // The data folder began empty and one project was opened; reading the same project with info
    // and document must not add a second entry.
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0]["projectId"], "ejemplo000000001");
    EXPECT_EQ(inventory[0]["name"], "Ejemplo: Luces de neón");
    EXPECT_TRUE(inventory[0]["openedAt"].is_string());
    EXPECT_EQ(inventory[0]["copies"]["workspace"], true);
    EXPECT_EQ(inventory[0]["copies"]["localPath"], kExample);
}

TEST_F(CliTest, ErrorsAreTheSystemsOwnMessages) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program reads it. The other one-line writes here rely on the same.
    std::ofstream(folder.path() / "roto.murafel") << "no soy un zip";
    // Each message is the beginning of stderr, since some go on with a detail or a path. On Linux
    // /dev/full opens normally and fails each write for lack of space. That shows a difference:
    // render gets as far as writing, while save refuses the same target for its name.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"info '" + (folder.path() / "roto.murafel").string() + "'",
         "El archivo .murafel está dañado: no se pudo abrir el contenedor ("},
        {"info sinproyecto", "No hay ninguna copia de trabajo con el id sinproyecto"},
        {"open '" + (folder.path() / "foto.png").string() + "'", "No es un archivo .murafel: "},
        {"info '" + folder.path().string() + "'",
         "No se pudo leer " + folder.path().string() + ": es una carpeta"},
        {"info '" + (folder.path() / "no-existe.murafel").string() + "'",
         "No se pudo leer " + (folder.path() / "no-existe.murafel").string() + ": no existe"},
        {"render '" + kExample + "' --out /dev/full",
         "No se pudo escribir /dev/full: no queda espacio en el disco"},
        {"save '" + kExample + "' --out /dev/full", "No es un archivo .murafel: /dev/full"},
        // Results that cannot be written are a failure too.
        {"info '" + kExample + "' >/dev/full",
         "No se pudo escribir la salida: no queda espacio en el disco"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
}

TEST_F(CliTest, CheckRunsTheStoreSelfTest) {
    const CliRun r = cli("check");
    ASSERT_EQ(r.code, 0) << r.err;
    const Json results = parseJson(r.out);
    // An exact count, so that a check that silently stops running is noticed; adding one to the
    // store's self test means changing this number.
    ASSERT_EQ(results.size(), 9u);
    for (const auto& check : results) EXPECT_TRUE(check["ok"].get<bool>()) << check.dump();
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "storage-check.json"));
}

// The PNG header's width and height.
std::pair<int, int> pngSize(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just past the two sizes: 8 of signature, 4 of chunk length, 4 of chunk type,
    // 4 of width and 4 of height. The string starts as zeros, so a missing or very short file
    // fails the signature test below and gives {0, 0}.
    std::string head(24, '\0');
    in.read(head.data(), 24);
    // Reads four bytes, highest first. The casts matter where char is signed: a width of 200 is
    // stored as 00 00 00 C8, and C8 would otherwise count as -56.
    auto be = [&](int at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) |
               static_cast<unsigned char>(head[at + 3]);
    };
    if (head.substr(1, 3) != "PNG") return {0, 0};
    return {be(16), be(20)};
}

// The long side is what the caller sets and the other side follows the artboard's shape; the one
// drawn here is square, so 200 gives 200×200.
TEST_F(CliTest, RenderDrawsOneArtboardAsPng) {
    const auto out = folder.path() / "vista.png";
    const CliRun r =
        cli("render '" + kExample + "' --long-side 200 --time 500 --out '" + out.string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, out.string() + "\n");
    EXPECT_EQ(pngSize(out), std::make_pair(200, 200));

    // These three are mistakes in the command line, so the usage follows the reason. The unknown
    // artboard further down is found in the project, and its stderr is that one sentence and
    // nothing more.
    for (const std::string args : {"render '" + kExample + "'",  // no --out
                                   "render '" + kExample + "' --out x.png --long-side cero",
                                   "render '" + kExample + "' --out x.png --tamaño 3"}) {
        SCOPED_TRACE(args);
        const CliRun bad = cli(args);
        EXPECT_EQ(bad.code, 2);
        EXPECT_NE(bad.err.find("Uso: murafel-cli"), std::string::npos);
    }
    const CliRun missing =
        cli("render '" + kExample + "' --artboard nada --out '" + out.string() + "'");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "El proyecto no tiene ningún formato con el id nada\n");
}

TEST_F(CliTest, ExportWritesNamedFilesAndReportsWarnings) {
    const auto dir = folder.path() / "salida";
    // Export does not create its target folder: the last case of this test names one that does not
    // exist and expects code 2.
    std::filesystem::create_directories(dir);
    const std::string base = "export '" + kExample + "' --out '" + dir.string() + "' ";

    const CliRun png = cli(base + "--long-side 100");
    ASSERT_EQ(png.code, 0) << png.err;
    // The name is made of the project's name and the size in pixels. The colon of "Ejemplo: Luces
    // de neón" comes out as a hyphen, while spaces and the accent stay.
    const auto pngPath = dir / "Ejemplo- Luces de neón 100x100.png";
    EXPECT_EQ(png.out, pngPath.string() + "\n");
    EXPECT_EQ(pngSize(pngPath), std::make_pair(100, 100));
    EXPECT_TRUE(png.err.empty());

    const CliRun jpeg = cli(base + "--preset story --format jpeg --long-side 160 --quality 80");
    ASSERT_EQ(jpeg.code, 0) << jpeg.err;
    // The story format is 9:16, so a long side of 160 gives a width of 160 × 9 / 16 = 90.
    EXPECT_EQ(jpeg.out, (dir / "Ejemplo- Luces de neón 90x160.jpg").string() + "\n");
    // A warning goes to stderr with code 0 and the path still on stdout, so a script cannot take
    // text on stderr as a sign of failure.
    EXPECT_NE(jpeg.err.find("JPEG no guarda transparencia"), std::string::npos) << "an aviso";

    const CliRun gif = cli(base + "--format gif --long-side 64 --fps 20");
    ASSERT_EQ(gif.code, 0) << gif.err;
    EXPECT_NE(gif.err.find("El GIF solo admite 256 colores"), std::string::npos);

    // 8192 is the largest value --long-side accepts, so the option itself passes and the refusal
    // comes from what an animation of that size would need.
    const CliRun blocked = cli(base + "--format gif --long-side 8192");
    EXPECT_EQ(blocked.code, 2);
    EXPECT_TRUE(blocked.out.empty());
    EXPECT_EQ(blocked.err.rfind("Un animado de 8192×8192 necesita", 0), 0u) << blocked.err;
    // Refused before anything is written: no file, no temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("8192"), std::string::npos) << entry.path();

    const CliRun all = cli(base + "--all --long-side 50");
    ASSERT_EQ(all.code, 0) << all.err;
    // One line is printed per file, so counting newlines counts files: the example has two
    // formats.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2) << all.out;

    // --all and --preset contradict each other, and the pair is refused rather than one of them
    // being ignored.
    EXPECT_EQ(cli(base + "--all --preset story").code, 2);
    EXPECT_EQ(cli(base + "--format bmp").code, 2);
    EXPECT_EQ(cli("export '" + kExample + "' --out '" + (dir / "no").string() + "'").code, 2);
}

TEST_F(CliTest, VideoAndAnimatedWebPExports) {
    const auto dir = folder.path() / "salida";
    std::filesystem::create_directories(dir);
    const std::string base = "export '" + kExample + "' --out '" + dir.string() + "' ";

    // A 3 s loop for 10 s is three loops: 9 s.
    const CliRun video = cli(base + "--preset story --format mp4 --long-side 320 --duration 10");
    ASSERT_EQ(video.code, 0) << video.err;
    const auto videoPath = dir / "Ejemplo- Luces de neón 180x320.mp4";
    EXPECT_EQ(video.out, videoPath.string() + "\n");
    EXPECT_NE(video.err.find("Vídeo (MP4) no guarda transparencia"), std::string::npos);
    // An MP4 file starts with a box: 4 bytes of length, the type "ftyp" and then the main brand,
    // here "isom". The length is skipped, so the comparison covers bytes 4 to 11.
    std::ifstream in(videoPath, std::ios::binary);
    std::string head(12, '\0');
    in.read(head.data(), 12);
    EXPECT_EQ(head.substr(4, 8), "ftypisom");

    // --quality together with --lossless is accepted, and without a warning: stderr has to stay
    // empty.
    const CliRun webp = cli(base + "--format webp-anim --long-side 64 --quality 70 --lossless");
    ASSERT_EQ(webp.code, 0) << webp.err;
    EXPECT_EQ(webp.out, (dir / "Ejemplo- Luces de neón 64x64.webp").string() + "\n");
    EXPECT_TRUE(webp.err.empty()) << webp.err;

    // One second is less than the 3 s loop. The export still succeeds, and must not warn that the
    // video falls short of the time asked for.
    const CliRun shortVideo = cli(base + "--format mp4 --long-side 64 --duration 1");
    ASSERT_EQ(shortVideo.code, 0) << shortVideo.err;
    EXPECT_EQ(shortVideo.err.find("se queda corto"), std::string::npos)
        << "one whole loop of 3 s is the least it plays: " << shortVideo.err;

    // Text that is no number and a number out of range get different reasons; 0 is out because a
    // duration has to be greater than zero.
    for (const auto& [args, reason] : std::vector<std::pair<std::string, std::string>>{
             {"--format mp4 --duration diez", "--duration necesita un número, no «diez»"},
             {"--format mp4 --duration 0", "--duration necesita segundos, más de 0"},
         }) {
        SCOPED_TRACE(args);
        const CliRun r = cli(base + args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), reason);
    }
}

// The second argument of cli() runs in the shell before `exec`. Both the ignored signal and the
// size limit survive that step, so they apply to the program itself.
TEST_F(CliTest, AVideoThatDoesNotFitOnTheDiskLeavesNoFile) {
    const auto dir = folder.path() / "lleno";
    std::filesystem::create_directories(dir);
    // Files may grow to 64 KiB and no more, as on a nearly full disk; the signal a write past
    // the limit sends is ignored, so the write fails as a full disk's does.
    const CliRun r = cli("export '" + kExample + "' --out '" + dir.string() +
                             "' --preset story --format mp4 --long-side 640",
                         "trap '' XFSZ; ulimit -f 64; ");
    EXPECT_EQ(r.code, 2);
    const auto path = dir / "Ejemplo- Luces de neón 360x640.mp4";
    EXPECT_NE(
        r.err.find("No se pudo escribir " + path.string() + ": el archivo es demasiado grande"),
        std::string::npos)
        << r.err;
    // Also catches leftovers under a name this test does not know, which a check of `path` alone
    // would miss.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no half-written file, no temporary file";
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

// Saving and reading back must give the same document text, first from the file and then from the
// working copy, so neither route may drop or reorder a field.
TEST_F(CliTest, SaveWritesTheProjectToAFileThroughTheAtomicWrite) {
    const std::string copy = (folder.path() / "copia.murafel").string();
    const CliRun saved = cli("save '" + kExample + "' --out '" + copy + "'");
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.out, copy + "\n");
    // The target's name plus ".tmp" must be gone after a successful save; one left behind would
    // sit beside the user's project.
    EXPECT_FALSE(std::filesystem::exists(copy + ".tmp"));
    EXPECT_EQ(cli("document '" + copy + "'").out, cli("document '" + kExample + "'").out);

    // From the working copy the first save left behind, by its id.
    const std::string id = Json::parse(cli("info '" + kExample + "'").out)["projectId"];
    const std::string again = (folder.path() / "otra.murafel").string();
    ASSERT_EQ(cli("save " + id + " --out '" + again + "'").code, 0);
    EXPECT_EQ(cli("document '" + again + "'").out, cli("document '" + kExample + "'").out);
}

TEST_F(CliTest, ApplyRecordsEachLineAsOneStepOrNothingAtAll) {
    const std::string id = Json::parse(cli("info '" + kExample + "'").out)["projectId"];
    const Json before = Json::parse(cli("info '" + kExample + "'").out);
    // The baseline for both halves of the test: refused files must leave the count here, and the
    // good one must raise it by exactly its two lines.
    const long long entries = before["historyEntries"];
    const std::string rename =
        R"({"type":"project.update","before":{"name":"Ejemplo: Luces de neón"},"after":{"name":"Luces"}})";
    const std::string loop =
        R"({"type":"project.update","before":{"loopDurationMs":3000},"after":{"loopDurationMs":4000}})";
    // Writes the text and returns the path; using the same name again replaces the file, as the
    // loop below does with ops.ndjson.
    const auto opsFile = [&](const std::string& name, const std::string& text) {
        const auto path = folder.path() / name;
        std::ofstream(path) << text;
        return path.string();
    };

    // A line that does not fit the project as it would stand: nothing is applied.
    // Adding an element the project already has cannot fit.
    const Json element = Json::parse(cli("document '" + kExample + "'").out)["elements"][0];
    const std::string addAgain =
        dumpCompact(Json{{"type", "element.add"}, {"element", element}, {"index", 0}});
    for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
             {rename + "\n" + addAgain + "\n", "Línea 2: "},
             {rename + "\n\n{roto\n", "Línea 3: no es JSON válido"},
             {R"({"type":"element.explode"})"
              "\n",
              "Línea 1: "},
         }) {
        SCOPED_TRACE(text);
        const CliRun r = cli("apply '" + kExample + "' '" + opsFile("ops.ndjson", text) + "'");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
        // Asked by id, so the count comes from the working copy, the place where a partly applied
        // file would leave its steps.
        EXPECT_EQ(Json::parse(cli("info " + id).out)["historyEntries"], entries);
    }

    const std::string good = opsFile("bien.ndjson", rename + "\n" + loop + "\n");
    const CliRun r = cli("apply " + id + " '" + good + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    // On success the output is the new length of the history, one step per line of the file:
    // `entries` + 2.
    EXPECT_EQ(r.out, std::to_string(entries + 2) + "\n");
    const Json after = Json::parse(cli("document " + id).out);
    EXPECT_EQ(after["name"], "Luces");
    EXPECT_EQ(after["loopDurationMs"], 4000);

    // From standard input too.
    const std::string back = opsFile(
        "vuelta.ndjson",
        R"({"type":"project.update","before":{"loopDurationMs":4000},"after":{"loopDurationMs":3000}})");
    // `-` stands for standard input, and the shell does the redirection because cli() leaves its
    // arguments unquoted. This file has no newline at its end, so a last line without one has to
    // count too.
    const CliRun undoLoop = cli("apply " + id + " - < '" + back + "'");
    ASSERT_EQ(undoLoop.code, 0) << undoLoop.err;
    EXPECT_EQ(Json::parse(cli("document " + id).out)["loopDurationMs"], 3000);
}

TEST_F(CliTest, InfoCountsTheHistoryLinesItCouldNotRead) {
    const CliRun opened = cli("open '" + kExample + "'");
    ASSERT_EQ(opened.code, 0) << opened.err;
    const std::string project = opened.out.substr(0, opened.out.find('\n'));
    const auto log = folder.path() / "data" / "projects" / project / "history.ndjson";
    // Appended once the program has exited, so nothing else is writing the log. The first line is
    // not JSON and the second is cut off in the middle with no newline, as an interrupted write
    // would leave it. Both are counted, and the project still opens.
    std::ofstream(log, std::ios::app) << "no es una línea\n{\"seq\":";
    EXPECT_EQ(Json::parse(cli("info " + project).out)["skippedLines"], 2);
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

using storagetest::FixtureEntry;

// A crafted container: a new project with an image element for each id in `shown`, its name
// and entries as given.
Bytes craftedContainer(const std::string& name, const std::vector<std::string>& shown,
                       std::vector<FixtureEntry> entries) {
    NewProjectOptions options;
    options.name = name;
    Project p = newProject(options);
    // A fixed id, so that the tests know where a working copy would appear:
    // data/projects/hostil0000000001.
    p.id = "hostil0000000001";
    AssetMap assets;
    // Each id gets an element that shows it and a record in the asset map, but no bytes. Those
    // come only from `entries`, so a test can pack an image that nothing shows, or one whose
    // contents are broken.
    for (const auto& id : shown) {
        p.elements = p.elements.inserted(p.elements.size(), share(makeImageElement(id, 1, 1)));
        assets[id] = AssetPtr::make(
            Asset{id, "assets/" + id, "image/png", 1, 1, 1, UserFileSource{"x.png"}});
    }
    p.assets = Shared<AssetMap>::make(std::move(assets));
    const std::string manifest = dumpCompact(Json{{"schemaVersion", 6}, {"projectId", p.id}});
    // `entries` was taken by value, so putting the manifest and the document in front of the
    // test's own entries does not touch the caller's list.
    entries.insert(entries.begin(),
                   {storagetest::storedEntry("manifest.json", toBytes(manifest)),
                    storagetest::storedEntry("document.json", toBytes(dumpCompact(toJson(p))))});
    return storagetest::buildArchive(entries).bytes;
}

// Adds crafted files and memory measurement to CliTest. measured() and cli() use the same data
// folder, so a test may open with one and ask with the other.
class HostileContainerTest : public CliTest {
  protected:
    struct Measured {
        int code = -1;
        std::string out, err;
        long peakMiB = 0;  // the process's peak resident memory
    };

    std::string write(const std::string& name, const Bytes& bytes) {
        const auto path = folder.path() / name;
        // Binary mode, so that no byte is translated on the way. The same name written again
        // replaces the file, which the loops over cases rely on.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Runs murafel-cli as a child of its own, so that its peak memory is its alone.
    Measured measured(const std::vector<std::string>& args) {
        const auto outPath = folder.path() / "stdout.txt";
        const auto errPath = folder.path() / "stderr.txt";
        const std::string data = (folder.path() / "data").string();
        // No shell here: the arguments reach the program exactly as given, so paths need no quotes
        // and redirections are not possible.
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("MURAFEL_DATA_DIR", data.c_str(), 1);
            dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            // execv wants the program's name first and a null pointer last. The strings belong to
            // `args`, which outlives the call, and the casts are there because execv's parameter
            // type lacks a const.
            std::vector<char*> argv{const_cast<char*>(MURAFEL_CLI)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(MURAFEL_CLI, argv.data());
            // Reached only if execv failed. _exit leaves without running the exit handlers or
            // flushing the buffers the child copied from the test program, and 127 is a code no
            // test expects.
            _exit(127);
        }
        Measured m;
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child. getrusage for all children would give the
        // largest peak so far, and one heavy run would then hide the figures of those after it.
        wait4(pid, &status, 0, &usage);
        m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#ifdef __APPLE__
        m.peakMiB = usage.ru_maxrss >> 20;  // bytes
#else
        // Shifted to whole MiB, rounding down: 307200 kilobytes become 300.
        m.peakMiB = usage.ru_maxrss >> 10;  // kilobytes
#endif
        std::ifstream out(outPath), err(errPath);
        m.out.assign(std::istreambuf_iterator<char>(out), {});
        m.err.assign(std::istreambuf_iterator<char>(err), {});
        return m;
    }

    std::uintmax_t bytesUnder(const std::filesystem::path& root) {
        // Adds up the lengths of regular files at any depth. The folder must exist, since the
        // iterator throws otherwise.
        std::uintmax_t total = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file()) total += e.file_size();
        return total;
    }
};

TEST_F(HostileContainerTest, InfoReadsTheImagesNamesNotTheirBytes) {
    // Two pictures of 250 MiB each that inflate from about a megabyte apiece: the summary
    // needs their names and sizes, which the archive's directory states.
    const std::string file =
        write("grande.murafel",
              craftedContainer("Grande", {"grande0000000001", "grande0000000002"},
                               {storagetest::zerosEntry("assets/grande0000000001", 250),
                                storagetest::zerosEntry("assets/grande0000000002", 250)}));
    const Measured info = measured({"info", file});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(parseJson(info.out)["assets"], 2);
    // Holding both pictures inflated would take 500 MiB, far over this bound.
    EXPECT_LE(info.peakMiB, 300) << "peak memory of murafel-cli info";
    // Puts the figure in the test report even when the test passes, so that growth can be seen
    // before the bound is reached.
    RecordProperty("infoPeakMiB", std::to_string(info.peakMiB));
}

TEST_F(HostileContainerTest, OpenCopiesOnlyTheImagesTheProjectShows) {
    // An entry whose id only the project's name spells is nothing the project can draw; an
    // image id no file name can carry is skipped like its entry, without failing the open.
    const std::string file = write(
        "oculta.murafel",
        craftedContainer("oculta0000000001", {"visible000000001", "c:d"},
                         {storagetest::storedEntry("assets/visible000000001", toBytes("portada")),
                          storagetest::zerosEntry("assets/oculta0000000001", 200),
                          storagetest::storedEntry("assets/c:d", toBytes("sin sitio"))}));
    const Measured opened = measured({"open", file});
    ASSERT_EQ(opened.code, 0) << opened.err;
    EXPECT_EQ(opened.out, "hostil0000000001\n");
    const auto copy = folder.path() / "data" / "projects" / "hostil0000000001";
    EXPECT_TRUE(std::filesystem::exists(copy / "assets" / "visible000000001"));
    EXPECT_FALSE(std::filesystem::exists(copy / "assets" / "oculta0000000001"));
    // The unused entry inflates to 200 MiB, so a total below 1 MiB shows that its bytes were not
    // written under some other name either.
    EXPECT_LT(bytesUnder(folder.path() / "data"), std::uintmax_t{1} << 20)
        << "bytes written to the data folder";
    // Two images are shown, but "c:d" was skipped on opening, which leaves one.
    EXPECT_EQ(parseJson(cli("info hostil0000000001").out)["assets"], 1);
}

TEST_F(HostileContainerTest, WhatNoProjectCouldHoldIsRefusedAndNothingIsWritten) {
    // 1023 MiB of zeros stored in a 189th of that: under the reader's 200:1 limit.
    const auto atRatio189 = [](const std::string& name) {
        auto e = storagetest::zerosEntry(name, 1023);
        // 1023 MiB is 1,072,693,248 bytes; a 189th of that is 5,675,625, so two such entries make
        // a container of about eleven megabytes. The stated compressed size is set to match, or
        // the entry would contradict itself.
        e.stored.resize((std::size_t{1023} << 20) / 189, 0);
        e.compressedSize = static_cast<std::uint32_t>(e.stored.size());
        return e;
    };
    // Each case passes one limit. Two entries of 1023 MiB make 2.0 GB against a total of 1.0 GB;
    // each is also over the 256 MB for a picture, yet the message is about the total, so that rule
    // is the one reported. A single picture of 300 MiB fits the total and fails the picture rule.
    const struct {
        const char* name;
        Bytes container;
        std::string message;
    } cases[] = {
        // As reported: two such entries, one of them named only in the project's name.
        {"two gigabytes in eleven megabytes",
         craftedContainer(
             "dos0000000000001", {"uno0000000000001"},
             {atRatio189("assets/uno0000000000001"), atRatio189("assets/dos0000000000001")}),
         "El archivo .murafel está dañado: su contenido ocupa 2,0 GB sin comprimir y un proyecto "
         "de "
         "Murafel no pasa de 1,0 GB\n"},
        {"one picture larger than any the app reads",
         craftedContainer("Grande", {"grande0000000001"},
                          {storagetest::zerosEntry("assets/grande0000000001", 300)}),
         "El archivo .murafel está dañado: la imagen «grande0000000001» ocupa 300,0 MB y Murafel "
         "no abre "
         "imágenes de más de 256,0 MB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("bomba.murafel", c.container);
        for (const char* command : {"info", "open"}) {
            SCOPED_TRACE(command);
            const Measured r = measured({command, file});
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.err, c.message);
            // Below what the refused contents would take inflated, so the refusal has to come
            // before they are held in memory.
            EXPECT_LE(r.peakMiB, 300);
        }
        EXPECT_FALSE(
            std::filesystem::exists(folder.path() / "data" / "projects" / "hostil0000000001"));
    }
}

// A PNG that only says its size: the signature and the header chunk.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Appends four bytes to make room at offset 16, which set32 then overwrites with the width;
    // the height follows at offset 20. pngSize reads the same two places.
    storagetest::put32(png, 0);
    storagetest::set32(png, 16, width);
    storagetest::put32(png, 0);
    storagetest::set32(png, 20, height);
    // The rest of the header chunk, with zeros where its checksum belongs. No pixel data follows,
    // so a reader can learn a size from this file but cannot decode a picture.
    for (std::uint8_t b : {8, 6, 0, 0, 0, 0, 0, 0, 0}) png.push_back(b);
    return png;
}

TEST_F(HostileContainerTest, ThumbnailWritesTheStoredPictureOrDrawsOne) {
    // The example stores no thumbnail: its square primary format is drawn at the size asked.
    const auto drawn = folder.path() / "dibujada.png";
    const Measured example = measured({"thumbnail", kExample, drawn.string(), "128"});
    ASSERT_EQ(example.code, 0) << example.err;
    EXPECT_EQ(pngSize(drawn), std::make_pair(128, 128));
    EXPECT_EQ(measured({"thumbnail", kExample, drawn.string()}).code, 0);
    EXPECT_EQ(pngSize(drawn), std::make_pair(256, 256)) << "the size desktops ask for by default";

    // A stored thumbnail of another shape than the primary format shows it is the one used,
    // made no larger than the size asked for.
    const auto tall = folder.path() / "alta.png";
    ASSERT_EQ(cli("render '" + kExample + "' --artboard formatostories01 --long-side 320 --out '" +
                  tall.string() + "'")
                  .code,
              0);
    std::ifstream tallFile(tall, std::ios::binary);
    const Bytes stored{std::istreambuf_iterator<char>(tallFile), {}};
    const std::string withThumbnail = write(
        "con.murafel",
        craftedContainer("Con miniatura", {}, {storagetest::storedEntry("thumbnail.png", stored)}));
    const auto out = folder.path() / "miniatura.png";
    ASSERT_EQ(measured({"thumbnail", withThumbnail, out.string(), "128"}).code, 0);
    // The stored picture is 180×320. Fitting its long side into 128 gives a width of 180 × 128 /
    // 320 = 72; with 1024 asked for below, it keeps its own size.
    EXPECT_EQ(pngSize(out), std::make_pair(72, 128));
    ASSERT_EQ(measured({"thumbnail", withThumbnail, out.string(), "1024"}).code, 0);
    EXPECT_EQ(pngSize(out), std::make_pair(180, 320)) << "never enlarged";

    // A thumbnail that says it is enormous, or that does not decode, is drawn again instead.
    for (const Bytes& bad : {pngHeaderOnly(8000, 8000), pngHeaderOnly(300, 300)}) {
        const std::string file =
            write("mala.murafel",
                  craftedContainer("Mala", {}, {storagetest::storedEntry("thumbnail.png", bad)}));
        const Measured r = measured({"thumbnail", file, out.string(), "64"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(pngSize(out), std::make_pair(64, 64));
        EXPECT_LE(r.peakMiB, 300);
    }
}

TEST_F(HostileContainerTest, ADamagedOrHostileFileGetsNoThumbnail) {
    const auto out = folder.path() / "nada.png";
    const struct {
        const char* name;
        Bytes container;
        std::string message;
    } cases[] = {
        {"not a container", toBytes("esto no es un zip"),
         "El archivo .murafel está dañado: no se pudo abrir el contenedor (no es un archivo "
         "ZIP)\n"},
        {"no document",
         storagetest::buildArchive({storagetest::storedEntry("manifest.json", toBytes("{}"))})
             .bytes,
         "El archivo .murafel está dañado: manifest.json sin schemaVersion\n"},
        {"a picture larger than any the app reads",
         craftedContainer("Grande", {"grande0000000001"},
                          {storagetest::zerosEntry("assets/grande0000000001", 300)}),
         "El archivo .murafel está dañado: la imagen «grande0000000001» ocupa 300,0 MB y Murafel "
         "no abre imágenes de más de 256,0 MB\n"},
        {"a picture that does not inflate",
         [] {
             auto e = storagetest::deflatedEntry("assets/rota000000000001", Bytes(4096, 7));
             // Same length as before, so the sizes stated for the entry still hold and the fault
             // shows only on inflating: a first byte of 0xFF announces a block type that deflate
             // reserves.
             e.stored.assign(e.stored.size(), 0xFF);
             return craftedContainer("Rota", {"rota000000000001"}, {e});
         }(),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("hostil.murafel", c.container);
        const Measured r = measured({"thumbnail", file, out.string(), "128"});
        EXPECT_EQ(r.code, 2);
        // An empty message means that the wording is left open; the run must still say something
        // on stderr.
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message);
        }
        EXPECT_FALSE(r.err.empty());
        EXPECT_LE(r.peakMiB, 300);
        // The cases share one output path, so a file written by any of them would be noticed here,
        // under its final or its temporary name.
        EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written";
        EXPECT_FALSE(std::filesystem::exists(out.string() + ".tmp"));
    }
    // The example is a good file, so the refusal comes from the size alone: 4 is below the
    // smallest accepted, 16.
    const Measured size = measured({"thumbnail", kExample, out.string(), "4"});
    EXPECT_EQ(size.code, 2);
    EXPECT_EQ(size.err.substr(0, size.err.find('\n')), "TAMAÑO va de 16 a 2048");
    EXPECT_EQ(measured({"thumbnail", kExample}).code, 2) << "the output is needed";
}

}  // namespace
}  // namespace murafel
