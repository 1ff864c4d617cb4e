// Names, notices and badges of the Drive copy.

#include "drive/drive_types.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

// The limit of 120 applies to the name before the suffix is added and counts characters, not
// bytes. "ñandú " is six characters but eight bytes in UTF-8, so 114 of the following letters
// still fit. A missing name and one made only of spaces both get the placeholder, and each
// forbidden character becomes its own hyphen.
TEST(DriveNames, AreSafeForDriveAndReadBack) {
    const struct {
        std::optional<std::string> project;
        std::string drive;
    } cases[] = {
        {std::nullopt, "Sin título.murafel"},
        {"   ", "Sin título.murafel"},
        {"  Disco nuevo ", "Disco nuevo.murafel"},
        {"AC/DC: en vivo?", "AC-DC- en vivo-.murafel"},
        {std::string(130, 'x'), std::string(120, 'x') + ".murafel"},
        {std::string(125, 'x') + "ñ", std::string(120, 'x') + ".murafel"},
        {"ñandú " + std::string(120, 'y'), "ñandú " + std::string(114, 'y') + ".murafel"},
    };
    for (const auto& c : cases) EXPECT_EQ(driveFileName(c.project), c.drive);
    // One suffix is removed, whatever its case, so a project whose own name ends in ".murafel"
    // gets it back whole. A name with another extension is left as it is.
    EXPECT_EQ(listedProjectName("Disco.MURAFEL"), "Disco");
    EXPECT_EQ(listedProjectName("Disco.murafel.murafel"), "Disco.murafel");
    EXPECT_EQ(listedProjectName("notas.txt"), "notas.txt");
}

TEST(DriveNotices, FollowTheStatusAndTheTime) {
    // Times are in milliseconds, so the offline notice changes at exactly 60'000: one millisecond
    // earlier it still says that it is reconnecting.
    const long long now = 1'000'000;
    EXPECT_EQ(driveNotice(sync::Synced{5}, now).headline, "Guardado en Drive");
    EXPECT_FALSE(driveNotice(sync::Pending{}, now).persistent);
    EXPECT_EQ(driveNotice(sync::Offline{now - 59'999, 3}, now).headline, "Reconectando con Drive…");
    const DriveNotice late = driveNotice(sync::Offline{now - 60'000, 9}, now);
    EXPECT_EQ(late.headline, "Sin copia en Drive");
    EXPECT_EQ(late.level, "warning");
    EXPECT_TRUE(late.persistent);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text and leaves the rest free.
    EXPECT_EQ(late.detail.rfind("No hay conexión con Google.", 0), 0u) << late.detail;
    // Drive answered, with an error: the notice says so instead of blaming the connection.
    EXPECT_EQ(driveNotice(sync::Offline{now - 60'000, 9, "Drive respondió 503"}, now).detail,
              "Drive respondió con un error (Drive respondió 503). Se sigue guardando aquí y se "
              "subirá solo en "
              "cuanto se resuelva, pero de momento este proyecto solo existe en este dispositivo.");
    EXPECT_EQ(driveNotice(sync::Local{"lo has borrado de Drive"}, now).detail,
              "Este proyecto no se está copiando a Drive (lo has borrado de Drive). Si pierdes el "
              "dispositivo, pierdes el proyecto.");
    EXPECT_EQ(driveNotice(sync::Conflict{}, now).action, "resolveConflict");
}

TEST(DriveErrors, CarryTheirMessagesAndUserTexts) {
    DriveFile remote;
    remote.headRevisionId = "r9";
    // The missing expected revision must appear as "(ninguna)" in the message, while the remote
    // one is printed by its id.
    const DriveConflictError conflict("f1", std::nullopt, remote);
    EXPECT_STREQ(conflict.what(),
                 "El proyecto f1 cambió en Drive: se esperaba la revisión (ninguna) y hay r9");
    EXPECT_EQ(conflict.userAction, "reopen");
    EXPECT_STREQ(AuthRequiredError("invalid_grant").what(),
                 "Hace falta iniciar sesión de nuevo: invalid_grant");
    // With the second argument true the reason "x" is dropped from the message; with false it is
    // appended.
    EXPECT_STREQ(SignInFailed("x", true).what(), "Inicio de sesión cancelado");
    EXPECT_STREQ(SignInFailed("state no coincide", false).what(),
                 "No se pudo iniciar sesión: state no coincide");
    EXPECT_FALSE(SignInFailed("x", false).userTitle) << "shown through the generic message";
}

TEST(DriveNames, ConflictCopiesCarryTheLocalDayAndTime) {
    // The copy's name uses local time, so the zone is pinned to make 18:07 come out on any
    // machine. The C library reads TZ again at tzset(), and the setting stays in force for the
    // rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    using namespace std::chrono;
    const Time march5 = sys_days{year{2026} / 3 / 5} + hours{18} + minutes{7};
    EXPECT_EQ(conflictCopyName("Disco", march5), "Disco (copia de este dispositivo 05-03 18:07)");
    EXPECT_EQ(conflictCopyName(std::nullopt, march5),
              "Sin título (copia de este dispositivo 05-03 18:07)");
}

}  // namespace
}  // namespace murafel
