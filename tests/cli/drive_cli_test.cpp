// The Drive commands of murafel-cli against the fake Google: sign-in through the printed address,
// the account, the listing, push with the revision check and --force, pull, sign-out, and every
// command refused when no Google client is configured.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

#include "drive/fake_google.h"
#include "temp_folder.h"

namespace murafel {
namespace {

using testing::FakeGoogle;
using testing::runUntil;

// Runs the command-line program as a child process against a fake Google living in the test
// process, and keeps the exit code, stdout and stderr of each run for the checks. The fake answers
// from the test's own event loop, so the wait for the child has to keep that loop turning. Runs
// within one test build on each other through the fake's stored files and the named data folder,
// so their order matters.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

class DriveCliTest : public ::testing::Test {
  protected:
    FakeGoogle google;
    testing::TempFolder folder;
    QNetworkAccessManager browser;

    // The child starts from a copy of this process's environment, then has its data folder,
    // platform and Google addresses replaced. Each `data` name gives a folder of its own under the
    // temporary one, so two names act as two installations.
    QProcessEnvironment environment(const std::string& data, bool configured = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MURAFEL_DATA_DIR", QString::fromStdString((folder.path() / data).string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // All four addresses get the same base, so the fake can tell requests apart only by what
        // follows it, such as the /o/oauth2/v2/auth path of the sign-in page.
        const QString base = QString::fromStdString(google.base());
        for (const char* name : {"MURAFEL_GOOGLE_AUTH_URL", "MURAFEL_GOOGLE_TOKEN_URL",
                                 "MURAFEL_GOOGLE_REVOKE_URL", "MURAFEL_DRIVE_URL"})
            env.insert(name, base);
        // The else branch matters because the environment was copied: a client id exported in the
        // developer's shell would otherwise reach the run that must have none.
        if (configured)
            env.insert("MURAFEL_GOOGLE_CLIENT_ID", "cliente-de-prueba");
        else
            env.remove("MURAFEL_GOOGLE_CLIENT_ID");
        return env;
    }

    // Runs the command while this process serves the fake Google; a sign-in address printed on
    // stderr is visited as a browser would.
    CliRun cli(const QStringList& args, const std::string& data = "datos", bool configured = true) {
        QProcess process;
        process.setProcessEnvironment(environment(data, configured));
        CliRun run;
        bool visited = false;
        QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
            run.err += process.readAllStandardError().toStdString();
            const auto match = QRegularExpression("(http://\\S+/o/oauth2/v2/auth\\S+)")
                                   .match(QString::fromStdString(run.err));
            // The address stays in run.err, so it matches again whenever more stderr arrives; the
            // flag keeps the sign-in to one visit.
            if (match.hasMatch() && !visited) {
                visited = true;
                QNetworkReply* reply = browser.get(QNetworkRequest(QUrl(match.captured(1))));
                QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            }
        });
        process.start(MURAFEL_CLI, args);
        // waitForFinished() would block the event loop that the fake needs to answer the child,
        // and both would wait until the timeout.
        EXPECT_TRUE(runUntil([&] { return process.state() == QProcess::NotRunning; },
                             std::chrono::seconds(60)));
        // Takes the stderr left since the last signal. Stdout has no handler, so QProcess has
        // buffered it whole until here.
        run.err += process.readAllStandardError().toStdString();
        run.out = process.readAllStandardOutput().toStdString();
        // A crash becomes -1, which no test expects, so it cannot pass for the ordinary refusal
        // code 2.
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return run;
    }

    // With no newline, find gives npos and substr returns the whole text, so empty output gives an
    // empty line.
    static std::string line(const std::string& text) { return text.substr(0, text.find('\n')); }
    static QString example() { return QString(MURAFEL_SOURCE_DIR) + "/examples/ejemplo.murafel"; }
};

