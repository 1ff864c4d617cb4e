/*
 * Checks the chip shown for each sync status and the two lines that describe a copy in Drive. The
 * chip follows from the alternative the status variant holds, while the lines join a date with a
 * size that may be absent. The zone and "now" are fixed, since they decide the hour and whether
 * the year appears.
 */
#include "ui/presentation/drive.h"

#include <gtest/gtest.h>

#include "in_zone.h"

namespace murafel {
namespace {

TEST(DriveBadgeTest, OneChipPerStatus) {
    const std::vector<std::pair<SyncStatus, DriveBadge>> cases{
        {sync::Synced{5}, {"nube-ok", "Sincronizado con Drive", "ok"}},
        {sync::Pending{}, {"nube-subiendo", "Cambios sin subir", "info"}},
        {sync::Uploading{}, {"nube-subiendo", "Subiendo a Drive…", "info"}},
        {sync::Offline{0, 3}, {"nube", "Sin conexión con Drive", "info"}},
        {sync::Conflict{}, {"alerta", "Dos versiones distintas", "danger"}},
        {sync::Auth{}, {"alerta", "Sesión de Google caducada", "warning"}},
        {sync::Local{"x"}, {"nube-fuera", "Solo en este dispositivo", "warning"}},
    };
    // On a failure the index tells which alternative of the variant was being tried.
    for (const auto& [status, badge] : cases)
        EXPECT_EQ(driveBadge(status), badge) << status.index();
}

TEST(DriveTextsTest, ListAndConflictLinesGiveTheDateAndTheSizeWhenKnown) {
    testing::InZone zone("UTC0");
    const Time now = testing::utc(2025, 6, 10, 12, 0);
    const Time modified = testing::utc(2025, 3, 5, 18, 7);
    // 1536 / 1024 = 1.5, written with a decimal comma.
    DriveProjectListing listed{"f1", "Disco", modified, 1536};
    EXPECT_EQ(driveListingSubtitle(listed, now), "5 mar, 18:07 · 1,5 KB");
    // Without a size the separating dot goes too.
    listed.sizeBytes.reset();
    EXPECT_EQ(driveListingSubtitle(listed, now), "5 mar, 18:07");

    sync::Conflict conflict;
    conflict.remote.modifiedTime = testing::utc(2024, 12, 1, 9, 30);
    conflict.remote.size = 1.5 * 1024 * 1024;
    EXPECT_EQ(driveConflictLine(conflict, now),
              "La versión de Drive se guardó el 1 dic 2024, 09:30 (1,5 MB).");
    // The brackets go with the size; the full stop stays.
    conflict.remote.size.reset();
    EXPECT_EQ(driveConflictLine(conflict, now),
              "La versión de Drive se guardó el 1 dic 2024, 09:30.");
}

}  // namespace
}  // namespace murafel
