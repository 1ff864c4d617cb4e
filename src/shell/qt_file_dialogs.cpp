#include "shell/qt_file_dialogs.h"

#include <QFileDialog>
#include <QString>

namespace murafel {

namespace {

// Shows the dialog and answers with its first chosen path once it closes; the dialog goes then.
Async<std::optional<std::string>> ask(QFileDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    AsyncPromise<std::optional<std::string>> promise;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise](int result) mutable {
        std::optional<std::string> path;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty())
            path = files.first().toStdString();
        promise.resolve(std::move(path));
    });
    // A dialog closed some other way (its window destroyed) answers as cancelled.
    QObject::connect(dialog, &QObject::destroyed,
                     [promise]() mutable { promise.resolve(std::nullopt); });
    // Modal to the whole application, as before, without a loop of its own.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return promise.async();
}

Async<std::optional<std::string>> pickExisting(QWidget* parent, const QString& title,
                                               const char* filter) {
    auto* dialog = new QFileDialog(parent, title, QString(), QString::fromUtf8(filter));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return ask(dialog);
}

}  // namespace

Async<std::optional<std::string>> QtFileDialogs::pickProjectFile() {
    return pickExisting(parent_, QStringLiteral("Abrir un proyecto"), kProjectFileFilter);
}

Async<std::optional<std::string>> QtFileDialogs::pickImageFile() {
    return pickExisting(parent_, QStringLiteral("Añadir una imagen"), kImageFileFilter);
}

Async<std::optional<std::string>> QtFileDialogs::pickExportFolder() {
    auto* dialog = new QFileDialog(parent_, QStringLiteral("Carpeta de destino"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return ask(dialog);
}

Async<std::optional<std::string>> QtFileDialogs::pickSaveLocation(
    const std::string& suggestedName) {
    auto* dialog = new QFileDialog(parent_, QStringLiteral("Guardar como"), QString(),
                                   QString::fromUtf8(kProjectFileFilter));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without the extension would otherwise be refused by the allow-list.
    dialog->setDefaultSuffix(QStringLiteral("murafel"));
    // The name as it is, slashes included: what to make of them is the dialog's call.
    dialog->selectFile(QString::fromStdString(suggestedName + ".murafel"));
    return ask(dialog);
}

}  // namespace murafel
