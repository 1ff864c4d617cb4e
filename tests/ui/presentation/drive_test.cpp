#include "ui/presentation/drive.h"

#include <gtest/gtest.h>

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
    for (const auto& [status, badge] : cases)
        EXPECT_EQ(driveBadge(status), badge) << status.index();
}

}  // namespace
}  // namespace murafel
