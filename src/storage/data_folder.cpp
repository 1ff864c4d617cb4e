#include "storage/data_folder.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdlib>

namespace murafel {

std::filesystem::path dataFolder() {
    if (const char* dir = std::getenv("MURAFEL_DATA_DIR"); dir && *dir) return dir;
    // The location is named after the application; the app and the CLI must share it whatever
    // names their processes carry.
    const QString app = QCoreApplication::applicationName();
    const QString org = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("murafel"));
    QCoreApplication::setOrganizationName(QString());
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCoreApplication::setApplicationName(app);
    QCoreApplication::setOrganizationName(org);
    return std::filesystem::path(location.toStdString());
}

}  // namespace murafel
