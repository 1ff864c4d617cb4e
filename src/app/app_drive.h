#pragma once

// The interface's view of Google Drive in the application: a thin layer over the editor
// controller's Drive members, which hold the account and the open project's sync.

#include <QObject>

#include "ui/ports.h"

namespace murafel {

class EditorController;

class AppDrive : public ui::DrivePort {
  public:
    explicit AppDrive(EditorController& controller);
    ~AppDrive() override;

    bool configured() const override;
    bool signedIn() const override;
    std::optional<DriveAccountInfo> account() const override;
    std::optional<SyncStatus> status() const override;
    std::optional<DriveNotice> notice() const override;
    void signIn() override;
    void cancelSignIn() override;
    void signOut() override;
    void listProjects(std::function<void(ui::DriveListingView)> done) override;
    void openFile(const std::string& fileId) override;
    Async<bool> deleteFile(const std::string& fileId) override;
    void resolveConflict(const ConflictChoice& choice) override;
    Async<bool> saveToDrive() override;
    void flush(std::function<void()> done) override;

  private:
    EditorController& controller_;
    QObject context_;  // the deferred calls go with the port
};

}  // namespace murafel
