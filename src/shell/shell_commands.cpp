/*
 * Turns command names into calls and keeps the project path that waits to be opened. `invoke` runs
 * the file permission and pending-open commands on the spot, and passes the account commands to
 * functions set from outside, whose answers are brought back to this object's thread. Paths from
 * the command line and from URLs meet in `rememberOpen`, which filters them, fills the slot under
 * its lock and then signals; `take_pending_open` empties the slot.
 */
#include "shell/shell_commands.h"

#include <QMetaObject>
#include <filesystem>

namespace murafel {

void PendingOpen::put(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::optional<std::string> PendingOpen::take() {
    std::lock_guard lock(mutex_);
    // Reading and clearing happen under one lock, so two takers cannot both get the same path.
    return std::exchange(path_, std::nullopt);
}

std::optional<std::string> PendingOpen::peek() {
    std::lock_guard lock(mutex_);
    return path_;
}

std::optional<std::string> localPathOfUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Decoding turns "/tmp/mi%20obra.murafel" into "/tmp/mi obra.murafel", the name the file
    // system knows.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty()) return std::nullopt;
    // Bytes that are not UTF-8 come through as replacement characters, as the text they name.
    return path.toStdString();
}

ShellCommands::ShellCommands(FileAllowList& allowList, QObject* parent)
    : QObject(parent), allowList_(allowList) {}

const QStringList& ShellCommands::names() {
    // Kept by hand in step with the comparisons in `invoke`: a name added here without a branch
    // there is still refused as unknown.
    static const QStringList table{
        QStringLiteral("take_pending_open"), QStringLiteral("allow_project_file"),
        QStringLiteral("allow_image_file"),  QStringLiteral("allow_export_file"),
        QStringLiteral("oauth_start"),       QStringLiteral("oauth_wait"),
        QStringLiteral("oauth_cancel"),      QStringLiteral("secret_get"),
        QStringLiteral("secret_set"),        QStringLiteral("secret_delete"),
    };
    return table;
}

namespace {

// A plain function rather than a lambda over `this`: GCC 12 with the sanitizers gave such a
// lambda a wrong `this` for the call through the member pointer, and the call crashed.
void admitPath(FileAllowList& list, void (FileAllowList::*admit)(const std::string&),
               const QVariantMap& args, const CommandCallback& done) {
    const QVariant path = args.value(QStringLiteral("path"));
    // A missing argument gives an invalid QVariant, so it fails this test just as a value of
    // another type does.
    if (path.typeId() != QMetaType::QString)
        return done(CommandAnswer{QVariant(), QStringLiteral("Falta el argumento path")});
    // The list refuses by throwing; the exception's text becomes the error answer.
    try {
        (list.*admit)(path.toString().toStdString());
        done(CommandAnswer{QVariant(), std::nullopt});
    } catch (const std::exception& e) {
        done(CommandAnswer{QVariant(), QString::fromStdString(e.what())});
    }
}

}  // namespace

void ShellCommands::invoke(const QString& name, const QVariantMap& args,
                           const CommandCallback& done) {
    const auto answer = [&](QVariant value) {
        done(CommandAnswer{std::move(value), std::nullopt});
    };
    const auto refuse = [&](const QString& text) { done(CommandAnswer{QVariant(), text}); };
    const auto account = [&](const std::function<void(const QVariantMap&, CommandCallback)>& run) {
        // Calling an empty std::function would throw, so a service that was not set gets an
        // ordinary refusal.
        if (!run) return refuse(QString::fromUtf8(kDriveOff));
        // Answers that come from another thread reach the caller on this object's thread.
        run(args, [this, done](const CommandAnswer& a) {
            // `done` and the answer are copied because this may run after `invoke` has returned.
            // On this object's own thread the call is immediate, from another it is queued.
            QMetaObject::invokeMethod(
                this, [done, a] { done(a); }, Qt::AutoConnection);
        });
    };

    if (name == QLatin1String("take_pending_open")) {
        const auto path = takePendingOpen();
        return answer(path ? QVariant(QString::fromStdString(*path)) : QVariant());
    }
    if (name == QLatin1String("allow_project_file"))
        return admitPath(allowList_, &FileAllowList::allowProjectFile, args, done);
    if (name == QLatin1String("allow_image_file"))
        return admitPath(allowList_, &FileAllowList::allowImageFile, args, done);
    if (name == QLatin1String("allow_export_file"))
        return admitPath(allowList_, &FileAllowList::allowExportFile, args, done);
    if (name == QLatin1String("oauth_start")) return account(account_.oauthStart);
    if (name == QLatin1String("oauth_wait")) return account(account_.oauthWait);
    if (name == QLatin1String("oauth_cancel")) return account(account_.oauthCancel);
    if (name == QLatin1String("secret_get")) return account(account_.secretGet);
    if (name == QLatin1String("secret_set")) return account(account_.secretSet);
    if (name == QLatin1String("secret_delete")) return account(account_.secretDelete);
    refuse(QStringLiteral("Orden desconocida: ") + name);
}

bool ShellCommands::rememberOpen(const std::string& path) {
    // Checked before the slot is touched, so a refused path leaves the waiting one in place.
    if (!extensionAllowed(path, kProjectExtensions)) return false;
    // The slot holds absolute paths: a relative one means nothing to another process.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    // If no absolute form can be had, the path is kept as given rather than losing the request.
    // Otherwise "/a/b/../c.murafel" is stored as "/a/c.murafel".
    pending_.put(ec ? path : absolute.lexically_normal().string());
    // After the slot is unlocked: a listener may take the path at once.
    emit projectOpenRequested();
    emit raiseRequested();
    return true;
}

void ShellCommands::scanArguments(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const std::string arg = arguments[i].toStdString();
        // `rememberOpen` makes the same test; here it decides where the scan stops. With "murafel
        // --x a.murafel b.murafel", a.murafel is kept and b.murafel is not reached.
        if (extensionAllowed(arg, kProjectExtensions)) {
            rememberOpen(arg);
            return;
        }
    }
}

void ShellCommands::openUrls(const QList<QUrl>& urls) {
    // Each project signals on its own, so a listener that takes paths at once sees them all, while
    // a later one finds the last.
    for (const QUrl& url : urls)
        if (auto path = localPathOfUrl(url)) rememberOpen(*path);
}

}  // namespace murafel
