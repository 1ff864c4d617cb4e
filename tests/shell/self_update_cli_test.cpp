// "murafel-cli update check" and "update install" as an administrator's script sees them: the
// program copied into a temporary self-updating installation, an update server of the test's
// own, results on stdout, progress and the about dialog's failure message on stderr.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>

#include "model/json.h"
#include "net/hostile_server.h"
#include "net/test_http_server.h"
#include "shell/update_install.h"
#include "temp_folder.h"
#include "update_fixtures.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kData = std::string(MURAFEL_TEST_DATA) + "/update/";

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Members are built in the order declared: root needs folder, cliCopy needs root, and signature
// needs both signer and package. The server's handler reads the fields at each request, so a test
// can change them between runs of the program.
class UpdateCli : public ::testing::Test {
  protected:
    testing::TempFolder folder;
    testing::TestHttpServer server;
    testing::TestSigner signer{kData + "test.key"};
    fs::path root = folder.path() / "murafel";
    fs::path cliCopy = root / "versions" / "0.1.3" / "bin" / "murafel-cli";
    // The large second file makes the package span several pieces of 16384 bytes, so a download
    // reports more than one percentage.
    std::vector<std::uint8_t> package = testing::tarOf(
        {{"bin/murafel", "#!/bin/sh\n", '0', 0755}, {"share/datos.bin", std::string(50000, 'd')}});
    // Made once, for the package as it is here; a test that alters package afterwards keeps this
    // signature, which then no longer fits.
    std::string signature = signer.sign(package, "murafel 0.1.4");
    int checkStatus = 200;
    std::string answerBody;

    void SetUp() override {
        fs::create_directories(cliCopy.parent_path());
        fs::copy_file(MURAFEL_CLI, cliCopy);
        // The link's target is relative to the installation root, and read_symlink gives it back
        // in that form, so the tests compare with the short path rather than a full one.
        fs::create_directory_symlink(fs::path("versions") / "0.1.3", root / "current");
        server.setHandler([this](const testing::RecordedRequest& r) {
            if (r.target.starts_with("/update/")) {
                // The status is looked at first, so answerBody has an effect only while
                // checkStatus is 200.
                if (checkStatus != 200) return testing::json("", checkStatus);
                if (!answerBody.empty()) return testing::json(answerBody);
                return testing::json(
                    Json{{"version", "0.1.4"},
                         {"notes", "Arreglos"},
                         {"pub_date", "2026-12-16T10:00:00.000Z"},
                         {"url", server.base() + "/murafel-0.1.4.tar"},
                         {"signature",
                          testing::base64(reinterpret_cast<const std::uint8_t*>(signature.data()),
                                          signature.size())}}
                        .dump());
            }
            if (r.target == "/murafel-0.1.4.tar") {
                testing::Answer a;
                a.contentType = "application/x-tar";
                a.body.assign(package.begin(), package.end());
                a.trickle = 16384;
                return a;
            }
            return testing::json("", 404);
        });
    }

    // Runs the program with its data folder, update server and public key set through the
    // environment, and collects its exit code and both streams. The key file goes in whole, as
    // base64.
    CliRun cli(const QStringList& args, const fs::path& program) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MURAFEL_DATA_DIR", QString::fromStdString((folder.path() / "datos").string()));
        env.insert("MURAFEL_UPDATE_URL",
                   QString::fromStdString(updateUrl.empty() ? server.base() : updateUrl));
        const std::string key = testing::readText(kData + "test.pub");
        env.insert("MURAFEL_UPDATE_PUBKEY",
                   QString::fromStdString(testing::base64(
                       reinterpret_cast<const std::uint8_t*>(key.data()), key.size())));
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(program.string()), args);
        // The server answers on this thread's event loop while the program runs.
        EXPECT_TRUE(
            testing::runUntil([&] { return process.state() == QProcess::NotRunning; }, 60s));
        return CliRun{process.exitCode(), process.readAllStandardOutput().toStdString(),
                      process.readAllStandardError().toStdString()};
    }
    CliRun cli(const QStringList& args) { return cli(args, cliCopy); }
    std::string updateUrl;  // the update server's address, when not the test's own

    // Looks only at where `current` points, not at what else lies in the versions folder.
    bool untouched() const {
        return fs::read_symlink(root / "current") == fs::path("versions") / "0.1.3";
    }
};

