// murafel-cli as a user's script sees it: results on stdout, the system's own message on stderr
// and exit code 2 for every error.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "model/json.h"
#include "temp_folder.h"

namespace murafel {
namespace {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    testing::TempFolder folder;

    CliRun cli(const std::string& args) {
        const auto err = folder.path() / "stderr.txt";
        const std::string command = "MURAFEL_DATA_DIR='" + (folder.path() / "data").string() + "' '" +
                                    MURAFEL_CLI + "' " + args + " 2>'" + err.string() + "'";
        CliRun run;
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
        const int status = pclose(pipe);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err);
        run.err.assign(std::istreambuf_iterator<char>(in), {});
        return run;
    }
};

const std::string kExample = std::string(MURAFEL_SOURCE_DIR) + "/examples/ejemplo.murafel";

TEST_F(CliTest, VersionAndUsage) {
    EXPECT_EQ(cli("--version").out, "murafel 0.1.3\n");
    for (const char* args : {"", "frobnicate", "info", "info a b"}) {
        SCOPED_TRACE(args);
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("Uso: murafel-cli"), std::string::npos);
    }
}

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
    EXPECT_EQ(fromFile.out, fromCopy.out);
    const Json document = parseJson(fromFile.out);
    EXPECT_EQ(document.begin().key(), "id") << "stored field order";
    EXPECT_FALSE(document.contains("storage"));
    EXPECT_EQ(parseJson(cli("info ejemplo000000001").out), summary);

    // Opening records the file as a recent project, as the app does.
    const CliRun listed = cli("list");
    ASSERT_EQ(listed.code, 0) << listed.err;
    const Json inventory = parseJson(listed.out);
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0]["projectId"], "ejemplo000000001");
    EXPECT_EQ(inventory[0]["name"], "Ejemplo: Luces de neón");
    EXPECT_TRUE(inventory[0]["openedAt"].is_string());
    EXPECT_EQ(inventory[0]["copies"]["workspace"], true);
    EXPECT_EQ(inventory[0]["copies"]["localPath"], kExample);
}

TEST_F(CliTest, ErrorsAreTheSystemsOwnMessages) {
    std::ofstream(folder.path() / "roto.murafel") << "no soy un zip";
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"info '" + (folder.path() / "roto.murafel").string() + "'",
         "El archivo .murafel está dañado: no se pudo abrir el contenedor ("},
        {"info sinproyecto", "No hay ninguna copia de trabajo con el id sinproyecto"},
        {"open '" + (folder.path() / "foto.png").string() + "'", "No es un archivo .murafel: "},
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
    ASSERT_EQ(results.size(), 9u);
    for (const auto& check : results) EXPECT_TRUE(check["ok"].get<bool>()) << check.dump();
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "storage-check.json"));
}

// The PNG header's width and height.
std::pair<int, int> pngSize(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(24, '\0');
    in.read(head.data(), 24);
    auto be = [&](int at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) |
               static_cast<unsigned char>(head[at + 3]);
    };
    if (head.substr(1, 3) != "PNG") return {0, 0};
    return {be(16), be(20)};
}

TEST_F(CliTest, RenderDrawsOneArtboardAsPng) {
    const auto out = folder.path() / "vista.png";
    const CliRun r = cli("render '" + kExample + "' --long-side 200 --time 500 --out '" +
                         out.string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, out.string() + "\n");
    EXPECT_EQ(pngSize(out), std::make_pair(200, 200));

    for (const std::string args : {"render '" + kExample + "'",  // no --out
                                   "render '" + kExample + "' --out x.png --long-side cero",
                                   "render '" + kExample + "' --out x.png --tamaño 3"}) {
        SCOPED_TRACE(args);
        const CliRun bad = cli(args);
        EXPECT_EQ(bad.code, 2);
        EXPECT_NE(bad.err.find("Uso: murafel-cli"), std::string::npos);
    }
    const CliRun missing = cli("render '" + kExample + "' --artboard nada --out '" +
                               out.string() + "'");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "El proyecto no tiene ningún formato con el id nada\n");
}

TEST_F(CliTest, ExportWritesNamedFilesAndReportsWarnings) {
    const auto dir = folder.path() / "salida";
    std::filesystem::create_directories(dir);
    const std::string base = "export '" + kExample + "' --out '" + dir.string() + "' ";

    const CliRun png = cli(base + "--long-side 100");
    ASSERT_EQ(png.code, 0) << png.err;
    const auto pngPath = dir / "Ejemplo- Luces de neón 100x100.png";
    EXPECT_EQ(png.out, pngPath.string() + "\n");
    EXPECT_EQ(pngSize(pngPath), std::make_pair(100, 100));
    EXPECT_TRUE(png.err.empty());

    const CliRun jpeg = cli(base + "--preset story --format jpeg --long-side 160 --quality 80");
    ASSERT_EQ(jpeg.code, 0) << jpeg.err;
    EXPECT_EQ(jpeg.out, (dir / "Ejemplo- Luces de neón 90x160.jpg").string() + "\n");
    EXPECT_NE(jpeg.err.find("JPEG no guarda transparencia"), std::string::npos) << "an aviso";

    const CliRun gif = cli(base + "--format gif --long-side 64 --fps 20");
    ASSERT_EQ(gif.code, 0) << gif.err;
    EXPECT_NE(gif.err.find("El GIF solo admite 256 colores"), std::string::npos);

    const CliRun blocked = cli(base + "--format gif --long-side 8192");
    EXPECT_EQ(blocked.code, 2);
    EXPECT_TRUE(blocked.out.empty());
    EXPECT_EQ(blocked.err.rfind("Un animado de 8192×8192 necesita", 0), 0u) << blocked.err;
    // Refused before anything is written: no file, no temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find("8192"), std::string::npos) << entry.path();

    const CliRun all = cli(base + "--all --long-side 50");
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2) << all.out;

    EXPECT_EQ(cli(base + "--all --preset story").code, 2);
    EXPECT_EQ(cli(base + "--format bmp").code, 2);
    EXPECT_EQ(cli("export '" + kExample + "' --out '" + (dir / "no").string() + "'").code, 2);
}

}  // namespace
}  // namespace murafel
