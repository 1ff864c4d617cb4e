/*
 * Shows Qt dialogs for choosing a project, an image, an export folder or a place to save, and
 * gives back the chosen path. Opening a project and adding an image share one helper that differs
 * only in title and filter. A cancelled dialog and an empty choice both come back as no value, so
 * a caller cannot tell them apart.
 */
#include "shell/qt_file_dialogs.h"

#include <QFileDialog>
#include <QString>

namespace murafel {

namespace {

std::optional<std::string> pickExisting(QWidget* parent, const QString& title,
                                        const char* filter) {
    QFileDialog dialog(parent, title, QString(), QString::fromUtf8(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Limits the choice to one file that exists, so the first entry of the list is the whole
    // result.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first().toStdString();
}

}  // namespace

std::optional<std::string> QtFileDialogs::pickProjectFile() {
    return pickExisting(parent_, QStringLiteral("Abrir un proyecto"), kProjectFileFilter);
}

std::optional<std::string> QtFileDialogs::pickImageFile() {
    return pickExisting(parent_, QStringLiteral("Añadir una imagen"), kImageFileFilter);
}

std::optional<std::string> QtFileDialogs::pickExportFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        parent_, QStringLiteral("Carpeta de destino"), QString(), QFileDialog::ShowDirsOnly);
    // The static call has no result code: cancelling shows as an empty string.
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

std::optional<std::string> QtFileDialogs::pickSaveLocation(const std::string& suggestedName) {
    QFileDialog dialog(parent_, QStringLiteral("Guardar como"), QString(),
                       QString::fromUtf8(kProjectFileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet, which ExistingFile would refuse for a new project.
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without the extension would otherwise be refused by the allow-list.
    dialog.setDefaultSuffix(QStringLiteral("murafel"));
    // The name as it is, slashes included: what to make of them is the dialog's call.
    dialog.selectFile(QString::fromStdString(suggestedName + ".murafel"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first().toStdString();
}

}  // namespace murafel
