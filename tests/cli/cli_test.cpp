// murafel-cli as a user's script sees it: results on stdout, the system's own message on stderr
// and exit code 2 for every error.

#include <gtest/gtest.h>

#include <array>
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

}  // namespace
}  // namespace murafel
