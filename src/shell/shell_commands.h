#pragma once

// The commands the interface may ask of the native side, by name, and the one event the shell
// sends it. The interface calls the typed members; `invoke` takes a name and named arguments for
// callers that hold a command as data, and refuses a name the table does not know. The pending
// open slot keeps the one project path that waits for the interface: the newest request wins.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "shell/file_permissions.h"

namespace murafel {

// A command's answer: a value (null for "nothing"), or the error text.
struct CommandAnswer {
    QVariant value;
    std::optional<QString> error;
    bool ok() const { return !error.has_value(); }
};
using CommandCallback = std::function<void(const CommandAnswer&)>;

// Sign-in and the keychain belong to the Google account; until that is wired the commands exist
// and answer `kDriveOff`.
struct AccountServices {
    std::function<void(const QVariantMap&args, CommandCallback done)> oauthStart, oauthWait,
        oauthCancel, secretGet, secretSet, secretDelete;
};
inline constexpr const char* kDriveOff = "Falta configurar el cliente de Google";

class PendingOpen {
  public:
    void put(std::string path);
    std::optional<std::string> take();
    std::optional<std::string> peek();

  private:
    std::mutex mutex_;
    std::optional<std::string> path_;
};

// "file:" URLs with an empty or "localhost" host, escapes decoded; none for anything else.
std::optional<std::string> localPathOfUrl(const QUrl& url);

class ShellCommands : public QObject {
    Q_OBJECT

  public:
    explicit ShellCommands(FileAllowList& allowList, QObject* parent = nullptr);

    // The names of the table, in its order.
    static const QStringList& names();

    // Calls `done` with the answer: at once for the commands that answer at once, later (on the
    // interface's thread) for those that run elsewhere. An unknown name is refused.
    void invoke(const QString& name, const QVariantMap& args, const CommandCallback& done);

    std::optional<std::string> takePendingOpen() { return pending_.take(); }
    // What takePendingOpen would give, left in the slot.
    std::optional<std::string> pendingOpen() { return pending_.peek(); }
    // Each throws FilePermissionError with the command's text.
    void allowProjectFile(const std::string& path) { allowList_.allowProjectFile(path); }
    void allowImageFile(const std::string& path) { allowList_.allowImageFile(path); }
    void allowExportFile(const std::string& path) { allowList_.allowExportFile(path); }

    void setAccountServices(AccountServices services) { account_ = std::move(services); }

    // A request to open a project: anything but a ".murafel" name (any case) is dropped
    // silently; otherwise it replaces what was waiting and "project-open-requested" is sent.
    // Returns whether it was kept.
    bool rememberOpen(const std::string& path);
    // The command line: the first argument after the program's own name that names a project
    // file is remembered, and nothing after it is looked at.
    void scanArguments(const QStringList& arguments);
    // The system's request to open documents: every URL in order, the last project kept.
    void openUrls(const QList<QUrl>& urls);

    FileAllowList& allowList() { return allowList_; }

  signals:
    // "project-open-requested": a path waits in the pending slot.
    void projectOpenRequested();
    // The window should come to the front.
    void raiseRequested();

  private:
    FileAllowList& allowList_;
    PendingOpen pending_;
    AccountServices account_;
};

}  // namespace murafel