TEST_F(UpdateCli, CheckPrintsTheNewerVersionOrNull) {
    CliRun run = cli({"update", "check"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Parsed before comparing, so key order and spacing do not matter. The exact object also shows
    // that date, address and signature are not printed.
    EXPECT_EQ(Json::parse(run.out), (Json{{"version", "0.1.4"}, {"notes", "Arreglos"}}));
    EXPECT_TRUE(untouched()) << "a check installs nothing";

    checkStatus = 204;
    run = cli({"update", "check"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "null\n");

    // Back to 200, or the handler would never reach answerBody.
    checkStatus = 200;
    answerBody = "esto no es JSON";
    run = cli({"update", "check"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "No se pudo comprobar si hay actualizaciones. El servidor de actualizaciones dio una "
              "respuesta que no se entiende\n");

    // An unknown word after update ends with code 2, like a failed check, but with a usage
    // message.
    run = cli({"update", "comprueba"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("update va seguido de check o install"), std::string::npos) << run.err;
}

TEST_F(UpdateCli, InstallDownloadsVerifiesAndInstallsWithProgressOnStderr) {
    const CliRun run = cli({"update", "install"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Murafel 0.1.4 está lista. Se aplica al reiniciar.\n");
    EXPECT_TRUE(run.err.starts_with("Bajando 0.1.4…\n")) << run.err;
    EXPECT_TRUE(run.err.ends_with("Bajando 0.1.4 · 100 %\n")) << run.err;
    // The first and the last " %\n" are at different places only if there are at least two
    // figures. With one they coincide, and with none both searches give npos, so either case
    // fails.
    EXPECT_NE(run.err.find(" %\n"), run.err.rfind(" %\n")) << "more than one figure: " << run.err;
    EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions") / "0.1.4");
    EXPECT_EQ(testing::readText((root / "current" / "bin" / "murafel").string()), "#!/bin/sh\n");

    // Nothing newer now for a copy of the new version: it says so and succeeds.
    checkStatus = 204;
    const CliRun again = cli({"update", "install"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "Estás en la última versión.\n");
}

TEST_F(UpdateCli, AFailedInstallExitsWithTheAboutDialogsMessageAndChangesNothing) {
    package.back() ^= 1;  // after signing
    // The flipped bit makes the package differ from what was signed, so the download succeeds and
    // the verification fails.
    CliRun run = cli({"update", "install"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    // An install that fails says so, with the version it tried: it is no failed check.
    EXPECT_TRUE(run.err.ends_with(
        "No se pudo actualizar a 0.1.4. La firma de la actualización no es válida\n"))
        << run.err;
    EXPECT_TRUE(untouched());

    // The program of the build tree is no self-updating copy: the system's packages update it.
    package.back() ^= 1;
    // Flipping the same bit again restores the package, so the signature fits once more and only
    // the place the program runs from can be the reason for this failure.
    run = cli({"update", "install"}, MURAFEL_CLI);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.err.ends_with(std::string("No se pudo actualizar a 0.1.4. ") +
                                  kSystemManagedMessage + "\n"))
        << run.err;
}

// An update server that never stops sending, chunked or not: the check ends at its bound and
// the whole process stays small.
TEST_F(UpdateCli, AnEndlessAnswerEndsTheCheckWithinItsBound) {
    for (const auto kind : {testing::HostileServer::Kind::EndlessChunked,
                            testing::HostileServer::Kind::EndlessUnframed}) {
        // Lives for one round of the loop; updateUrl is set anew each time because the address
        // belongs to that server.
        testing::HostileServer hostile(
            {kind, std::chrono::milliseconds(100), std::chrono::seconds(50)});
        updateUrl = hostile.base();
        const CliRun run = cli({"update", "check"});
        EXPECT_EQ(run.code, 2) << run.out;
        EXPECT_TRUE(
            run.err.ends_with("La respuesta del servidor de actualizaciones es demasiado grande\n"))
            << run.err;
    }
    // Looked at once, after both kinds have run, and only if kPeaksMeasured says so.
    if (testing::kPeaksMeasured) {
        EXPECT_LT(testing::peakMiB(true), 300) << "MiB at the peak of murafel-cli";
    }
}

}  // namespace
}  // namespace murafel