// The push gets a file from the examples folder, so that its refusal comes from the missing client
// and not from a bad path.
TEST_F(DriveCliTest, WithoutAGoogleClientEveryDriveCommandIsRefused) {
    for (const QStringList& args :
         {QStringList{"drive", "signin"}, QStringList{"drive", "signout"},
          QStringList{"drive", "whoami"}, QStringList{"drive", "list"},
          QStringList{"drive", "push", example()}, QStringList{"drive", "pull", "x"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun run = cli(args, "datos", false);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(line(run.err),
                  "Drive está apagado porque falta configurar el cliente de Google: "
                  "MURAFEL_GOOGLE_CLIENT_ID (y MURAFEL_GOOGLE_CLIENT_SECRET si el cliente tiene "
                  "uno), al compilar o como variables de entorno.");
        EXPECT_TRUE(run.out.empty());
    }
    // Checked after the loop, this covers all six runs: the refusal comes before any request is
    // sent.
    EXPECT_TRUE(google.requests().empty());
}

// One long story in which each step needs the ones before it. ASSERT guards the results that later
// steps use; EXPECT lets the story go on.
TEST_F(DriveCliTest, SignInPushPullAndSignOut) {
    EXPECT_EQ(cli({"drive", "whoami"}).code, 2);  // nobody signed in yet

    const CliRun signin = cli({"drive", "signin"});
    ASSERT_EQ(signin.code, 0) << signin.err;
    EXPECT_EQ(signin.out, google.email + "\n");
    // The token never shows.
    EXPECT_EQ(signin.err.find("rt-"), std::string::npos);

    const CliRun whoami = cli({"drive", "whoami"});
    ASSERT_EQ(whoami.code, 0) << whoami.err;
    EXPECT_EQ(Json::parse(whoami.out)["emailAddress"], google.email);

    const CliRun push = cli({"drive", "push", example()});
    ASSERT_EQ(push.code, 0) << push.err;
    const std::string fileId = line(push.out);
    ASSERT_TRUE(google.files.count(fileId));
    const Json listed = Json::parse(cli({"drive", "list"}).out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["fileId"], fileId);
    EXPECT_TRUE(listed[0]["sizeBytes"].is_number());

    // Changed by another device: a push from the old revision is refused and changes nothing.
    google.uploadElsewhere(fileId, google.files.at(fileId).content);
    // The other device uploaded the same content, so only the revision differs: the refusal below
    // cannot come from comparing bytes. The id is copied because the forced push replaces it.
    const std::string theirs = google.files.at(fileId).headRevisionId;
    const CliRun refused = cli({"drive", "push", example()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("cambió en Drive"), std::string::npos) << refused.err;
    EXPECT_EQ(google.files.at(fileId).headRevisionId, theirs);
    const int revisionsBefore = google.files.at(fileId).revisions;
    const CliRun forced = cli({"drive", "push", example(), "--force"});
    ASSERT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(line(forced.out), fileId);
    EXPECT_NE(google.files.at(fileId).headRevisionId, theirs);
    EXPECT_EQ(google.files.at(fileId).revisions, revisionsBefore + 1) << "one push, one revision";

    // Drive answers, with a server error: the message says what Drive said, not "no connection".
    google.failNext(FakeGoogle::uploads(), FakeGoogle::driveError(503, "backendError"), 1000);
    const CliRun unavailable = cli({"drive", "push", example(), "--force"});
    // Cleared before the checks so that the later push meets only the offline state.
    google.clearFaults();
    EXPECT_EQ(unavailable.code, 2);
    EXPECT_EQ(line(unavailable.err), "fallo de prueba 503: el proyecto sigue en este dispositivo")
        << unavailable.err;

    // Another data folder (another device with the same keychain) pulls it.
    const CliRun pull = cli({"drive", "pull", QString::fromStdString(fileId)}, "otro");
    ASSERT_EQ(pull.code, 0) << pull.err;
    EXPECT_FALSE(line(pull.out).empty());
    const CliRun pulledAgain = cli({"drive", "pull", "no-existe"}, "otro");
    EXPECT_EQ(pulledAgain.code, 2);

    // Offline: the push fails and says why (the token cannot even be refreshed).
    google.setOffline(true);
    const CliRun offline = cli({"drive", "push", example()});
    EXPECT_EQ(offline.code, 2);
    // Only the start is compared, up to the fake's host; the rest of the message is left open.
    EXPECT_TRUE(line(offline.err).starts_with("No se subió a Drive: La conexión con 127.0.0.1"))
        << offline.err;
    google.setOffline(false);

    const CliRun signout = cli({"drive", "signout"});
    ASSERT_EQ(signout.code, 0) << signout.err;
    EXPECT_FALSE(google.revokedTokens.empty());
    // The same refusal as before the first sign-in, so signing out leaves no usable session
    // behind.
    EXPECT_EQ(cli({"drive", "whoami"}).code, 2);
}

}  // namespace
}  // namespace murafel
