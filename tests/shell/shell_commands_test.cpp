// The command table and the pending-open slot: names, arguments, answers and error texts, the
// command line scan and the system's open requests.

#include "shell/shell_commands.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace murafel {
namespace {

// Feeds command names, command-line arguments and URLs to ShellCommands and checks the answer
// given, the paths admitted to the FileAllowList and the slot for a project waiting to be opened.
// Paths enter that slot through openUrls, scanArguments or rememberOpen, and leave through
// takePendingOpen or the take_pending_open command, which empties it. No account services are set
// here, and the call helper relies on each command answering before invoke returns.
struct Answer {
    QVariant value;
    std::optional<QString> error;
};

// Runs no event loop: if the callback has not fired by the time invoke returns, `answered` is
// still false and the check fails.
Answer call(ShellCommands& commands, const QString& name, const QVariantMap& args = {}) {
    Answer out;
    bool answered = false;
    commands.invoke(name, args, [&](const CommandAnswer& a) {
        out = {a.value, a.error};
        answered = true;
    });
    EXPECT_TRUE(answered) << name.toStdString() << " answers at once";
    return out;
}

struct AllowCase {
    const char* command;
    const char* path;
    const char* error;  // empty when admitted
};

class ShellAllow : public ::testing::TestWithParam<AllowCase> {};

TEST_P(ShellAllow, AdmitsOrRefusesWithTheCommandsText) {
    const AllowCase& c = GetParam();
    FileAllowList allow;
    ShellCommands commands(allow);
    const Answer a = call(commands, c.command, {{"path", QString::fromUtf8(c.path)}});
    // `error` is only the start of the message, which ends with the path: "No es un archivo
    // .murafel: /x/a.png". A refusal must also leave the path out of the allow-list.
    if (*c.error) {
        ASSERT_TRUE(a.error);
        EXPECT_EQ(a.error->toStdString(), std::string(c.error) + c.path);
        EXPECT_FALSE(allow.isAllowed(c.path));
    } else {
        // The text after << is evaluated only when the check fails, that is, when there is an
        // error to dereference.
        EXPECT_FALSE(a.error) << a.error->toStdString();
        EXPECT_TRUE(allow.isAllowed(c.path));
        EXPECT_TRUE(a.value.isNull());
    }
}

// The image check ignores case, so Cover.JPG passes, while the project check does not, so
// Proyecto.MURAFEL is refused. In /x/.png the dot starts the name and nothing comes before it, so
// it does not count as an extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellAllow,
    ::testing::Values(
        AllowCase{"allow_image_file", "/x/Cover.JPG", ""},
        AllowCase{"allow_image_file", "/x/cover", "No es una imagen que Murafel sepa leer: "},
        AllowCase{"allow_image_file", "/x/.png", "No es una imagen que Murafel sepa leer: "},
        AllowCase{"allow_export_file", "/x/Gira 1080x1920.webp", ""},
        AllowCase{"allow_export_file", "/x/Gira 1080x1920.mp4", ""},
        AllowCase{"allow_export_file", "/x/Gira 1080x1920.mov",
                  "Extensión no permitida para exportar: "},
        AllowCase{"allow_export_file", "/x/a.murafel", "Extensión no permitida para exportar: "},
        AllowCase{"allow_project_file", "/x/a.murafel", ""},
        AllowCase{"allow_project_file", "/x/Proyecto.MURAFEL", "No es un archivo .murafel: "},
        AllowCase{"allow_project_file", "/x/a.png", "No es un archivo .murafel: "}));

TEST(ShellCommands, AllowProjectFileAdmitsItsTemporarySibling) {
    FileAllowList allow;
    ShellCommands commands(allow);
    call(commands, "allow_project_file", {{"path", "/x/a.murafel"}});
    EXPECT_TRUE(allow.isAllowed("/x/a.murafel.tmp"));
}

TEST(ShellCommands, RefusesUnknownNamesAndMissingArguments) {
    FileAllowList allow;
    ShellCommands commands(allow);
    EXPECT_EQ(call(commands, "exit").error, QString("Orden desconocida: exit"));
    // A path of the wrong type (the integer 3) and no path at all must both give an error; the
    // wording is not checked.
    EXPECT_TRUE(call(commands, "allow_image_file", {{"path", 3}}).error);
    EXPECT_TRUE(call(commands, "allow_image_file").error);
    // Sign-in and the keychain are named, and say Drive is not set up until they are wired.
    for (const char* name : {"oauth_start", "oauth_wait", "oauth_cancel", "secret_get",
                             "secret_set", "secret_delete"}) {
        ASSERT_TRUE(ShellCommands::names().contains(name));
        // These calls carry no arguments, so getting kDriveOff shows that the missing services are
        // reported ahead of a missing key or value.
        EXPECT_EQ(call(commands, name).error, QString::fromUtf8(kDriveOff));
    }
}

TEST(ShellCommands, PendingOpenHoldsTheNewestAndIsTakenOnce) {
    FileAllowList allow;
    ShellCommands commands(allow);
    QSignalSpy requested(&commands, &ShellCommands::projectOpenRequested);
    EXPECT_TRUE(call(commands, "take_pending_open").value.isNull());
    // Only the first two are queued: an empty host and localhost both mean this machine, and %20
    // becomes a space. Another host, another scheme and another extension are dropped. The slot
    // holds one path, so "dos tres" replaces "uno", although the signal is emitted for both.
    commands.openUrls({QUrl::fromLocalFile("/a/uno.murafel"),
                       QUrl("file://localhost/a/dos%20tres.murafel"),
                       QUrl("file://otra-maquina/a/x.murafel"), QUrl("https://ejemplo/x.murafel"),
                       QUrl::fromLocalFile("/a/foto.png")});
    EXPECT_EQ(requested.count(), 2) << "one event per queued path, none for the rest";
    EXPECT_EQ(call(commands, "take_pending_open").value.toString(), "/a/dos tres.murafel");
    EXPECT_TRUE(call(commands, "take_pending_open").value.isNull());
}

TEST(ShellCommands, TheCommandLineQueuesTheFirstProjectOnly) {
    FileAllowList allow;
    ShellCommands commands(allow);
    // The first argument is the program itself and is skipped. The PNG is passed over, and
    // b.murafel stays although c.murafel follows, whereas with openUrls the last one wins.
    commands.scanArguments({"murafel", "/d/a.png", "/d/b.murafel", "/d/c.murafel"});
    EXPECT_EQ(commands.takePendingOpen(), "/d/b.murafel");
    // A capital extension is queued (the allow-list is stricter, later).
    commands.scanArguments({"murafel", "/d/Proyecto.MURAFEL"});
    EXPECT_EQ(commands.takePendingOpen(), "/d/Proyecto.MURAFEL");
    // A lone argument is taken as the program's name, so nothing is queued even though it ends in
    // .murafel. The take just above has already emptied the slot, so no older path can show up
    // here.
    commands.scanArguments({"/d/solo-el-programa.murafel"});
    EXPECT_FALSE(commands.takePendingOpen());
}

TEST(ShellCommands, RelativePathsAreMadeAbsolute) {
    FileAllowList allow;
    ShellCommands commands(allow);
    // The path is both anchored and normalized: ejemplos/.. cancels out, leaving a.murafel below
    // an absolute folder.
    commands.rememberOpen("ejemplos/../a.murafel");
    const auto path = commands.takePendingOpen();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->front(), '/');
    EXPECT_TRUE(path->ends_with("/a.murafel"));
    EXPECT_EQ(path->find(".."), std::string::npos);
}

}  // namespace
}  // namespace murafel
